/*
 * Keeps a table's indexes as ordered vectors of record pointers over the table's store;
 * TVaskIndexes owns them all, starting with a hidden row-order index. Each key index sorts its
 * references by its key fields. When its first key is a plain text field, it also keeps parallel
 * arrays of locale sort-key prefixes and equality hashes, so searches can often decide without
 * reading records; after enough searches it builds an open-addressing table over the hash runs.
 * Searches try the hash, then the prefixes, then a binary search, and use a linear scan when the
 * index is small or out of order. TVaskIndexes::ReflectChange carries each insert, edit and delete
 * into every maintained index under the store lock, and marks the others out of order for a later
 * rebuild.
 */
#include "memtable/records/VaskIndex.h"

#include "memtable/dataset/DatabaseError.h"
#include "memtable/dataset/FieldDefs.h"
#include "memtable/dataset/NameText.h"
#include "memtable/records/MemTableMessages.h"
#include "memtable/records/VaskIndexSort.h"
#include "memtable/records/VaskMemTable.h"
#include "platform/CompareText.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <utility>

namespace kurofel {
namespace {

// Indexes with fewer references than this are searched by a linear scan; the binary, prefix and
// hash searches apply only at or above it.
constexpr int kBinarySearchMinimum = 21;

} // namespace

// ================================================================ TVaskIndex

TVaskIndex::TVaskIndex(TVaskMemTable& table, std::string name, std::string fieldText,
                       TIndexOptions options, bool rowOrder, bool hidden)
    : table_(table), name_(std::move(name)), fieldText_(std::move(fieldText)), options_(options),
      rowOrder_(rowOrder), hidden_(hidden) {
    // The row-order index has no key fields. For a key index, the index-wide descending and
    // case-insensitive options are ORed into every field's own options.
    if (!rowOrder_) {
        table_.BuildFieldList(keyFields_, fieldText_);
        for (int i = 0; i < keyFields_.Count(); ++i) {
            TVaskCompareOptions o = keyFields_.Options(i);
            if (options_ & ixDescending) {
                o |= mtcoDescending;
            }
            if (options_ & ixCaseInsensitive) {
                o |= mtcoCaseInsensitive;
            }
            keyFields_.SetOptions(i, o);
        }
    }
    // An index made over an empty store starts in order; otherwise it stays out of order until it
    // is sorted or rebuilt.
    inOrder_ = table_.Common().StoredCount() == 0;
}

// With no filter event, every record is accepted. The event reads the record through the table's
// record override, so the override is set for the call and restored afterwards, including when the
// event throws.
bool TVaskIndex::AcceptsRecord(TVaskRecord* record) {
    if (!table_.OnFilterIndex) {
        return true;
    }
    bool accept = true;
    TVaskRecord* saved = table_.RecordOverride();
    table_.SetRecordOverride(record);
    try {
        table_.OnFilterIndex(table_, *this, accept);
    } catch (...) {
        table_.SetRecordOverride(saved);
        throw;
    }
    table_.SetRecordOverride(saved);
    return accept;
}

// A null list means the index's own key fields. Ties are broken only when asked, and only after
// the key compare gives 0.
int TVaskIndex::CompareInIndex(const TVaskFieldList* list, const TVaskRecord* a, bool partial,
                               bool tieBreak, const TVaskRecord* b) const {
    const TVaskFieldList& fields = list != nullptr ? *list : keyFields_;
    const int result = table_.Common().CompareKeys(fields, 0, partial, false, a, b);
    if (result != 0 || !tieBreak) {
        return result;
    }
    return list != nullptr ? TieBreakOver(*list, a, b) : TieBreak(a, b);
}

// Orders records with equal keys. A record not yet placed (IndexPos below 0) goes before a placed
// one, two unplaced records go by SlotNo, and two placed ones stay equal. The result is negated
// when the first field descends: unplaced slots 3 and 7 give -1 ascending and 1 descending.
int TVaskIndex::TieBreakOver(const TVaskFieldList& fields, const TVaskRecord* a,
                             const TVaskRecord* b) {
    const bool aPlaced = a->IndexPos >= 0;
    const bool bPlaced = b->IndexPos >= 0;
    int result = 0;
    if (!aPlaced && !bPlaced) {
        result = a->SlotNo < b->SlotNo ? -1 : a->SlotNo > b->SlotNo ? 1 : 0;
    } else if (!aPlaced) {
        result = -1;
    } else if (!bPlaced) {
        result = 1;
    }
    if (fields.Count() > 0 && (fields.Options(0) & mtcoDescending)) {
        result = -result;
    }
    return result;
}

// Holds the store lock only for the search itself, reporting progress 0 and 100 outside it.
int TVaskIndex::SearchIndex(const TVaskFieldList* list, const TVaskRecord* key, int& position,
                            bool respectFilter, bool nearest) {
    table_.Progress(0, mtpcSearch);
    int result = 0;
    {
        TVaskStoreLock lock(table_.Common());
        result = SearchLocked(list, key, position, respectFilter, nearest, false);
    }
    table_.Progress(100, mtpcSearch);
    return result;
}

// Exact look-up only: any nonzero result becomes position -1, so the return is either the first
// matching position or -1.
int TVaskIndex::FindKey(const TVaskFieldList& list, const TVaskRecord* key, bool respectFilter) {
    table_.Progress(0, mtpcSearch);
    int position = -1;
    {
        TVaskStoreLock lock(table_.Common());
        if (SearchLocked(&list, key, position, respectFilter, false, true) != 0) {
            position = -1;
        }
    }
    table_.Progress(100, mtpcSearch);
    return position;
}

// Returns 0 with position at the first matching reference. Otherwise it returns the sign of the
// key against the record compared last, and position is the insertion point (up to count), or -1.
int TVaskIndex::SearchLocked(const TVaskFieldList* list, const TVaskRecord* key, int& position,
                             bool respectFilter, bool nearest, bool exactOnly) {
    position = -1;
    int result = 0;
    const int count = Count();
    // Only an in-order key index with at least kBinarySearchMinimum references is treated as
    // sorted; anything else goes to Scan.
    const bool sorted = inOrder_ && !rowOrder_ && count >= kBinarySearchMinimum;
    int hit = -1;
    // The prefix search runs only if the hash search declines. A decisive answer is used when it
    // found a record, or when the caller wants an exact match only. A definite miss for a caller
    // that needs the insertion point goes on to the binary search. Nearest searches skip both,
    // since these searches only find equal keys.
    if (sorted && !nearest &&
        (FindByHash(list, key, respectFilter, hit) ||
         FindByPrefix(list, key, respectFilter, hit)) &&
        (hit >= 0 || exactOnly)) {
        position = hit;
        // Result 1 marks a definite miss with no position.
        result = hit >= 0 ? 0 : 1;
    } else if (sorted) {
        // Different key prefixes decide without reading the records; equality is tested
        // before the order, as it needs no collation and a hit ends the search.
        const TVaskFieldList& fields = list != nullptr ? *list : keyFields_;
        const TVaskCommon& store = table_.Common();
        // A keyPrefix of 0 turns the prefix test off. That happens when the prefixes are invalid,
        // when the list does not lead with the index's first key, or when the key's first text is
        // null.
        const std::uint64_t keyPrefix = prefixesValid_ && PrefixesApply(list) ? PrefixOf(key) : 0;
        const bool descending = fields.Count() > 0 && (fields.Options(0) & mtcoDescending);
        // A compare event answers equality no faster than order.
        const bool equalityFirst = !table_.OnCompareFields;
        int low = 0;
        int high = count - 1;
        int found = -1;
        while (low <= high) {
            const int mid = (low + high) / 2;
            const TVaskRecord* record = refs_[static_cast<std::size_t>(mid)];
            const std::uint64_t prefix =
                keyPrefix != 0 ? prefixes_[static_cast<std::size_t>(mid)] : 0;
            if (prefix != 0 && prefix != keyPrefix) {
                // Different prefixes order the key without reading the record: ascending, a
                // smaller key prefix gives -1 and moves the search left, and descending flips
                // this. A record prefix of 0 (null text) falls to the full compare.
                result = (keyPrefix < prefix) == descending ? 1 : -1;
            } else {
                result = equalityFirst && store.KeysEqual(fields, 0, false, false, key, record)
                             ? 0
                             : CompareInIndex(list, key, false, false, record);
            }
            if (result == 0) {
                found = mid;
                break;
            }
            if (result < 0) {
                high = mid - 1;
            } else {
                low = mid + 1;
            }
        }
        // The binary search may land inside a run of equal keys, so the match is walked back to
        // the first of them: a hit at 12 with equal keys at 10 and 11 ends at 10.
        if (found >= 0) {
            while (found > 0 && store.KeysEqual(fields, 0, false, false, key,
                                                refs_[static_cast<std::size_t>(found - 1)])) {
                --found;
            }
            position = found;
            result = 0;
        } else {
            // With no match, low is the insertion point, from 0 to count, and result keeps the
            // sign of the last compare.
            position = low;
        }
        // When the filter rejects the record at position, later references are tried in order. An
        // exact search stops at the first key past the searched one; a nearest search takes the
        // first accepted record with an equal or greater key. If none qualifies, position is -1.
        if (respectFilter && table_.NeedsRecordTest() && position < count &&
            !table_.AcceptRecord(refs_[static_cast<std::size_t>(position)], false)) {
            const int start = position;
            position = -1;
            for (int p = start + 1; p < count; ++p) {
                TVaskRecord* record = refs_[static_cast<std::size_t>(p)];
                const int c = CompareInIndex(list, key, false, false, record);
                if (!nearest && c < 0) {
                    break;
                }
                if ((c == 0 || (nearest && c < 0)) && table_.AcceptRecord(record, false)) {
                    position = p;
                    result = c;
                    break;
                }
            }
        }
    } else {
        result = Scan(list, key, position, respectFilter, nearest, true);
    }
    return result;
}

// Linear search in index order. A nearest search stops at the first record whose key is greater
// than the searched one, or equal and passing the filter when asked, and returns that compare. An
// exact search needs an equal record that passes the filter, and returns 0.
int TVaskIndex::Scan(const TVaskFieldList* list, const TVaskRecord* key, int& position,
                     bool respectFilter, bool nearest, bool reportProgress) {
    TVaskCommon& store = table_.Common();
    const TVaskFieldList& fields = list != nullptr ? *list : keyFields_;
    const int count = Count();
    position = -1;
    int last = 0;
    for (int i = 0; i < count; ++i) {
        // Progress is reported every 100 references as a percentage: reference 300 of 1200 gives
        // 25.
        if (reportProgress && i % 100 == 0) {
            table_.Progress(static_cast<int>(std::lround(i * 100.0 / count)), mtpcSearch);
        }
        TVaskRecord* record = refs_[static_cast<std::size_t>(i)];
        // When the table asks for it, calculated fields are computed before each compare, so the
        // compare reads fresh values.
        if (table_.RecalcOnIndex()) {
            table_.ComputeCalcFields(record);
        }
        if (nearest) {
            last = store.CompareKeys(fields, 0, false, false, key, record);
            if (last < 0 || (last == 0 && (!respectFilter || table_.AcceptRecord(record, false)))) {
                position = i;
                return last;
            }
        } else if (store.KeysEqual(fields, 0, false, false, key, record) &&
                   (!respectFilter || table_.AcceptRecord(record, false))) {
            position = i;
            return 0;
        }
    }
    // On an exact miss, the result is the key compared with the last reference; with no references
    // it is 0.
    if (!nearest && count > 0) {
        last = store.CompareKeys(fields, 0, false, false, key, refs_.back());
    }
    return last;
}

// True only for a key index whose fields and options match the list one for one, in the same
// order. The same fields with another option, such as descending, do not count.
bool TVaskIndex::OrderedBy(const TVaskFieldList& list) const {
    if (rowOrder_ || keyFields_.Count() != list.Count()) {
        return false;
    }
    for (int i = 0; i < list.Count(); ++i) {
        if (keyFields_.Fields(i) != list.Fields(i) || keyFields_.Options(i) != list.Options(i)) {
            return false;
        }
    }
    return true;
}

// The binary search by SlotNo applies only to an in-order row-order index with at least
// kBinarySearchMinimum references, and relies on its references standing in ascending SlotNo
// order. A miss there, and every other case, falls to the linear scan from the start.
int TVaskIndex::FindBySlot(int slotNo, int& position) const {
    position = -1;
    const int count = Count();
    if (rowOrder_ && inOrder_ && count >= kBinarySearchMinimum) {
        int low = 0;
        int high = count - 1;
        while (low <= high) {
            const int mid = (low + high) / 2;
            const int slot = refs_[static_cast<std::size_t>(mid)]->SlotNo;
            if (slot == slotNo) {
                position = mid;
                return position;
            }
            if (slotNo < slot) {
                high = mid - 1;
            } else {
                low = mid + 1;
            }
        }
    }
    for (int i = 0; i < count; ++i) {
        if (refs_[static_cast<std::size_t>(i)]->SlotNo == slotNo) {
            position = i;
            break;
        }
    }
    return position;
}

// Finds a record by SlotNo, not by key. For a large in-order key index, the key search gives the
// first reference with an equal key, and the slot walk starts there; if that search returns -1,
// the walk starts at 0.
int TVaskIndex::FindRecordPosition(const TVaskRecord* record, int& position, bool respectFilter) {
    position = -1;
    const int count = Count();
    int start = 0;
    if (inOrder_ && count >= kBinarySearchMinimum) {
        if (rowOrder_) {
            return FindBySlot(record->SlotNo, position);
        }
        int found = -1;
        SearchIndex(nullptr, record, found, respectFilter, false);
        start = std::max(found, 0);
        position = -1;
    }
    for (int i = start; i < count; ++i) {
        if (refs_[static_cast<std::size_t>(i)]->SlotNo == record->SlotNo) {
            position = i;
            break;
        }
    }
    return position;
}

// Sorts references first to last, inclusive, under the store lock, and drops the hash slots since
// positions change. Prefixes and hashes are kept only after a sort of the whole index whose first
// key allows them, and only when the sorter supplies the prefixes; a partial sort leaves them
// invalid. A range of zero or one reference still marks the index in order.
void TVaskIndex::SortIndex(int first, int last) {
    if (first < last) {
        TVaskStoreLock lock(table_.Common());
        TVaskIndexSorter sorter(*this, table_.Common());
        sorter.Sort(refs_, first, last);
        ForgetHashSlots();
        prefixesValid_ = first == 0 && last == Count() - 1 && PrefixesApply(nullptr) &&
                         sorter.FirstKeyPrefixes(prefixes_);
        hashes_.clear();
        if (prefixesValid_) {
            hashes_.reserve(refs_.size());
            for (const TVaskRecord* record : refs_) {
                hashes_.push_back(EqualityHashOf(record));
            }
        }
    }
    inOrder_ = true;
}

// Prefixes and hashes stand for the first key field only when the index has key fields and no
// compare event is set. That field must also be a string or fixed char without the partial-key,
// ignore-locale or ignore-null options. A search list must lead with the same field and options; a
// null list means the index's own fields.
bool TVaskIndex::PrefixesApply(const TVaskFieldList* list) const {
    if (rowOrder_ || keyFields_.Count() == 0 || table_.OnCompareFields) {
        return false;
    }
    const TField* field = keyFields_.Fields(0);
    const TVaskCompareOptions options = keyFields_.Options(0);
    if ((field->DataType() != ftString && field->DataType() != ftFixedChar) ||
        (options & (mtcoPartialKey | mtcoIgnoreLocale | mtcoIgnoreNullKey))) {
        return false;
    }
    return list == nullptr ||
           (list->Count() > 0 && list->Fields(0) == field && list->Options(0) == options);
}

// Gives the first key field's text as a view. A missing slot, or one whose first byte is 0, counts
// as no text. Out-of-line values are read into buffer, so the view is good only while buffer
// lives; inline text starts after that first byte. Either way the text ends at the first zero
// byte, bounded by the buffer size or the field Size.
bool TVaskIndex::FirstKeyText(const TVaskRecord* record, std::string_view& text,
                              std::vector<std::uint8_t>& buffer) const {
    const TField& field = *keyFields_.Fields(0);
    const TVaskCommon& store = table_.Common();
    const std::uint8_t* slot = store.FieldSlot(record, field);
    if (slot == nullptr || slot[0] == 0) {
        return false;
    }
    if (store.OutOfLine(field)) {
        store.ReadOutOfLine(record, field, buffer);
        const auto* bytes = reinterpret_cast<const char*>(buffer.data());
        text = std::string_view(bytes, strnlen(bytes, buffer.size()));
    } else {
        const auto* bytes = reinterpret_cast<const char*>(slot + 1);
        text = std::string_view(bytes, strnlen(bytes, static_cast<std::size_t>(field.Size())));
    }
    return true;
}

// Returns 0 for null text and when no locale sort key can be made, which matches the place of
// nulls in prefixes_.
std::uint64_t TVaskIndex::PrefixOf(const TVaskRecord* record) const {
    std::string_view text;
    std::vector<std::uint8_t> outOfLine;
    if (!FirstKeyText(record, text, outOfLine)) {
        return 0;
    }
    // Kept from one call to the next: a search makes one key per look-up.
    thread_local std::string key;
    if (!LocaleSortKey(text, (keyFields_.Options(0) & mtcoCaseInsensitive) != 0, key)) {
        return 0;
    }
    return SortKeyPrefix(key);
}

// Hash of the first key text under the index's case option; 0 for null text.
std::uint32_t TVaskIndex::EqualityHashOf(const TVaskRecord* record) const {
    std::string_view text;
    std::vector<std::uint8_t> outOfLine;
    if (!FirstKeyText(record, text, outOfLine)) {
        return 0;
    }
    return static_cast<std::uint32_t>(
        LocaleEqualityHash(text, (keyFields_.Options(0) & mtcoCaseInsensitive) != 0));
}

// Returns false when it cannot decide, which leaves the search to the binary search. True with
// position -1 is a definite miss; true with a position is the first accepted reference with an
// equal key.
bool TVaskIndex::FindByPrefix(const TVaskFieldList* list, const TVaskRecord* key,
                              bool respectFilter, int& position) {
    // Past this many equal prefixes the binary search over the records is the cheaper walk.
    constexpr std::size_t kPrefixRunLimit = 2048;
    if (!prefixesValid_ || !PrefixesApply(list) || prefixes_.size() != refs_.size()) {
        return false;
    }
    const std::uint64_t keyPrefix = PrefixOf(key);
    if (keyPrefix == 0) {
        return false;
    }
    const std::uint32_t keyHash = EqualityHashOf(key);
    const TVaskFieldList& fields = list != nullptr ? *list : keyFields_;
    // Prefixes follow the order of the index, but the nulls (prefix 0) stand together at one
    // end whichever the direction: the search is over the others.
    auto low = prefixes_.begin();
    auto high = prefixes_.end();
    const auto isNull = [](std::uint64_t prefix) { return prefix == 0; };
    // Nulls at the front are skipped by the first partition point and nulls at the back are
    // trimmed by the second. lower_bound then finds the first prefix not before keyPrefix in the
    // index's direction.
    if (low != high && isNull(*low)) {
        low = std::partition_point(low, high, isNull);
    }
    if (low != high && isNull(*(high - 1))) {
        high = std::partition_point(low, high, [](std::uint64_t prefix) { return prefix != 0; });
    }
    const auto first = (fields.Options(0) & mtcoDescending)
                           ? std::lower_bound(low, high, keyPrefix, std::greater<>())
                           : std::lower_bound(low, high, keyPrefix);
    const TVaskCommon& store = table_.Common();
    const bool test = respectFilter && table_.NeedsRecordTest();
    const auto begin = static_cast<std::size_t>(first - prefixes_.begin());
    // Walks the run of equal prefixes and compares in full only the records whose equality hash
    // matches. A run longer than kPrefixRunLimit makes the call decline instead.
    for (std::size_t p = begin; p < prefixes_.size() && prefixes_[p] == keyPrefix; ++p) {
        if (p - begin >= kPrefixRunLimit) {
            return false;
        }
        if (hashes_[p] != keyHash) {
            continue;
        }
        TVaskRecord* record = refs_[p];
        if (store.KeysEqual(fields, 0, false, false, key, record) &&
            (!test || table_.AcceptRecord(record, false))) {
            position = static_cast<int>(p);
            return true;
        }
    }
    position = -1;
    return true;
}

namespace {

// The 32-bit product wraps, and shifting by 32 - bits keeps its top bits, giving a slot below
// 2^bits.
std::size_t HashSlot(std::uint32_t hash, int shift) {
    return static_cast<std::size_t>((hash * 0x9E3779B1u) >> shift);
}

} // namespace

// Open-addressing table over hashes_, with one entry per run of adjacent equal hashes holding the
// run's first position. The size is a power of two, at least 16 and at least twice the runs, so a
// free slot always ends the probing. For example, 20 runs need 40, giving 64 slots and hashShift_
// 26. A collision moves on to the next slot, wrapping through mask.
void TVaskIndex::BuildHashSlots() {
    std::size_t runs = 0;
    for (std::size_t p = 0; p < hashes_.size(); ++p) {
        runs += p == 0 || hashes_[p] != hashes_[p - 1];
    }
    int bits = 4;
    while ((std::size_t{1} << bits) < 2 * runs) {
        ++bits;
    }
    hashShift_ = 32 - bits;
    const std::size_t mask = (std::size_t{1} << bits) - 1;
    hashSlots_.assign(std::size_t{1} << bits, -1);
    for (std::size_t p = 0; p < hashes_.size(); ++p) {
        if (p != 0 && hashes_[p] == hashes_[p - 1]) {
            continue;
        }
        std::size_t slot = HashSlot(hashes_[p], hashShift_);
        while (hashSlots_[slot] >= 0) {
            slot = (slot + 1) & mask;
        }
        hashSlots_[slot] = static_cast<std::int32_t>(p);
    }
}

// False when it cannot decide; true with -1 for a definite miss; true with the first accepted
// reference with an equal key.
bool TVaskIndex::FindByHash(const TVaskFieldList* list, const TVaskRecord* key, bool respectFilter,
                            int& position) {
    // Past this many equal hashes in one run the other searches are the cheaper walk.
    constexpr std::size_t kRunLimit = 2048;
    if (!prefixesValid_ || hashes_.size() != refs_.size() || !PrefixesApply(list)) {
        return false;
    }
    // The table is built lazily. Until searchesSinceChange_ reaches 8 + Count() / 1024 (12 with
    // 4096 references), the call declines and the other searches serve.
    if (hashSlots_.empty()) {
        if (++searchesSinceChange_ < 8 + Count() / 1024) {
            return false;
        }
        BuildHashSlots();
    }
    const std::uint32_t keyHash = EqualityHashOf(key);
    // Nulls and the texts that share their hash are left to the ordered searches.
    if (keyHash == 0) {
        return false;
    }
    const TVaskFieldList& fields = list != nullptr ? *list : keyFields_;
    const TVaskCommon& store = table_.Common();
    const bool test = respectFilter && table_.NeedsRecordTest();
    const std::size_t mask = hashSlots_.size() - 1;
    // Runs of one hash may be split by other keys of a colliding hash: the answer is the
    // first match over all of them.
    int best = -1;
    // Probing ends at an empty slot. Runs with another hash are passed over, and so are runs
    // starting after a match already found, since they cannot hold an earlier one.
    for (std::size_t slot = HashSlot(keyHash, hashShift_); hashSlots_[slot] >= 0;
         slot = (slot + 1) & mask) {
        const auto start = static_cast<std::size_t>(hashSlots_[slot]);
        if (hashes_[start] != keyHash || (best >= 0 && start > static_cast<std::size_t>(best))) {
            continue;
        }
        for (std::size_t p = start; p < hashes_.size() && hashes_[p] == keyHash; ++p) {
            // A run longer than kRunLimit makes the whole call decline.
            if (p - start >= kRunLimit) {
                return false;
            }
            TVaskRecord* record = refs_[p];
            if (store.KeysEqual(fields, 0, false, false, key, record) &&
                (!test || table_.AcceptRecord(record, false))) {
                best = static_cast<int>(p);
                break;
            }
        }
    }
    position = best;
    return true;
}

// prefixes_ and hashes_ stay parallel to refs_ while they are valid. keyOf supplies the key values
// when they differ from the stored record, as in an edit. Each insert drops the hash slots, since
// positions shift.
void TVaskIndex::InsertAt(int position, TVaskRecord* record, const TVaskRecord* keyOf) {
    ForgetHashSlots();
    if (prefixesValid_) {
        const TVaskRecord* values = keyOf != nullptr ? keyOf : record;
        prefixes_.insert(prefixes_.begin() + position, PrefixOf(values));
        hashes_.insert(hashes_.begin() + position, EqualityHashOf(values));
    }
    refs_.insert(refs_.begin() + position, record);
}

// Removes the matching prefix and hash while they are valid, and drops the hash slots.
void TVaskIndex::EraseAt(int position) {
    ForgetHashSlots();
    if (prefixesValid_) {
        prefixes_.erase(prefixes_.begin() + position);
        hashes_.erase(hashes_.begin() + position);
    }
    refs_.erase(refs_.begin() + position);
}

// Compacts in place, keeping the order of the remaining references together with their prefixes
// and hashes.
void TVaskIndex::EraseRecords(const std::unordered_set<const TVaskRecord*>& gone) {
    ForgetHashSlots();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < refs_.size(); ++i) {
        if (gone.contains(refs_[i])) {
            continue;
        }
        refs_[kept] = refs_[i];
        if (prefixesValid_) {
            prefixes_[kept] = prefixes_[i];
            hashes_[kept] = hashes_[i];
        }
        ++kept;
    }
    refs_.resize(kept);
    if (prefixesValid_) {
        prefixes_.resize(kept);
        hashes_.resize(kept);
    }
}

