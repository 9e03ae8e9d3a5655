/*
 * Sorts a range of record references into an index's key order. Sort copies the range into entries
 * that remember their starting position, builds locale sort keys for the text key fields when the
 * range has at least 64 references and the owning table has no OnCompareFields handler, runs a
 * partial median-of-three quicksort and then an insertion sort, and writes the records back.
 * Prepared keys sit in flat arrays with one row per entry, found through that remembered position,
 * so they stay valid while entries move. After a prepared sort, FirstKeyPrefixes gives numeric
 * prefixes of the first key field in the final order.
 */
#include "memtable/VaskIndexSort.h"

#include "memtable/Field.h"
#include "memtable/VaskCommon.h"
#include "memtable/VaskIndex.h"
#include "memtable/VaskMemTable.h"
#include "platform/CompareText.h"

#include <cstring>
#include <string_view>
#include <utility>

namespace kurofel {
namespace {

// Below this many references sort keys cost more than they save.
constexpr int kPrepareMinimum = 64;

bool IsTextType(TFieldType type) {
    return type == ftString || type == ftFixedChar;
}

// Reduces a comparison result to -1, 0 or 1; for example, Sign(-7) is -1.
int Sign(int v) {
    return (v > 0) - (v < 0);
}

} // namespace

// Packs the key's first eight bytes big-endian and pads with zero bytes. For example, the one-byte
// key 0x41 gives 0x4100000000000000.
std::uint64_t SortKeyPrefix(const std::string& key) {
    std::uint64_t prefix = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        prefix = prefix << 8 | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
    }
    return prefix;
}

bool TVaskIndexSorter::FirstKeyPrefixes(std::vector<std::uint64_t>& prefixes) const {
    // Prefixes exist only after a prepared sort whose first key field holds text column 0.
    if (!prepared_ || textField_.empty() || textField_[0] != 0) {
        return false;
    }
    prefixes.clear();
    prefixes.reserve(entries_.size());
    for (const Entry& entry : entries_) {
        // entry.key is the entry's row from before the sort, so the prefixes come out in sorted
        // order while their keys are still found.
        const std::size_t cell = entry.key * static_cast<std::size_t>(textColumns_);
        // A null first field gives prefix 0.
        prefixes.push_back(nulls_[cell] != 0 ? 0 : SortKeyPrefix(keys_[cell]));
    }
    return true;
}

TVaskIndexSorter::TVaskIndexSorter(const TVaskIndex& index, const TVaskCommon& store)
    : index_(index), store_(store) {}

void TVaskIndexSorter::Sort(std::vector<TVaskRecord*>& refs, int first, int last) {
    if (first >= last) {
        return;
    }
    entries_.clear();
    entries_.reserve(static_cast<std::size_t>(last - first + 1));
    for (int i = first; i <= last; ++i) {
        entries_.push_back(
            {refs[static_cast<std::size_t>(i)], static_cast<std::uint32_t>(i - first)});
    }
    // Prepare runs only for 64 or more references, through the short-circuit. For example, sorting
    // refs[10..20] gives 11 entries keyed 0 to 10, and they are compared through the index's own
    // comparison.
    prepared_ = last - first + 1 >= kPrepareMinimum && Prepare();
    // Quicksort leaves runs of at most five entries unsorted, but each run already holds the right
    // entries. The insertion sort therefore moves each entry only within its run.
    QuickSort(0, static_cast<int>(entries_.size()) - 1);
    InsertionSort(0, static_cast<int>(entries_.size()) - 1);
    for (int i = first; i <= last; ++i) {
        refs[static_cast<std::size_t>(i)] = entries_[static_cast<std::size_t>(i - first)].record;
    }
}

bool TVaskIndexSorter::Prepare() {
    const TVaskFieldList& fields = index_.KeyFields();
    // When an OnCompareFields handler is assigned, that handler decides the order, so no sort keys
    // are made.
    if (store_.Owner()->OnCompareFields) {
        return false;
    }
    // Text key fields get consecutive columns in key order, and the other fields keep -1. For
    // example, key fields (Integer, String, String) give columns -1, 0, 1 and textColumns_ 2.
    textField_.assign(static_cast<std::size_t>(fields.Count()), -1);
    textColumns_ = 0;
    for (int f = 0; f < fields.Count(); ++f) {
        if (!IsTextType(fields.Fields(f)->DataType())) {
            continue;
        }
        // A cut or byte-wise comparison has no sort key.
        if (fields.Options(f) & (mtcoPartialKey | mtcoIgnoreLocale)) {
            return false;
        }
        textField_[static_cast<std::size_t>(f)] = textColumns_++;
    }
    if (textColumns_ == 0) {
        return false;
    }
    // There is one cell per entry and text column, row-major by the entry's key.
    const std::size_t cells = entries_.size() * static_cast<std::size_t>(textColumns_);
    keys_.assign(cells, std::string());
    nulls_.assign(cells, 0);
    std::vector<std::uint8_t> outOfLine;
    for (const Entry& entry : entries_) {
        for (int f = 0; f < fields.Count(); ++f) {
            const int column = textField_[static_cast<std::size_t>(f)];
            if (column < 0) {
                continue;
            }
            const TField& field = *fields.Fields(f);
            const std::size_t cell = entry.key * static_cast<std::size_t>(textColumns_) +
                                     static_cast<std::size_t>(column);
            const std::uint8_t* slot = store_.FieldSlot(entry.record, field);
            // A missing slot or a zero first byte marks the field null; the value itself starts
            // after that flag byte.
            if (slot == nullptr || slot[0] == 0) {
                nulls_[cell] = 1;
                continue;
            }
            std::string_view text;
            // An out-of-line value is read into a reused buffer, and its text ends at the first
            // zero byte or at the buffer's end.
            if (store_.OutOfLine(field)) {
                store_.ReadOutOfLine(entry.record, field, outOfLine);
                const auto* bytes = reinterpret_cast<const char*>(outOfLine.data());
                text = std::string_view(bytes, strnlen(bytes, outOfLine.size()));
            } else {
                const auto* bytes = reinterpret_cast<const char*>(slot + 1);
                // An inline text holds at most Size() bytes, and fewer when a zero byte ends it
                // earlier.
                text =
                    std::string_view(bytes, strnlen(bytes, static_cast<std::size_t>(field.Size())));
            }
            if (!LocaleSortKey(text, (fields.Options(f) & mtcoCaseInsensitive) != 0, keys_[cell])) {
                return false; // the plain comparison reports the missing collator
            }
        }
    }
    return true;
}

