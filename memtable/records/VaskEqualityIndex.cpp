/*
 * Per-table hash indexes over one field let Locate find an equal key without scanning every
 * record. Search finds or creates the index for a field and case option. Find rebuilds the index
 * from the row-order index when Current reports it stale. It gathers candidates by value hash, or
 * from the null list, checks each against the live slot, the serial number and the full key
 * comparison, and returns the lowest current-index position the table accepts. RecordAdded and
 * RecordRemoved keep each index in step; a removal the index cannot match marks it for rebuild.
 */
#include "memtable/records/VaskEqualityIndex.h"

#include "memtable/dataset/Field.h"
#include "memtable/records/VaskCommon.h"
#include "memtable/records/VaskFieldList.h"
#include "memtable/records/VaskIndex.h"
#include "memtable/records/VaskMemTable.h"
#include "platform/CompareText.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>
#include <utility>

namespace kurofel {

TVaskEqualityIndex::TVaskEqualityIndex(TVaskMemTable& table, const TField& field, bool ignoreCase)
    : table_(table), field_(field), ignoreCase_(ignoreCase) {}

bool TVaskEqualityIndex::Current() const {
    // Stale when invalidated, when indexes are off, when the store was emptied since the build
    // (the generation moved), or when the record count differs from the row-order index.
    return count_ >= 0 && table_.EnableIndexes() && generation_ == table_.Common().Generation() &&
           count_ == table_.Indexes().RowOrderIndex()->Count();
}

namespace {

bool IsIntegerType(TFieldType type) {
    return type == ftSmallint || type == ftWord || type == ftInteger || type == ftAutoInc ||
           type == ftLargeint;
}

// The stored value widened to 64 bits, so that equal numbers hash alike whatever their width.
std::int64_t IntegerValue(const std::uint8_t* value, TFieldType type) {
    // ftInteger and ftAutoInc fall to the default and are read as 32 bits.
    switch (type) {
    case ftSmallint: {
        std::int16_t v;
        std::memcpy(&v, value, sizeof v);
        return v;
    }
    case ftWord: {
        std::uint16_t v;
        std::memcpy(&v, value, sizeof v);
        return v;
    }
    case ftLargeint: {
        std::int64_t v;
        std::memcpy(&v, value, sizeof v);
        return v;
    }
    default: {
        std::int32_t v;
        std::memcpy(&v, value, sizeof v);
        return v;
    }
    }
}

} // namespace

bool TVaskEqualityIndex::HashOf(const TVaskRecord* record, std::uint64_t& hash) const {
    const std::uint8_t* slot = table_.Common().FieldSlot(record, field_);
    if (slot == nullptr || slot[0] == 0) {
        return false;
    }
    if (IsIntegerType(field_.DataType())) {
        hash = std::hash<std::int64_t>{}(IntegerValue(slot + 1, field_.DataType()));
        return true;
    }
    const char* text = reinterpret_cast<const char*>(slot + 1);
    // Only the bytes before the first zero within the field's size are hashed, so bytes after the
    // terminator do not change the hash.
    hash = LocaleEqualityHash(
        std::string_view(text, strnlen(text, static_cast<std::size_t>(field_.Size()))),
        ignoreCase_);
    return true;
}

void TVaskEqualityIndex::Rebuild() {
    const TVaskIndex& rows = *table_.Indexes().RowOrderIndex();
    entries_.Clear();
    nulls_.clear();
    entries_.Reserve(static_cast<std::size_t>(rows.Count()));
    // Reset from -1 to 0 first; otherwise every Add below would return without adding.
    count_ = 0;
    for (const TVaskRecord* record : rows.References()) {
        Add(record);
    }
    // Set last; Current compares it with the store's generation.
    generation_ = table_.Common().Generation();
}

void TVaskEqualityIndex::Add(const TVaskRecord* stored) {
    // An index awaiting rebuild ignores changes, since Rebuild takes every record anyway.
    if (count_ < 0) {
        return;
    }
    // Slot and serial together identify the record, so an entry left for a slot that was freed and
    // reused is told apart in Find.
    const Entry entry{stored->SlotNo, stored->SerialNo};
    std::uint64_t hash = 0;
    if (HashOf(stored, hash)) {
        entries_.Add(hash, entry);
    } else {
        nulls_.push_back(entry);
    }
    ++count_;
}

void TVaskEqualityIndex::Remove(const TVaskRecord* stored) {
    if (count_ < 0) {
        return;
    }
    const auto same = [stored](const Entry& e) {
        return e.slotNo == stored->SlotNo && e.serialNo == stored->SerialNo;
    };
    std::uint64_t hash = 0;
    bool removed = false;
    if (HashOf(stored, hash)) {
        // Found only while the record still holds the values it was added with; otherwise the hash
        // differs.
        removed = entries_.Remove(hash, Entry{stored->SlotNo, stored->SerialNo});
    } else if (auto it = std::find_if(nulls_.begin(), nulls_.end(), same); it != nulls_.end()) {
        nulls_.erase(it);
        removed = true;
    }
    // A record the index does not know means it has fallen behind the table: start again.
    count_ = removed ? count_ - 1 : -1;
}

int TVaskEqualityIndex::Find(const TVaskFieldList& list, const TVaskRecord* key) {
    if (!Current()) {
        Rebuild();
    }
    TVaskCommon& store = table_.Common();
    TVaskIndex& current = *table_.CurrentIndex();
    // Candidates with their place in the current index; the first the record test accepts wins,
    // as in a scan of that index.
    std::vector<std::pair<int, TVaskRecord*>> found;
    // Rejects entries whose slot is empty or holds another serial, values that merely share a
    // hash, and records the current index does not hold (position stays negative).
    const auto consider = [&](const Entry& entry) {
        TVaskRecord* record = store.Slot(entry.slotNo);
        if (record == nullptr || record->SerialNo != entry.serialNo ||
            !store.KeysEqual(list, 0, false, false, key, record)) {
            return;
        }
        int position = -1;
        current.FindRecordPosition(record, position, false);
        if (position >= 0) {
            found.emplace_back(position, record);
        }
    };
    std::uint64_t hash = 0;
    if (HashOf(key, hash)) {
        entries_.ForEach(hash, consider);
    } else {
        for (const Entry& entry : nulls_) {
            consider(entry);
        }
    }
    // Sorting by position makes the first accepted candidate the one a front-to-back scan reaches
    // first; for example, candidates at 7 and 2 are tested 2, then 7.
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [position, record] : found) {
        if (table_.AcceptRecord(record, false)) {
            return position;
        }
    }
    return -1;
}