// Leaves the index empty, out of order and without prefixes until it is loaded again.
void TVaskIndex::ClearReferences() {
    refs_.clear();
    prefixes_.clear();
    hashes_.clear();
    ForgetHashSlots();
    prefixesValid_ = false;
    inOrder_ = false;
}

// Collects the store's records in slot order, skipping empty slots and records the filter event
// rejects. The result is unsorted, and prefixes stay invalid until SortIndex.
void TVaskIndex::LoadReferences() {
    TVaskCommon& store = table_.Common();
    TVaskStoreLock lock(store);
    refs_.clear();
    prefixes_.clear();
    hashes_.clear();
    ForgetHashSlots();
    prefixesValid_ = false;
    refs_.reserve(static_cast<std::size_t>(store.StoredCount()));
    for (int slot = 0; slot < store.StoredCount(); ++slot) {
        TVaskRecord* record = store.Slot(slot);
        if (record != nullptr && AcceptsRecord(record)) {
            refs_.push_back(record);
        }
    }
}

// The row-order index keeps slot order and is never sorted. After a full sort, equal keys stand
// side by side, so comparing neighbours finds any duplicate in a unique index.
void TVaskIndex::SortAndCheck() {
    if (rowOrder_) {
        return;
    }
    table_.Progress(0, mtpcSort);
    SortIndex(0, Count() - 1);
    if (options_ & ixUnique) {
        for (int i = 1; i < Count(); ++i) {
            if (CompareInIndex(nullptr, refs_[static_cast<std::size_t>(i - 1)], false, false,
                               refs_[static_cast<std::size_t>(i)]) == 0) {
                MemTableError(msg::SDuplicateIndexValue);
            }
        }
    }
    table_.Progress(100, mtpcSort);
}

