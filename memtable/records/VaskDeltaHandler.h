// The change-delta handler: walks the records of a table's store and hands each, with its
// oldest kept version, to the handler for its kind of change. A subclass does the work.
#pragma once

namespace kurofel {

class TVaskMemTable;
struct TVaskRecord;

class TVaskCustomDeltaHandler {
public:
    TVaskCustomDeltaHandler() = default;
    // Leaves the table it serves without a handler.
    virtual ~TVaskCustomDeltaHandler();
    TVaskCustomDeltaHandler(const TVaskCustomDeltaHandler&) = delete;
    TVaskCustomDeltaHandler& operator=(const TVaskCustomDeltaHandler&) = delete;

    // Set through the table's SetDeltaHandler.
    TVaskMemTable* Table() const { return table_; }
    // The record being handed over and its oldest version (the record itself when it has none).
    TVaskRecord* Record() const { return record_; }
    TVaskRecord* OldestVersion() const { return oldest_; }

    virtual void HandleInserted() {}
    virtual void HandleDeleted() {}
    virtual void HandleModified() {}
    virtual void HandleUnchanged() {}
    // Hands every stored record to one of the four handlers ("Delta handler is not assigned to
    // any memorytables." without a table). A deleted record whose oldest version was inserted
    // counts as unchanged, any other record whose oldest version was inserted as inserted.
    virtual void ResolveChanges();

private:
    friend class TVaskMemTable;

    TVaskMemTable* table_ = nullptr;
    TVaskRecord* record_ = nullptr;
    TVaskRecord* oldest_ = nullptr;
};

} // namespace kurofel
