// The sort of an index's references: a median-of-three quicksort on ranges of more than five
// references, then one insertion sort over the whole range, every comparison being the index's
// comparison with the tie-break. Long runs are compared through keys prepared once per record
// (numbers as ordered integers, texts as sort keys, the tie-break as one number), which order
// exactly as the comparison of the records does, so the result is the same either way.
#pragma once

#include "memtable/records/VaskRecord.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kurofel {

class TVaskIndex;
class TVaskCommon;

// The first eight bytes of a sort key (zero bytes after its end) as a number: different
// prefixes order as their keys do.
std::uint64_t SortKeyPrefix(std::string_view key);

class TVaskIndexSorter {
public:
    // Without prepareKeys every comparison reads the records.
    TVaskIndexSorter(const TVaskIndex& index, const TVaskCommon& store, bool prepareKeys = true);
    // Sorts refs[first..last] in place.
    void Sort(std::vector<TVaskRecord*>& refs, int first, int last);
    // True when the last Sort compared prepared keys rather than the records.
    bool Prepared() const { return prepared_; }
    // After a sort through prepared keys: the key prefix (SortKeyPrefix) of each sorted
    // reference's first key field, when that field is a text; false otherwise.
    bool FirstKeyPrefixes(std::vector<std::uint64_t>& prefixes) const;

private:
    struct Entry {
        std::uint64_t first; // the first key field's prepared value
        std::int64_t tie;    // the tie-break: SlotNo, or above every slot for a placed record
        std::uint32_t row;   // the record's row of prepared values
        std::uint8_t firstNull;
    };
    struct Column {
        bool text;       // a sort key decides where the prefixes are equal
        bool descending; // every result but a null's is reversed
        bool ignoreNull; // a null in the first record compared skips the field
    };

    // Prepared values of every key field of every entry; false when the comparison of the
    // records must serve (a compare event, a cut or byte-wise text, a number without order,
    // no collator).
    bool Prepare();
    bool PrepareColumns();
    bool PrepareCell(std::uint32_t row, int column, std::string& key,
                     std::vector<std::uint8_t>& outOfLine);
    int Compare(const Entry& a, const Entry& b) const;
    int ComparePrepared(const Entry& a, const Entry& b) const;
    // < 0 or > 0 decides; 0 goes on to the next key field.
    int CompareCell(int column, std::uint64_t valueA, std::uint64_t valueB, bool nullA, bool nullB,
                    std::uint32_t rowA, std::uint32_t rowB) const;
    std::string_view SortKey(std::uint32_t row, int column) const;
    // A copy of the key that stays where it is until the next Prepare.
    const char* StoreKey(std::string_view key);
    void QuickSort(int first, int last);
    void InsertionSort(int first, int last);

    const TVaskIndex& index_;
    const TVaskCommon& store_;
    const bool prepareKeys_;
    std::vector<Entry> entries_;
    std::vector<TVaskRecord*> records_; // by row
    bool prepared_ = false;
    bool firstDescending_ = false;
    std::vector<Column> columns_;
    // Row by row, one cell per key field: the value (a text's key prefix) and its null flag.
    std::vector<std::uint64_t> values_;
    std::vector<std::uint8_t> nulls_;
    // Texts' sort keys: where each cell's key is kept and how long it is.
    std::vector<const char*> keyData_;
    std::vector<std::uint32_t> keyLength_;
    std::vector<std::unique_ptr<char[]>> keyBlocks_;
    char* blockEnd_ = nullptr;
    std::size_t blockFree_ = 0;
};

} // namespace kurofel
