// The indexes of a table: ordered lists of references to stored records. Every table has the
// row-order index "__MT__ROWORDER" (records in the order they were added); key-sorted indexes
// come from index definitions or a sort on fields. Inserts, edits and deletes are carried into
// every index; key searches use binary search on a sorted index and a scan otherwise.
#pragma once

#include "memtable/records/IndexDefs.h"
#include "memtable/records/MemTableTypes.h"
#include "memtable/records/VaskFieldList.h"
#include "memtable/records/VaskRecord.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace kurofel {

class TVaskMemTable;

inline constexpr std::string_view kRowOrderIndexName = "__MT__ROWORDER";
inline constexpr std::string_view kDefaultSortIndexName = "__MT__DEFSORT";

class TVaskIndex {
public:
    // A key-sorted index on the field text (options: descending and case-insensitive put those
    // compare options on every key field); the row-order index when rowOrder is set.
    TVaskIndex(TVaskMemTable& table, std::string name, std::string fieldText, TIndexOptions options,
               bool rowOrder, bool hidden);
    ~TVaskIndex() = default;
    TVaskIndex(const TVaskIndex&) = delete;
    TVaskIndex& operator=(const TVaskIndex&) = delete;

    const std::string& Name() const { return name_; }
    const std::string& FieldText() const { return fieldText_; }
    const TVaskFieldList& KeyFields() const { return keyFields_; }
    TIndexOptions Options() const { return options_; }
    bool RowOrder() const { return rowOrder_; }
    bool Hidden() const { return hidden_; }
    bool KeySorted() const { return !rowOrder_; }
    // False while the references are not known to be in the index's order (stale).
    bool InOrder() const { return inOrder_; }
    void SetInOrder(bool value) { inOrder_ = value; }
    int Count() const { return static_cast<int>(refs_.size()); }
    TVaskRecord* Reference(int i) const { return refs_[static_cast<std::size_t>(i)]; }
    const std::vector<TVaskRecord*>& References() const { return refs_; }

    // True unless the table's OnFilterIndex rejects the record.
    bool AcceptsRecord(TVaskRecord* record);
    // CompareKeys over the list (null: the key fields), a being the key; a tie is broken by the
    // records' IndexPos and SlotNo when asked.
    int CompareInIndex(const TVaskFieldList* list, const TVaskRecord* a, bool partial,
                       bool tieBreak, const TVaskRecord* b) const;
    // The tie-break of equal keys: a record without IndexPos before one with it, two without it
    // by SlotNo, two with it equal; reversed when the first key field is descending.
    int TieBreak(const TVaskRecord* a, const TVaskRecord* b) const {
        return TieBreakOver(keyFields_, a, b);
    }
    // Finds the key: position of the first equal reference (with respectFilter the first the
    // record test accepts; with nearest the first that orders after the key), or -1. Returns
    // the last comparison. Keys are compared whole, with nearest too: it finds where a new key
    // goes, and a key that is empty or begins another would otherwise be placed in front of
    // records it orders after, which no later search could find.
    int SearchIndex(const TVaskFieldList* list, const TVaskRecord* key, int& position,
                    bool respectFilter, bool nearest);
    // The exact search of Locate: position of the first reference whose key equals the key
    // record's (with respectFilter: that the record test accepts too), or -1. The same answer
    // as SearchIndex without nearest, but a miss need not say where the key would go.
    int FindKey(const TVaskFieldList& list, const TVaskRecord* key, bool respectFilter);
    // True when the index is key-sorted on exactly the list's fields, each with the list's
    // compare options: only then does its own search find what a scan of it would (a
    // descending or case-insensitive order misleads a search that compares otherwise).
    bool OrderedBy(const TVaskFieldList& list) const;
    // Position of that very stored record, or -1.
    int FindRecordPosition(const TVaskRecord* record, int& position, bool respectFilter);
    int FindBySlot(int slotNo, int& position) const;
    // Sorts references first..last (median-of-three quicksort, then one insertion sort) and
    // marks the index in order.
    void SortIndex(int first, int last);
    void ClearReferences();
    // Every stored record the index accepts, in slot order.
    void LoadReferences();
    // Reloads and sorts (key-sorted indexes); a unique index with equal neighbours raises.
    void RebuildIndex();

private:
    friend class TVaskIndexes;

