// The sort of an index's references: a median-of-three quicksort on ranges of more than five
// references, then one insertion sort over the whole range, every comparison being the index's
// comparison with the tie-break. Long runs of texts are compared through sort keys made once per
// record, which order exactly as the locale comparison does.
#pragma once

#include "memtable/VaskRecord.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kurofel {

class TVaskIndex;
class TVaskCommon;

// The first eight bytes of a sort key (zero bytes after its end) as a number: different
// prefixes order as their keys do.
std::uint64_t SortKeyPrefix(const std::string& key);

class TVaskIndexSorter {
public:
    TVaskIndexSorter(const TVaskIndex& index, const TVaskCommon& store);
    // Sorts refs[first..last] in place.
    void Sort(std::vector<TVaskRecord*>& refs, int first, int last);
    // After a sort through sort keys: the key prefix (SortKeyPrefix) of each sorted reference's
    // first key field, when that field is a text; false otherwise.
    bool FirstKeyPrefixes(std::vector<std::uint64_t>& prefixes) const;

private:
    struct Entry {
        TVaskRecord* record;
        std::uint32_t key; // the entry's row of prepared keys
    };

    // Sort keys of the text key fields of every entry, when every text key field compares by
    // the locale; false when the plain comparison must serve.
    bool Prepare();
    int Compare(const Entry& a, const Entry& b) const;
    int ComparePrepared(const Entry& a, const Entry& b) const;
    void QuickSort(int first, int last);
    void InsertionSort(int first, int last);

    const TVaskIndex& index_;
    const TVaskCommon& store_;
    std::vector<Entry> entries_;
    bool prepared_ = false;
    std::vector<int> textField_; // per key field: its column of prepared keys, or -1
    int textColumns_ = 0;
    std::vector<std::string> keys_;
    std::vector<std::uint8_t> nulls_;
};

} // namespace kurofel
