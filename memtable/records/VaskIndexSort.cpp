/*
 * Sorts a range of an index's references by sorting small entries (a row into a copy of the
 * records, a tie-break number and the first key field's prepared value), then writing the records
 * back in the entries' order. When keys can be prepared, each record's key fields are turned once
 * into ordered 64-bit numbers, texts also into locale sort keys kept in blocks that do not move,
 * so a comparison reads arrays rather than records. Otherwise every comparison goes through the
 * index's CompareInIndex with the tie-break. QuickSort leaves runs of five or fewer, which one
 * InsertionSort over the whole range then puts in order; FirstKeyPrefixes afterwards hands out the
 * first text field's prefixes in sorted order.
 */
#include "memtable/records/VaskIndexSort.h"

#include "memtable/dataset/Field.h"
#include "memtable/records/VaskCommon.h"
#include "memtable/records/VaskIndex.h"
#include "memtable/records/VaskMemTable.h"
#include "platform/CompareText.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

namespace kurofel {
namespace {

// Below this many references prepared keys cost more than they save.
constexpr int kPrepareMinimum = 64;

// Sort keys are kept in blocks of this size, which never move once written.
constexpr std::size_t kKeyBlockSize = std::size_t{1} << 20;

constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;

bool IsTextType(TFieldType type) {
    return type == ftString || type == ftFixedChar;
}

int Sign(int v) {
    return (v > 0) - (v < 0);
}

template <class T> T Read(const std::uint8_t* p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// Flipping the sign bit makes unsigned order follow signed order: -1 becomes 0x7FFFFFFFFFFFFFFF
// and 0 becomes 0x8000000000000000. Narrower integers are widened to int64 first, so their sign
// carries over.
std::uint64_t SignedKey(std::int64_t value) {
    return static_cast<std::uint64_t>(value) ^ kSignBit;
}

// The value as an unsigned number that orders as the store's comparison orders values of the
// type. False for a NaN: that comparison holds it equal to every number, which no key can copy.
bool OrderedValue(const std::uint8_t* value, TFieldType type, std::uint64_t& key) {
    switch (type) {
    case ftSmallint:
        key = SignedKey(Read<std::int16_t>(value));
        return true;
    case ftWord:
        key = Read<std::uint16_t>(value);
        return true;
    case ftInteger:
    case ftAutoInc:
    case ftDate:
    case ftTime:
        key = SignedKey(Read<std::int32_t>(value));
        return true;
    case ftLargeint:
        key = SignedKey(Read<std::int64_t>(value));
        return true;
    case ftBoolean:
        // Any non-zero 16-bit value counts as true, so every true value gets the same key, 1.
        key = Read<std::uint16_t>(value) != 0 ? 1 : 0;
        return true;
    case ftFloat:
    case ftCurrency:
    case ftDateTime: {
        const auto number = Read<double>(value);
        if (std::isnan(number)) {
            return false;
        }
        // Both zeros land here, so they share one key although their bits differ.
        if (number == 0) {
            key = kSignBit; // -0 equals +0
            return true;
        }
        const auto bits = std::bit_cast<std::uint64_t>(number);
        // A positive number gets the sign bit set, placing it above every negative one; a negative
        // one is inverted whole, so a larger magnitude gives a smaller key. 1.0 (0x3FF0...)
        // becomes 0xBFF0..., while -1.0 (0xBFF0...) becomes 0x400F...F, which is below it.
        key = (bits & kSignBit) != 0 ? ~bits : bits | kSignBit;
        return true;
    }
    default:
        key = 0; // the store holds all values of the other types equal
        return true;
    }
}

} // namespace

// The first byte becomes the most significant, and missing bytes count as zero, so "ab" gives a
// smaller number than "abc".
std::uint64_t SortKeyPrefix(std::string_view key) {
    std::uint64_t prefix = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        prefix = prefix << 8 | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
    }
    return prefix;
}

TVaskIndexSorter::TVaskIndexSorter(const TVaskIndex& index, const TVaskCommon& store,
                                   bool prepareKeys)
    : index_(index), store_(store), prepareKeys_(prepareKeys) {}

// Entries are in sorted order after Sort, so the prefixes line up with the sorted references; a
// null first field reports 0, the value PrefixOf uses for none.
bool TVaskIndexSorter::FirstKeyPrefixes(std::vector<std::uint64_t>& prefixes) const {
    if (!prepared_ || !columns_[0].text) {
        return false;
    }
    prefixes.clear();
    prefixes.reserve(entries_.size());
    for (const Entry& entry : entries_) {
        prefixes.push_back(entry.firstNull != 0 ? 0 : entry.first);
    }
    return true;
}

void TVaskIndexSorter::Sort(std::vector<TVaskRecord*>& refs, int first, int last) {
    // Reset first, so a range of one reference or a failed Prepare leaves the sort reported as
    // comparing records.
    prepared_ = false;
    if (first >= last) {
        return;
    }
    const auto count = static_cast<std::size_t>(last - first + 1);
    records_.assign(refs.begin() + first, refs.begin() + last + 1);
    entries_.clear();
    entries_.reserve(count);
    for (std::size_t row = 0; row < count; ++row) {
        const TVaskRecord* record = records_[row];
        // A record with an IndexPos follows every one without; two without go by SlotNo.
        const std::int64_t tie =
            record->IndexPos >= 0 ? std::numeric_limits<std::int64_t>::max() : record->SlotNo;
        // first and firstNull stay 0 unless Prepare fills them; row indexes records_ and the rows
        // of the prepared arrays.
        entries_.push_back({0, tie, static_cast<std::uint32_t>(row), 0});
    }
    // A Prepare that fails partway leaves prepared_ false, so Compare falls back to reading the
    // records and the half-filled arrays are never read.
    prepared_ = prepareKeys_ && count >= static_cast<std::size_t>(kPrepareMinimum) && Prepare();
    QuickSort(0, static_cast<int>(count) - 1);
    InsertionSort(0, static_cast<int>(count) - 1);
    // entries_ now holds rows in sorted order; each row's record is written back into the caller's
    // range.
    for (std::size_t i = 0; i < count; ++i) {
        refs[static_cast<std::size_t>(first) + i] = records_[entries_[i].row];
    }
}

bool TVaskIndexSorter::PrepareColumns() {
    const TVaskFieldList& fields = index_.KeyFields();
    // A compare event can order values in any way, so no prepared key can stand in for it; an
    // empty field list has no first column for firstDescending_.
    if (store_.Owner()->OnCompareFields || fields.Count() == 0) {
        return false;
    }
    columns_.clear();
    for (int f = 0; f < fields.Count(); ++f) {
        const TField& field = *fields.Fields(f);
        const TVaskCompareOptions options = fields.Options(f);
        const bool text = IsTextType(field.DataType());
        // A cut or byte-wise text comparison has no sort key; no other type is kept out of line.
        if (text ? (options & (mtcoPartialKey | mtcoIgnoreLocale)) != 0 : store_.OutOfLine(field)) {
            return false;
        }
        columns_.push_back(
            {text, (options & mtcoDescending) != 0, (options & mtcoIgnoreNullKey) != 0});
    }
    // The tie-break is reversed by the first field's direction only, as TieBreak does.
    firstDescending_ = columns_[0].descending;
    return true;
}

bool TVaskIndexSorter::Prepare() {
    if (!PrepareColumns()) {
        return false;
    }
    // Cells are kept row by row: with three key fields, row 2's second field is cell 2*3+1 = 7.
    const std::size_t cells = records_.size() * columns_.size();
    values_.assign(cells, 0);
    nulls_.assign(cells, 0);
    const bool anyText =
        std::any_of(columns_.begin(), columns_.end(), [](const Column& c) { return c.text; });
    // Key storage is made only when some field is a text; SortKey is called only for text columns.
    keyData_.assign(anyText ? cells : 0, nullptr);
    keyLength_.assign(anyText ? cells : 0, 0);
    keyBlocks_.clear();
    blockFree_ = 0;
    std::string key;
    std::vector<std::uint8_t> outOfLine;
    for (std::uint32_t row = 0; row < records_.size(); ++row) {
        for (int column = 0; column < static_cast<int>(columns_.size()); ++column) {
            if (!PrepareCell(row, column, key, outOfLine)) {
                return false;
            }
        }
    }
    // The first field is copied into each entry, so a comparison decided by it never reads values_
    // or nulls_.
    for (Entry& entry : entries_) {
        const std::size_t cell = entry.row * columns_.size();
        entry.first = values_[cell];
        entry.firstNull = nulls_[cell];
    }
    return true;
}

bool TVaskIndexSorter::PrepareCell(std::uint32_t row, int column, std::string& key,
                                   std::vector<std::uint8_t>& outOfLine) {
    const TField& field = *index_.KeyFields().Fields(column);
    const std::size_t cell = row * columns_.size() + static_cast<std::size_t>(column);
    const TVaskRecord* record = records_[row];
    const std::uint8_t* slot = store_.FieldSlot(record, field);
    // The slot's first byte flags a value, which starts at slot + 1; a null cell keeps value 0 and
    // no sort key.
    if (slot == nullptr || slot[0] == 0) {
        nulls_[cell] = 1;
        return true;
    }
    if (!columns_[static_cast<std::size_t>(column)].text) {
        // A NaN fails the whole Prepare, and the sort then compares records.
        return OrderedValue(slot + 1, field.DataType(), values_[cell]);
    }
    // The comparison reads at most Size bytes, up to the first zero byte.
    const auto size = static_cast<std::size_t>(field.Size());
    std::string_view text;
    if (store_.OutOfLine(field)) {
        if (!store_.ReadOutOfLine(record, field, outOfLine)) {
            return false;
        }
        const auto* bytes = reinterpret_cast<const char*>(outOfLine.data());
        // The value is cut at Size bytes and at its first zero byte: with Size 10, the bytes "abc"
        // then a zero give "abc".
        text = std::string_view(bytes, strnlen(bytes, std::min(outOfLine.size(), size)));
    } else {
        const auto* bytes = reinterpret_cast<const char*>(slot + 1);
        text = std::string_view(bytes, strnlen(bytes, size));
    }
    const TVaskCompareOptions options = index_.KeyFields().Options(column);
    if (!LocaleSortKey(text, (options & mtcoCaseInsensitive) != 0, key)) {
        return false; // the comparison of the records reports the missing collator
    }
    // The pointer stays valid while later keys are stored, because a full block is left in place
    // and a new one started.
    keyData_[cell] = StoreKey(key);
    keyLength_[cell] = static_cast<std::uint32_t>(key.size());
    // CompareCell compares these prefixes first and reads the full sort keys only when they are
    // equal.
    values_[cell] = SortKeyPrefix(key);
    return true;
}

std::string_view TVaskIndexSorter::SortKey(std::uint32_t row, int column) const {
    const std::size_t cell = row * columns_.size() + static_cast<std::size_t>(column);
    return std::string_view(keyData_[cell], keyLength_[cell]);
}

const char* TVaskIndexSorter::StoreKey(std::string_view key) {
    // A key that does not fit in what is left of the block starts a new block and the rest of the
    // old one goes unused; a key longer than kKeyBlockSize gets a block of exactly its own size.
    if (keyBlocks_.empty() || key.size() > blockFree_) {
        blockFree_ = std::max(kKeyBlockSize, key.size());
        keyBlocks_.push_back(std::make_unique_for_overwrite<char[]>(blockFree_));
        blockEnd_ = keyBlocks_.back().get();
    }
    char* stored = blockEnd_;
    std::memcpy(stored, key.data(), key.size());
    blockEnd_ += key.size();
    blockFree_ -= key.size();
    return stored;
}

int TVaskIndexSorter::CompareCell(int column, std::uint64_t valueA, std::uint64_t valueB,
                                  bool nullA, bool nullB, std::uint32_t rowA,
                                  std::uint32_t rowB) const {
    const Column& c = columns_[static_cast<std::size_t>(column)];
    if (nullA || nullB) {
        // A null orders before every value, in either direction.
        if (nullA && (nullB || c.ignoreNull)) {
            return 0;
        }
        // Returning here skips the reversal below, so a null stays first in a descending field
        // too.
        return nullA ? -1 : 1;
    }
    int result;
    // Equal prefixes do not prove equal texts, so texts then compare their whole sort keys; equal
    // numbers are equal values.
    if (valueA != valueB) {
        result = valueA < valueB ? -1 : 1;
    } else if (c.text) {
        result = Sign(SortKey(rowA, column).compare(SortKey(rowB, column)));
    } else {
        return 0;
    }
    return c.descending ? -result : result;
}

int TVaskIndexSorter::ComparePrepared(const Entry& a, const Entry& b) const {
    int result = CompareCell(0, a.first, b.first, a.firstNull != 0, b.firstNull != 0, a.row, b.row);
    const std::size_t count = columns_.size();
    for (std::size_t c = 1; result == 0 && c < count; ++c) {
        const std::size_t cellA = a.row * count + c;
        const std::size_t cellB = b.row * count + c;
        result = CompareCell(static_cast<int>(c), values_[cellA], values_[cellB],
                             nulls_[cellA] != 0, nulls_[cellB] != 0, a.row, b.row);
    }
    if (result != 0) {
        return result;
    }
    // With no IndexPos, slots 3 and 7 order 3 first; a descending first field puts 7 first.
    result = a.tie < b.tie ? -1 : a.tie > b.tie ? 1 : 0;
    return firstDescending_ ? -result : result;
}

int TVaskIndexSorter::Compare(const Entry& a, const Entry& b) const {
    // Both paths give the same order, so whether keys were prepared changes only the cost of the
    // sort.
    return prepared_
               ? ComparePrepared(a, b)
               : index_.CompareInIndex(nullptr, records_[a.row], false, true, records_[b.row]);
}

void TVaskIndexSorter::QuickSort(int first, int last) {
    auto at = [this](int i) -> Entry& { return entries_[static_cast<std::size_t>(i)]; };
    // The smaller part is sorted by recursion and the larger by the loop, so the stack stays
    // shallow whatever the data; the order of the results is the same.
    while (last - first > 4) {
        // After these three swaps first <= middle <= last, so each end already lies on its side of
        // the pivot and the scans start just inside them.
        const int middle = (first + last) / 2;
        if (Compare(at(first), at(middle)) > 0) {
            std::swap(at(first), at(middle));
        }
        if (Compare(at(first), at(last)) > 0) {
            std::swap(at(first), at(last));
        }
        if (Compare(at(middle), at(last)) > 0) {
            std::swap(at(middle), at(last));
        }
        // The median is parked at last - 1 and copied out as the pivot, since the swaps below move
        // entries around.
        std::swap(at(middle), at(last - 1));
        const Entry pivot = at(last - 1);
        int i = first;
        int j = last - 1;
        for (;;) {
            do {
                ++i;
            } while (Compare(at(i), pivot) < 0);
            // The reference at first stops j for any consistent comparison, but a null key
            // that skips its field (mtcoIgnoreNullKey) can order a before b and b before a.
            do {
                --j;
            } while (j > first && Compare(at(j), pivot) > 0);
            if (j < i) {
                break;
            }
            std::swap(at(i), at(j));
        }
        // The pivot goes to i; entries first..j order at or before it and i+1..last at or after
        // it.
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

// After QuickSort every entry lies within its run of at most five, so each shifts only a few
// places. Moving only on a strictly greater comparison keeps equal entries in their order.
void TVaskIndexSorter::InsertionSort(int first, int last) {
    for (int i = first + 1; i <= last; ++i) {
        const Entry value = entries_[static_cast<std::size_t>(i)];
        int j = i;
        while (j > first && Compare(entries_[static_cast<std::size_t>(j - 1)], value) > 0) {
            entries_[static_cast<std::size_t>(j)] = entries_[static_cast<std::size_t>(j - 1)];
            --j;
        }
        entries_[static_cast<std::size_t>(j)] = value;
    }
}

} // namespace kurofel