    // The scan of SearchIndex and of the table's search: the first reference whose key equals
    // (with respectFilter: that the record test accepts too) or, with nearest, that orders after
    // the key. Without nearest only equality is tested; the comparison returned for a fruitless
    // scan is then made once, with the last reference.
    int Scan(const TVaskFieldList* list, const TVaskRecord* key, int& position, bool respectFilter,
             bool nearest, bool reportProgress);
    // SearchIndex under the store lock, without progress. With exactOnly a miss may return any
    // non-zero comparison and position -1.
    int SearchLocked(const TVaskFieldList* list, const TVaskRecord* key, int& position,
                     bool respectFilter, bool nearest, bool exactOnly);
    // The exact search through the key prefixes: of the references whose prefix is the key's,
    // the first whose equality hash is the key's and whose key is equal (and accepted). False
    // when it does not apply or the run of equal prefixes is too long to walk (position is then
    // untouched); otherwise position is the answer or -1.
    bool FindByPrefix(const TVaskFieldList* list, const TVaskRecord* key, bool respectFilter,
                      int& position);
    // The same answer as FindByPrefix (and as a scan) from the table of equality hashes, which
    // needs no sort key for the search key. False while the table is not built: it is built
    // once enough searches have run since the references last changed, so that searches
    // between single inserts do not pay for it.
    bool FindByHash(const TVaskFieldList* list, const TVaskRecord* key, bool respectFilter,
                    int& position);
    void BuildHashSlots();
    void ForgetHashSlots() {
        hashSlots_.clear();
        searchesSinceChange_ = 0;
    }
    void SortAndCheck();
    static int TieBreakOver(const TVaskFieldList& fields, const TVaskRecord* a,
                            const TVaskRecord* b);
    // `keyOf` holds the key the record will have (an edit posts its values after the indexes
    // have been updated).
    void InsertAt(int position, TVaskRecord* record, const TVaskRecord* keyOf = nullptr);
    void EraseAt(int position);
    void EraseRecords(const std::unordered_set<const TVaskRecord*>& gone);
    // Key prefixes: for an index whose first key field is a text ordered by the locale, the
    // first eight bytes of that text's sort key, kept beside each reference. Two different
    // prefixes order their records as the comparison would, without reading the records.
    bool PrefixesApply(const TVaskFieldList* list) const;
    std::uint64_t PrefixOf(const TVaskRecord* record) const; // 0: none (null or unknown)
    // The text of the first key field; false for null. The buffer holds an out-of-line value.
    bool FirstKeyText(const TVaskRecord* record, std::string_view& text,
                      std::vector<std::uint8_t>& buffer) const;
    // LocaleEqualityHash of that text (cut to 32 bits; 0 for null), kept beside each prefix.
    std::uint32_t EqualityHashOf(const TVaskRecord* record) const;

    TVaskMemTable& table_;
    std::string name_;
    std::string fieldText_;
    TVaskFieldList keyFields_;
    TIndexOptions options_;
    std::vector<TVaskRecord*> refs_;
    std::vector<std::uint64_t> prefixes_; // beside refs_ while prefixesValid_
    std::vector<std::uint32_t> hashes_;   // beside refs_ while prefixesValid_
    bool prefixesValid_ = false;
    // Open addressing on the equality hash: the position of each run of equal hashes_ (the
    // first of the run), -1 for a free slot; empty while not built. Four bytes a slot, at
    // least two slots a run: about 2 MB at 200,000 distinct keys.
    std::vector<std::int32_t> hashSlots_;
    int hashShift_ = 0;
    int searchesSinceChange_ = 0;
    bool inOrder_ = false;
    bool rowOrder_;
    bool hidden_;
};

// The indexes of one table, looked up by name or field text.
class TVaskIndexes {
public:
    explicit TVaskIndexes(TVaskMemTable& table);

    TVaskIndex* RowOrderIndex() const { return rowOrder_; }
    int Count() const { return static_cast<int>(indexes_.size()); }
    TVaskIndex* Index(int i) const { return indexes_[static_cast<std::size_t>(i)].get(); }
    TVaskIndex* AddIndex(std::unique_ptr<TVaskIndex> index);
    // Names and field texts compared with ASCII letters upper-cased; a field text must match
    // whole.
    TVaskIndex* IndexByName(std::string_view name) const;
    TVaskIndex* IndexByFieldNames(std::string_view fieldText) const;
    // A key-sorted index from a definition ("Missing Name or FieldNames in IndexDef!" without
    // fields).
    TVaskIndex* AddFromIndexDef(const TIndexDef& def);
    // Takes the index out of the collection (never the row-order index); a current index is
    // replaced by the row-order index.
    std::unique_ptr<TVaskIndex> RemoveIndex(TVaskIndex* index);
    // Frees every index but the row-order index.
    void DropUserIndexes();
    void ClearAll();
    void RebuildAll();
    void MarkAllStale();
    // The search of Locate and Lookup: on the current index by its own search when it is
    // ordered by exactly this list (OrderedBy), otherwise by a scan of the current index.
    int SearchRecords(const TVaskFieldList& list, const TVaskRecord* key, int& position,
                      bool respectFilter, bool nearest);
    // Raises "Duplicate index value. Operation aborted." when a unique index holds another
    // record with the record's key.
    void CheckUnique(const TVaskRecord* record, const TVaskRecord* except);
    // Carries an insert, edit or delete into every index. For an edit, oldRecord is the stored
    // record (old values) and newRecord the buffer being posted.
    void ReflectChange(TVaskChangeKind kind, TVaskRecord* oldRecord, int insertPosition,
                       TVaskRecord* newRecord);
    // Takes these records out of every index in one pass each (a bulk delete).
    void RemoveRecords(const std::unordered_set<const TVaskRecord*>& gone);

private:
    void Insert(TVaskIndex& index, TVaskRecord* record, int insertPosition);
    void Edit(TVaskIndex& index, TVaskRecord* oldRecord, int position, TVaskRecord* newRecord);
    void Remove(TVaskIndex& index, TVaskRecord* record, int position);

    TVaskMemTable& table_;
    std::vector<std::unique_ptr<TVaskIndex>> indexes_;
    TVaskIndex* rowOrder_ = nullptr;
};

} // namespace kurofel