// With the cursor closed, no references are loaded and the index is only marked in order. When
// this is the table's current index, the table's position is clamped afterwards.
void TVaskIndex::RebuildIndex() {
    if (table_.CursorOpen()) {
        LoadReferences();
        inOrder_ = true;
        if (!refs_.empty()) {
            SortAndCheck();
        }
        if (table_.CurrentIndex() == this) {
            table_.ClampPosition();
        }
    } else {
        inOrder_ = true;
    }
}

// ================================================================ TVaskIndexes

TVaskIndexes::TVaskIndexes(TVaskMemTable& table) : table_(table) {
    // The row-order index is made first, hidden and without key fields, and is kept as rowOrder_.
    rowOrder_ = AddIndex(std::make_unique<TVaskIndex>(table, std::string(kRowOrderIndexName),
                                                      std::string(), 0, true, true));
}

TVaskIndex* TVaskIndexes::AddIndex(std::unique_ptr<TVaskIndex> index) {
    indexes_.push_back(std::move(index));
    return indexes_.back().get();
}

// Names compare with SameName and the first match wins.
TVaskIndex* TVaskIndexes::IndexByName(std::string_view name) const {
    for (const auto& index : indexes_) {
        if (SameName(index->Name(), name)) {
            return index.get();
        }
    }
    return nullptr;
}

