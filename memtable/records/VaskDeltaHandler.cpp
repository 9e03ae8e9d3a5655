/*
 * Runs a delta handler over a table's store and keeps each handler linked to one table.
 * ResolveChanges visits every slot under the store lock and follows each record's OlderVersion
 * chain to its oldest version. It merges the two change statuses into one and calls the matching
 * virtual handler, with Record() and OldestVersion() set for that call. SetDeltaHandler keeps the
 * table-to-handler and handler-to-table pointers consistent, which lets the handler's destructor
 * clear the table's pointer.
 */
#include "memtable/records/VaskDeltaHandler.h"

#include "memtable/dataset/DatabaseError.h"
#include "memtable/records/MemTableMessages.h"
#include "memtable/records/VaskMemTable.h"

namespace kurofel {
namespace {

// Values of TVaskRecord::ChangeStatus; a record with any other status is skipped by
// ResolveChanges.
constexpr std::uint8_t kUnchanged = 0;
constexpr std::uint8_t kModified = 1;
constexpr std::uint8_t kInserted = 2;
constexpr std::uint8_t kDeleted = 3;

} // namespace

TVaskCustomDeltaHandler::~TVaskCustomDeltaHandler() {
    if (table_ != nullptr) {
        table_->SetDeltaHandler(nullptr);
    }
}

void TVaskCustomDeltaHandler::ResolveChanges() {
    if (table_ == nullptr) {
        MemTableError(msg::SDeltaHandlerNotAssigned);
    }
    TVaskCommon& store = table_->Common();
    TVaskStoreLock lock(store);
    for (int slot = 0; slot < store.StoredCount(); ++slot) {
        TVaskRecord* record = store.Slot(slot);
        if (record == nullptr) {
            continue;
        }
        TVaskRecord* oldest = record;
        while (oldest->OlderVersion != nullptr) {
            oldest = oldest->OlderVersion;
        }
        std::uint8_t status = record->ChangeStatus;
        // Example: a record inserted and later deleted has oldest status 2 and status 3, so it
        // goes to HandleUnchanged; inserted then modified goes to HandleInserted.
        if (oldest->ChangeStatus == kInserted) {
            status = status == kDeleted ? kUnchanged : kInserted;
        }
        record_ = record;
        oldest_ = oldest;
        switch (status) {
        case kUnchanged:
            HandleUnchanged();
            break;
        case kModified:
            HandleModified();
            break;
        case kInserted:
            HandleInserted();
            break;
        case kDeleted:
            HandleDeleted();
            break;
        default:
            break;
        }
    }
    // Cleared so Record() and OldestVersion() are null once the walk is over.
    record_ = nullptr;
    oldest_ = nullptr;
}

void TVaskMemTable::SetDeltaHandler(TVaskCustomDeltaHandler* handler) {
    if (handler == deltaHandler_) {
        return;
    }
    if (deltaHandler_ != nullptr) {
        deltaHandler_->table_ = nullptr;
    }
    // A handler already serving another table is taken from that table first.
    if (handler != nullptr && handler->table_ != nullptr) {
        handler->table_->deltaHandler_ = nullptr;
    }
    deltaHandler_ = handler;
    if (handler != nullptr) {
        handler->table_ = this;
    }
}

} // namespace kurofel
