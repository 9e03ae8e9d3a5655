// Equality indexes: for one text or integer field, the stored records grouped by a hash of the
// value (for a text, of its canonical form: two texts the table compares equal have the same
// form). A search for a value on a table that is not sorted on that field takes its few
// candidates from here instead of reading every record; the answer is the one the scan of the
// current index would give.
#pragma once

#include "memtable/records/HashCells.h"
#include "memtable/records/MemTableTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kurofel {

class TField;
class TVaskFieldList;
class TVaskMemTable;
struct TVaskRecord;

class TVaskEqualityIndex {
public:
    TVaskEqualityIndex(TVaskMemTable& table, const TField& field, bool ignoreCase);

    const TField& Field() const { return field_; }
    bool IgnoreCase() const { return ignoreCase_; }
    // True while the index holds exactly the records of the row-order index.
    bool Current() const;
    void Invalidate() { count_ = -1; }
    // Takes every record of the row-order index.
    void Rebuild();
    void Add(const TVaskRecord* stored);
    void Remove(const TVaskRecord* stored);
    // Position in the current index of the first record whose key equals the key record's and
    // that the record test accepts, or -1.
    int Find(const TVaskFieldList& list, const TVaskRecord* key);

private:
    using Entry = THashCells::Entry;
    // False for a null value.
    bool HashOf(const TVaskRecord* record, std::uint64_t& hash) const;

    TVaskMemTable& table_;
    const TField& field_;
    bool ignoreCase_;
    THashCells entries_;
    std::vector<Entry> nulls_;
    std::uint32_t generation_ = 0;
    int count_ = -1; // records held; -1 when the index must be rebuilt
};

// The equality indexes of one table, made on the first search that can use each.
class TVaskEqualityIndexes {
public:
    explicit TVaskEqualityIndexes(TVaskMemTable& table) : table_(table) {}

    // Whether an equality index answers a search over this list: one in-line text or integer
    // field of the record, compared with at most the case-insensitive option, on a table without
    // its own comparison, index filter or calculated keys.
    bool Applies(const TVaskFieldList& list) const;
    // The search of Locate: position of the first accepted equal record in the current index,
    // or -1. Only for a list Applies() accepts.
    int Search(const TVaskFieldList& list, const TVaskRecord* key);
    // Kept current as records are stored, changed (removed with the old values, added with the
    // new) and deleted.
    void RecordAdded(const TVaskRecord* stored);
    void RecordRemoved(const TVaskRecord* stored);
    // Forgets every index (the table closed; its fields may go).
    void Clear() { indexes_.clear(); }
    int Count() const { return static_cast<int>(indexes_.size()); }

private:
    TVaskMemTable& table_;
    std::vector<std::unique_ptr<TVaskEqualityIndex>> indexes_;
};

} // namespace kurofel