// Only key indexes match, by their field text as written.
TVaskIndex* TVaskIndexes::IndexByFieldNames(std::string_view fieldText) const {
    for (const auto& index : indexes_) {
        if (!index->RowOrder() && SameName(index->FieldText(), fieldText)) {
            return index.get();
        }
    }
    return nullptr;
}

// An index definition must name fields. The new index starts without references.
TVaskIndex* TVaskIndexes::AddFromIndexDef(const TIndexDef& def) {
    if (def.Fields.empty()) {
        MemTableError(msg::SMissingIndexDefNames);
    }
    return AddIndex(
        std::make_unique<TVaskIndex>(table_, def.Name, def.Fields, def.Options, false, false));
}

// Returns null for a null index, the row-order index or an index not held here. Otherwise
// ownership passes to the caller after the table is told of the removal.
std::unique_ptr<TVaskIndex> TVaskIndexes::RemoveIndex(TVaskIndex* index) {
    if (index == nullptr || index == rowOrder_) {
        return nullptr;
    }
    for (auto it = indexes_.begin(); it != indexes_.end(); ++it) {
        if (it->get() == index) {
            std::unique_ptr<TVaskIndex> removed = std::move(*it);
            indexes_.erase(it);
            table_.IndexRemoved(index);
            return removed;
        }
    }
    return nullptr;
}