// ---------------------------------------------------------------- the table's indexes

bool TVaskEqualityIndexes::Applies(const TVaskFieldList& list) const {
    if (list.Count() != 1 || table_.OnCompareFields || table_.OnFilterIndex ||
        table_.RecalcOnIndex() || !table_.EnableIndexes()) {
        return false;
    }
    const TField& field = *list.Fields(0);
    const TFieldType type = field.DataType();
    return (type == ftString || type == ftFixedChar || IsIntegerType(type)) &&
           field.FieldKind() == fkData && !table_.Common().OutOfLine(field) &&
           (list.Options(0) & ~mtcoCaseInsensitive) == 0;
}

int TVaskEqualityIndexes::Search(const TVaskFieldList& list, const TVaskRecord* key) {
    TVaskStoreLock lock(table_.Common());
    const TField& field = *list.Fields(0);
    // Numbers have no case: one index serves both options.
    const bool ignoreCase =
        (list.Options(0) & mtcoCaseInsensitive) != 0 && !IsIntegerType(field.DataType());
    for (auto& index : indexes_) {
        // Matched by the same TField object and case option.
        if (&index->Field() == &field && index->IgnoreCase() == ignoreCase) {
            return index->Find(list, key);
        }
    }
    // The new index starts at count -1, so Find builds it before its first lookup.
    indexes_.push_back(std::make_unique<TVaskEqualityIndex>(table_, field, ignoreCase));
    return indexes_.back()->Find(list, key);
}

void TVaskEqualityIndexes::RecordAdded(const TVaskRecord* stored) {
    // Indexes not yet built or invalidated skip these calls.
    for (auto& index : indexes_) {
        index->Add(stored);
    }
}

void TVaskEqualityIndexes::RecordRemoved(const TVaskRecord* stored) {
    for (auto& index : indexes_) {
        index->Remove(stored);
    }
}

} // namespace kurofel