int TVaskIndexSorter::ComparePrepared(const Entry& a, const Entry& b) const {
    const TVaskFieldList& fields = index_.KeyFields();
    for (int f = 0; f < fields.Count(); ++f) {
        const TField& field = *fields.Fields(f);
        const TVaskCompareOptions options = fields.Options(f);
        const int column = textField_[static_cast<std::size_t>(f)];
        bool nullA, nullB;
        const std::uint8_t* slotA = nullptr;
        const std::uint8_t* slotB = nullptr;
        if (column >= 0) {
            nullA = nulls_[a.key * static_cast<std::size_t>(textColumns_) +
                           static_cast<std::size_t>(column)] != 0;
            nullB = nulls_[b.key * static_cast<std::size_t>(textColumns_) +
                           static_cast<std::size_t>(column)] != 0;
        } else {
            slotA = store_.FieldSlot(a.record, field);
            slotB = store_.FieldSlot(b.record, field);
            nullA = slotA == nullptr || slotA[0] == 0;
            nullB = slotB == nullptr || slotB[0] == 0;
        }
        // With mtcoIgnoreNullKey, a null on the left skips the field whatever the right side
        // holds.
        if (nullA && (options & mtcoIgnoreNullKey)) {
            continue;
        }
        if (nullA && nullB) {
            continue;
        }
        // A lone null orders first, and descending does not reverse it here.
        if (nullA || nullB) {
            return nullA ? -1 : 1;
        }
        int result;
        if (column >= 0) {
            const std::size_t row = static_cast<std::size_t>(textColumns_);
            // Sort keys compare byte-wise, and the result is negated for a descending field.
            result = Sign(keys_[a.key * row + static_cast<std::size_t>(column)].compare(
                keys_[b.key * row + static_cast<std::size_t>(column)]));
            if (options & mtcoDescending) {
                result = -result;
            }
        } else {
            bool fullCompare = true;
            result = store_.CompareFieldValues(slotA + 1, slotB + 1, field.DataType(), field.Size(),
                                               fullCompare, options);
        }
        if (result != 0) {
            return result;
        }
    }
    // When every key field is equal, the index's tie-break decides.
    return index_.TieBreak(a.record, b.record);
}

int TVaskIndexSorter::Compare(const Entry& a, const Entry& b) const {
    return prepared_ ? ComparePrepared(a, b)
                     : index_.CompareInIndex(nullptr, a.record, false, true, b.record);
}

void TVaskIndexSorter::QuickSort(int first, int last) {
    auto at = [this](int i) -> Entry& { return entries_[static_cast<std::size_t>(i)]; };
    // The smaller part is sorted by recursion and the larger by the loop, so the stack stays
    // shallow whatever the data; the order of the results is the same.
    while (last - first > 4) {
        const int middle = (first + last) / 2;
        // After these three swaps, first <= middle <= last. The first entry then stops the
        // downward scan without a bounds check.
        if (Compare(at(first), at(middle)) > 0) {
            std::swap(at(first), at(middle));
        }
        if (Compare(at(first), at(last)) > 0) {
            std::swap(at(first), at(last));
        }
        if (Compare(at(middle), at(last)) > 0) {
            std::swap(at(middle), at(last));
        }
        // The median is parked at last-1, where it stops the upward scan.
        std::swap(at(middle), at(last - 1));
        const Entry pivot = at(last - 1);
        int i = first;
        int j = last - 1;
        for (;;) {
            do {
                ++i;
            } while (Compare(at(i), pivot) < 0);
            do {
                --j;
            } while (Compare(at(j), pivot) > 0);
            if (j < i) {
                break;
            }
            std::swap(at(i), at(j));
        }
        // The scans have crossed, so i is the first entry not below the pivot, and the pivot goes
        // there.
        std::swap(at(i), at(last - 1));
        if (j - first < last - (i + 1)) {
            QuickSort(first, j);
            first = i + 1;
        } else {
            QuickSort(i + 1, last);
            last = j;
        }
    }
}

void TVaskIndexSorter::InsertionSort(int first, int last) {
    for (int i = first + 1; i <= last; ++i) {
        const Entry value = entries_[static_cast<std::size_t>(i)];
        int j = i;
        // Only strictly greater entries are shifted right, so equal keys keep their relative
        // order.
        while (j > first && Compare(entries_[static_cast<std::size_t>(j - 1)], value) > 0) {
            entries_[static_cast<std::size_t>(j)] = entries_[static_cast<std::size_t>(j - 1)];
            --j;
        }
        entries_[static_cast<std::size_t>(j)] = value;
    }
}

} // namespace kurofel