// Walks backwards, so a removal does not shift the indexes still to visit. The row-order index is
// emptied but kept.
void TVaskIndexes::DropUserIndexes() {
    for (int i = Count() - 1; i >= 0; --i) {
        TVaskIndex* index = Index(i);
        index->ClearReferences();
        if (index != rowOrder_) {
            RemoveIndex(index);
        }
    }
}

void TVaskIndexes::ClearAll() {
    for (auto& index : indexes_) {
        index->ClearReferences();
    }
}

void TVaskIndexes::RebuildAll() {
    for (auto& index : indexes_) {
        index->RebuildIndex();
    }
}

// Marks every index out of order, so searches scan until the next sort or rebuild.
void TVaskIndexes::MarkAllStale() {
    for (auto& index : indexes_) {
        index->SetInOrder(false);
    }
}

// With no current index, nothing is searched and the result is 0. The binary search needs the
// index to be ordered by exactly this list; otherwise a linear scan runs under the lock, without
// progress.
int TVaskIndexes::SearchRecords(const TVaskFieldList& list, const TVaskRecord* key, int& position,
                                bool respectFilter, bool nearest) {
    TVaskIndex* current = table_.CurrentIndex();
    position = -1;
    if (current == nullptr) {
        return 0;
    }
    if (current->OrderedBy(list)) {
        return current->SearchIndex(&list, key, position, respectFilter, nearest);
    }
    TVaskStoreLock lock(table_.Common());
    return current->Scan(&list, key, position, respectFilter, nearest, false);
}

