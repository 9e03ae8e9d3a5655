// The table's key search: Locate, Lookup and the position search under both.
#include "common/TrimBlanks.h"
#include "memtable/dataset/DatabaseError.h"
#include "memtable/records/MemTableMessages.h"
#include "memtable/records/VaskEqualityIndex.h"
#include "memtable/records/VaskMemTable.h"

#include <vector>

namespace kurofel {
namespace {

// Frees the key record of a search however the search ends.
class KeyRecord {
public:
    // The record is made here and disposed of in the destructor, so a MemTableError raised while
    // the key is filled in or searched still frees it; copying is deleted so it is not freed
    // twice.
    explicit KeyRecord(TVaskCommon& store) : store_(store), record_(store.NewRecord()) {}
    ~KeyRecord() { store_.DisposeRecord(record_, true, false); }
    KeyRecord(const KeyRecord&) = delete;
    KeyRecord& operator=(const KeyRecord&) = delete;
    TVaskRecord* get() const { return record_; }

private:
    TVaskCommon& store_;
    TVaskRecord* record_;
};

} // namespace

int TVaskMemTable::LocateRecordPosition(std::string_view keyFields, const Variant& keyValues,
                                        TLocateOptions options) {
    // A nested array is refused before any other check runs.
    for (const Variant& element : keyValues.Elements()) {
        if (element.IsArray()) {
            MemTableError(msg::SInvalidDimensionCount);
        }
    }
    CheckBrowseMode();
    CursorPosChanged();
    TVaskFieldList list;
    BuildFieldList(list, keyFields);
    // The options are set on the list's fields, so OrderedBy accepts only an index that compares
    // with the same options.
    if (options & loCaseInsensitive) {
        SetFieldListOptions(list, mtcoCaseInsensitive, keyFields);
    }
    if (options & loPartialKey) {
        SetFieldListOptions(list, mtcoPartialKey, keyFields);
    }
    if (list.Count() == 0) {
        MemTableError(msg::SNoFields);
    }
    KeyRecord key(*store_);
    if (keyValues.IsArray()) {
        const std::vector<Variant>& values = keyValues.Elements();
        // Fewer values than fields raise; extra values are ignored, so two fields given three
        // values use the first two.
        if (values.size() < static_cast<std::size_t>(list.Count())) {
            MemTableError(msg::SMoreFieldsThanValues);
        }
        for (int i = 0; i < list.Count(); ++i) {
            SetKeyField(*list.Fields(i), key.get(), values[static_cast<std::size_t>(i)]);
        }
    } else {
        if (list.Count() != 1) {
            MemTableError(msg::SMoreFieldsThanValues);
        }
        SetKeyField(*list.Fields(0), key.get(), keyValues);
    }
    // A current index ordered as this search compares answers by its own search; otherwise a
    // single text or integer key is answered by the equality index, anything else by a scan.
    if (currentIndex_->OrderedBy(list)) {
        return currentIndex_->FindKey(list, key.get(), true);
    }
    if (equalityIndexes_->Applies(list)) {
        return equalityIndexes_->Search(list, key.get());
    }
    int position = -1;
    // SearchRecords returns the last comparison, and only 0 means the key was found at position.
    const int result = indexes_->SearchRecords(list, key.get(), position, true, false);
    return result == 0 ? position : -1;
}

bool TVaskMemTable::Locate(std::string_view keyFields, const Variant& keyValues,
                           TLocateOptions options) {
    // The position is searched before DoBeforeScroll runs, so on a miss no scroll event follows
    // and the cursor stays where it was.
    const int position = LocateRecordPosition(keyFields, keyValues, options);
    DoBeforeScroll();
    SetFound(position >= 0);
    if (position < 0) {
        return false;
    }
    curRec_ = position;
    Resync(rmExact | rmCenter);
    DoAfterScroll();
    return true;
}

Variant TVaskMemTable::Lookup(std::string_view keyFields, const Variant& keyValues,
                              std::string_view resultFields) {
    // No options: the key must match whole and with case.
    const int position = LocateRecordPosition(keyFields, keyValues, 0);
    SetFound(position >= 0);
    if (position < 0) {
        return Variant();
    }
    TVaskRecord* stored = currentIndex_->Reference(position);
    std::vector<TField*> results;
    // Names are split at ';', trimmed and empty ones skipped, so "Name; ;City" yields Name and
    // City.
    for (std::string_view rest = resultFields; !rest.empty();) {
        const std::size_t semicolon = rest.find(';');
        const std::string_view name = TrimBlanks(rest.substr(0, semicolon));
        rest =
            semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
        if (!name.empty()) {
            results.push_back(&FieldByName(name));
        }
    }
    // The override makes the fields read the found record without moving the cursor; the old value
    // is put back on both the normal and the exception path.
    TVaskRecord* savedOverride = recordOverride_;
    recordOverride_ = stored;
    Variant value;
    try {
        GetCalcFields(stored);
        // One result field gives a plain value; any other count, none included, gives an array.
        if (results.size() == 1) {
            value = results[0]->AsVariant();
        } else {
            std::vector<Variant> values;
            for (const TField* field : results) {
                values.push_back(field->AsVariant());
            }
            value = Variant::Array(std::move(values));
        }
    } catch (...) {
        recordOverride_ = savedOverride;
        throw;
    }
    recordOverride_ = savedOverride;
    return value;
}

} // namespace kurofel
