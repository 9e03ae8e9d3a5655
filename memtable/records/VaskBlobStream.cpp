/*
 * Connects one blob field of the table's active record to an in-memory stream. The constructor
 * checks the table's state, loads the field's bytes under the store lock, decompressing them
 * through OnDecompressBlobStream when assigned, and adds the stream to the table's blobStreams_.
 * Write keeps the stream within kMaxBlobSize and marks it modified. Flush compresses the bytes,
 * stores them through WriteBlob and reports FieldChanged. The destructor flushes pending bytes and
 * removes the stream from the list, and DetachBlobStreams clears the table pointer so that a later
 * Flush raises and destruction does nothing.
 */
#include "memtable/records/VaskBlobStream.h"

#include "memtable/dataset/DataSetMessages.h"
#include "memtable/dataset/DatabaseError.h"
#include "memtable/files/PersistentMessages.h"
#include "memtable/records/MemTableMessages.h"
#include "memtable/records/VaskMemTable.h"
#include "platform/ErrorOutput.h"

#include <algorithm>

namespace kurofel {
namespace {

// A loader fills records in the set-key state; the field rules do not hold it up.
bool CanStoreIn(TDataSetState state) {
    return state == dsEdit || state == dsInsert || state == dsSetKey;
}

} // namespace

TVaskBlobStream::TVaskBlobStream(TVaskMemTable& table, TField& field, TBlobStreamMode mode)
    : table_(&table), field_(&field), mode_(mode), fieldNo_(field.FieldNo()) {
    TVaskCommon& store = table.Common();
    TVaskStoreLock lock(store);
    const TDataSetState state = table.State();
    if (mode != bmRead) {
        // A read-only field may still be written in the set-key state, where a loader fills
        // records.
        if (field.ReadOnly() && state != dsSetKey) {
            MemTableError(FormatMessage(msg::SFieldReadOnly, field.DisplayName().c_str()));
        }
        if (!CanStoreIn(state)) {
            DatabaseError(msg::SNotEditing);
        }
    }
    TVaskRecord* record = table.ActiveRecordFor();
    // With no active record, or a field without a slot, record_ stays null; such a stream reads as
    // empty, and a modified one raises SNotEditing on Flush.
    if (record != nullptr && store.FieldSlot(record, field) != nullptr) {
        record_ = record;
        // A write-only stream empties the field at once: empty bytes make WriteBlob store null.
        // Marking it modified means destruction stores the bytes even when nothing was written.
        if (mode == bmWrite) {
            store.WriteBlob(record_, field, {});
            modified_ = true;
        } else {
            std::string bytes;
            // ReadBlob gives false for a null field. Only non-empty bytes are passed to the
            // decompressor.
            if (store.ReadBlob(record_, field, bytes) && !bytes.empty() &&
                table.OnDecompressBlobStream) {
                std::string plain;
                table.OnDecompressBlobStream(bytes, plain);
                bytes.swap(plain);
            }
            Memory() = std::move(bytes);
        }
    }
    // Last, so that a stream whose making failed is never listed.
    table.blobStreams_.push_back(this);
}

TVaskBlobStream::~TVaskBlobStream() {
    if (table_ == nullptr) {
        return;
    }
    // Errors from storing are never rethrown from the destructor, and errors from the handler are
    // swallowed.
    if (modified_) {
        try {
            Flush();
        } catch (const std::exception& e) {
            if (table_->OnDestroyError) {
                try {
                    table_->OnDestroyError(*table_, e);
                } catch (...) {
                }
            } else {
                WriteErrorLine(std::string("TVaskBlobStream: ") + e.what());
            }
        }
    }
    std::erase(table_->blobStreams_, this);
}

std::size_t TVaskBlobStream::Write(const void* buffer, std::size_t count) {
    // Written as a subtraction so that Position() + count cannot overflow. For example, at
    // position 64 MiB - 10, a 20-byte write raises.
    if (count > kMaxBlobSize || Position() > kMaxBlobSize - count) {
        MemTableError(msg::SWriteError);
    }
    const std::size_t written = TMemoryStream::Write(buffer, count);
    // Writes to a read-only stream change only the copy and are never stored.
    if (mode_ != bmRead) {
        modified_ = true;
    }
    return written;
}

void TVaskBlobStream::Flush() {
    if (!modified_) {
        return;
    }
    if (table_ == nullptr) {
        DatabaseError(msg::SDataSetClosed);
    }
    TVaskMemTable& table = *table_;
    TVaskCommon& store = table.Common();
    TVaskStoreLock lock(store);
    // After a post or a cancel the record is no longer the one being edited.
    if (record_ == nullptr || table.ActiveRecordFor() != record_ || !CanStoreIn(table.State())) {
        DatabaseError(msg::SNotEditing);
    }
    std::string_view bytes = Bytes();
    std::string compressed;
    // The size limit is checked after compression, against the bytes actually stored.
    if (!bytes.empty() && table.OnCompressBlobStream) {
        table.OnCompressBlobStream(bytes, compressed);
        bytes = compressed;
    }
    if (bytes.size() > kMaxBlobSize) {
        MemTableError(msg::SWriteError);
    }
    store.WriteBlob(record_, *field_, bytes);
    // Cleared only after a successful store, so a raising Flush can be retried and the destructor
    // tries again.
    modified_ = false;
    table.FieldChanged(*field_);
}

// ---------------------------------------------------------------- the table's side

std::unique_ptr<TVaskBlobStream> TVaskMemTable::CreateBlobStream(TField& field,
                                                                 TBlobStreamMode mode) {
    if (!IsBlobType(field.DataType())) {
        DatabaseError(FormatMessage(msg::SFieldAccessError, field.DisplayName().c_str(), "Blob"));
    }
    return std::unique_ptr<TVaskBlobStream>(new TVaskBlobStream(*this, field, mode));
}

// Gives false on a closed table. The read stream is never modified, so destroying it stores
// nothing.
bool TVaskMemTable::GetBlobValue(const TField& field, std::string& bytes) {
    bytes.clear();
    if (!isOpen_) {
        return false;
    }
    const auto stream = CreateBlobStream(const_cast<TField&>(field), bmRead);
    bytes.assign(stream->Bytes());
    // The result comes from GetFieldData with no buffer, called after the bytes are copied.
    return GetFieldData(field, nullptr);
}

void TVaskMemTable::SetBlobValue(TField& field, std::string_view bytes) {
    const auto stream = CreateBlobStream(field, bmWrite);
    stream->Write(bytes);
    // Flushed explicitly so that errors reach the caller instead of OnDestroyError.
    stream->Flush();
}

void TVaskMemTable::DetachBlobStreams() {
    for (TVaskBlobStream* stream : blobStreams_) {
        // Detached streams survive the table's records but can no longer flush.
        stream->Detach();
    }
    blobStreams_.clear();
}

} // namespace kurofel