// Only unique, maintained indexes are checked, and none while indexes are disabled. A found equal
// key is a duplicate unless its reference is except.
void TVaskIndexes::CheckUnique(const TVaskRecord* record, const TVaskRecord* except) {
    if (!table_.EnableIndexes()) {
        return;
    }
    for (auto& index : indexes_) {
        if (!(index->Options() & ixUnique) || (index->Options() & ixNonMaintained)) {
            continue;
        }
        int position = -1;
        const int result = index->SearchIndex(nullptr, record, position, false, false);
        if (result == 0 && position >= 0 && index->Reference(position) != except) {
            MemTableError(msg::SDuplicateIndexValue);
        }
    }
}

// All the work runs under one store lock. Non-maintained indexes, and all indexes while indexing
// is disabled, are only marked out of order; deletes still pass through so the reference is
// removed. An index is marked in order before the change, so its searches below take the sorted
// paths.
void TVaskIndexes::ReflectChange(TVaskChangeKind kind, TVaskRecord* oldRecord, int insertPosition,
                                 TVaskRecord* newRecord) {
    TVaskStoreLock lock(table_.Common());
    for (auto& indexPtr : indexes_) {
        TVaskIndex& index = *indexPtr;
        if (index.Options() & ixNonMaintained) {
            index.SetInOrder(false);
            continue;
        }
        if (!table_.EnableIndexes() && kind != TVaskChangeKind::Delete) {
            index.SetInOrder(false);
            continue;
        }
        index.SetInOrder(true);
        switch (kind) {
        case TVaskChangeKind::Insert:
            Insert(index, newRecord, insertPosition);
            break;
        case TVaskChangeKind::Edit:
            Edit(index, oldRecord, insertPosition, newRecord);
            break;
        case TVaskChangeKind::Delete:
            Remove(index, oldRecord, insertPosition);
            break;
        }
    }
}

