// The stream through which a blob field of a table is read and written: it holds a copy of the
// field's bytes in the record the table looked at when it was made, and a stream opened for
// writing stores what was written back into that record when it is flushed or destroyed.
#pragma once

#include "memtable/dataset/DataSet.h"
#include "memtable/files/MemoryStream.h"

#include <cstddef>

namespace kurofel {

class TVaskMemTable;
struct TVaskRecord;

// The most bytes one blob value may hold; writing beyond raises SWriteError.
inline constexpr std::size_t kMaxBlobSize = std::size_t{64} << 20;

class TVaskBlobStream : public TMemoryStream {
public:
    // A modified stream stores its bytes; an error then goes to the table's OnDestroyError
    // (standard error when unassigned). Flush first to hear about it.
    ~TVaskBlobStream() override;

    // Marks the stream modified when it was opened for writing or for reading and writing.
    std::size_t Write(const void* buffer, std::size_t count) override;
    using TMemoryStream::Write;

    TField& Field() const { return *field_; }
    TBlobStreamMode Mode() const { return mode_; }
    int FieldNo() const { return fieldNo_; }
    bool Modified() const { return modified_; }
    // Stores the bytes into the record now when the stream was modified (compressed through
    // OnCompressBlobStream when assigned; no bytes make the field null), then tells the table
    // that the field changed. Raises when the table was closed or left the edit meanwhile.
    void Flush();

private:
    friend class TVaskMemTable;
    TVaskBlobStream(TVaskMemTable& table, TField& field, TBlobStreamMode mode);
    // The table closes: its records go, and with them the place to store into.
    void Detach() { table_ = nullptr; }

    TVaskMemTable* table_;
    TField* field_;
    TBlobStreamMode mode_;
    int fieldNo_;
    bool modified_ = false;
    TVaskRecord* record_ = nullptr;
};

} // namespace kurofel