void TVaskIndexes::RemoveRecords(const std::unordered_set<const TVaskRecord*>& gone) {
    TVaskStoreLock lock(table_.Common());
    for (auto& index : indexes_) {
        index->EraseRecords(gone);
    }
}

void TVaskIndexes::Insert(TVaskIndex& index, TVaskRecord* record, int insertPosition) {
    if (!index.AcceptsRecord(record)) {
        return;
    }
    const int count = index.Count();
    int position = count;
    if (!index.RowOrder()) {
        // An empty index has nothing to compare with: the record simply goes in.
        if (count > 0) {
            int found = -1;
            index.SearchIndex(nullptr, record, found, false, true);
            if (found >= 0) {
                position = found;
            }
        }
    } else if (&index == table_.CurrentIndex() && insertPosition >= 0) {
        position = std::clamp(insertPosition - 1, 0, count);
    }
    index.InsertAt(position, record);
    // Only the current index reports the position to the table and to the record's IndexPos.
    if (&index == table_.CurrentIndex()) {
        table_.SetLastChangePosition(position);
        record->IndexPos = position;
    }
}

// Row order does not change on edits. Equal keys leave the reference where it is, though the
// current index still records the change position. Otherwise the old reference is found, removed
// and put back at the nearest place for the new values, unless the filter now rejects it. The
// stored pointer stays oldRecord, while the prefix and hash come from newRecord.
void TVaskIndexes::Edit(TVaskIndex& index, TVaskRecord* oldRecord, int position,
                        TVaskRecord* newRecord) {
    if (index.RowOrder()) {
        return;
    }
    const bool current = &index == table_.CurrentIndex();
    if (table_.Common().CompareKeys(index.KeyFields(), 0, false, false, oldRecord, newRecord) ==
        0) {
        if (current) {
            if (position >= 0) {
                table_.SetLastChangePosition(position);
            }
            newRecord->IndexPos = table_.LastChangePosition();
        }
        return;
    }
    int oldPosition = -1;
    // The position from the changing table is used when it holds oldRecord in the current index;
    // otherwise the record is looked up.
    if (current && position >= 0 && position < index.Count() &&
        index.Reference(position) == oldRecord) {
        oldPosition = position;
    } else {
        index.FindRecordPosition(oldRecord, oldPosition, false);
    }
    if (oldPosition >= 0) {
        index.EraseAt(oldPosition);
    }
    if (!index.AcceptsRecord(newRecord)) {
        return;
    }
    int newPosition = index.Count();
    if (index.Count() > 0) {
        int found = -1;
        index.SearchIndex(nullptr, newRecord, found, false, true);
        if (found >= 0) {
            newPosition = found;
        }
    }
    index.InsertAt(newPosition, oldRecord, newRecord);
    if (current) {
        table_.SetLastChangePosition(newPosition);
        oldRecord->IndexPos = newPosition;
    }
}

void TVaskIndexes::Remove(TVaskIndex& index, TVaskRecord* record, int position) {
    if (index.Count() == 0) {
        return;
    }
    int found = -1;
    // The changing table passes the position it deleted at; that is the record's place there.
    if (&index == table_.CurrentIndex() && position >= 0 && position < index.Count() &&
        index.Reference(position) == record) {
        found = position;
    } else if (index.RowOrder()) {
        index.FindBySlot(record->SlotNo, found);
    } else {
        index.FindRecordPosition(record, found, false);
    }
    if (found < 0) {
        return;
    }
    index.EraseAt(found);
    if (&index == table_.CurrentIndex()) {
        table_.SetLastChangePosition(found);
    }
}

} // namespace kurofel
