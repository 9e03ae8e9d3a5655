/*
 * Keeps the shared record store behind one or more memtables. Records come from a fixed-size pool,
 * each a header followed by a Values area that ComputeLayout lays out as in-line fields (a null
 * byte and the value), calculated fields, one bookmark entry per attachable table, and out-of-line
 * entries pointing to length-prefixed blocks. Stored records sit in slots_ with a slot and serial
 * number. Buffers may share a stored record's blocks through SlotNo, while MoveRecordValues and
 * CloneRecord hand over or duplicate block ownership. Bookmarks combine generation, slot and
 * serial, so EmptyStore and slot reuse invalidate old ones. Changing methods take TVaskStoreLock.
 */
#include "memtable/records/VaskCommon.h"

#include "memtable/dataset/DatabaseError.h"
#include "memtable/records/MemTableMessages.h"
#include "memtable/records/VaskFieldList.h"
#include "memtable/records/VaskIndex.h"
#include "memtable/records/VaskMemTable.h"
#include "platform/CompareText.h"
#include "platform/cp932.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace kurofel {
namespace {

// StoreRecord refuses a record once serialCounter_ reaches one below this, so serial numbers stay
// within a positive int32.
constexpr std::int32_t kSerialLimit = 2147483600;

// A bookmark entry: generation, slot and serial number of the stored record, then the flag.
constexpr int kBookmarkEntrySize = 16;
// The flag byte follows the three 4-byte fields at offsets 0, 4 and 8; the last three bytes of an
// entry are unused.
constexpr int kBookmarkFlagOffset = 12;
// An out-of-line entry: the null byte, then the reference to the value block.
constexpr int kOutOfLineEntrySize = 1 + static_cast<int>(sizeof(std::uint8_t*));
// Texts at least this wide are kept out of line also in the fast layout, in blocks as long as
// the text: such fields (notes, addresses) are mostly far shorter than their width, and kept in
// the record they would make up most of every record's memory.
constexpr int kWideTextSize = 256;

bool IsTextType(TFieldType type) {
    return type == ftString || type == ftFixedChar;
}

// Blob types are accepted through IsBlobType besides the listed ones; CheckFieldDefs raises
// SUnsupportedFieldDef for anything else.
bool IsSupportedType(TFieldType type) {
    switch (type) {
    case ftString:
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftBoolean:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftBytes:
    case ftVarBytes:
    case ftAutoInc:
    case ftFixedChar:
    case ftLargeint:
    case ftADT:
    case ftArray:
        return true;
    default:
        return IsBlobType(type);
    }
}

// The values area packs fields with no padding, so values are copied out with memcpy rather than
// read through a cast pointer.
template <class T> T Read(const std::uint8_t* p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

int Sign(std::int64_t v) {
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

// A byte-wise order of texts, the shorter first when one begins the other. With ignoreCase the
// single-byte letters a to z count as upper case (never the second byte of a character).
int CompareBytes(std::string_view a, std::string_view b, bool ignoreCase) {
    const std::size_t n = std::min(a.size(), b.size());
    bool trail = false;
    for (std::size_t i = 0; i < n; ++i) {
        auto x = static_cast<unsigned char>(a[i]);
        auto y = static_cast<unsigned char>(b[i]);
        if (ignoreCase && !trail) {
            x = x >= 'a' && x <= 'z' ? static_cast<unsigned char>(x - 32) : x;
            y = y >= 'a' && y <= 'z' ? static_cast<unsigned char>(y - 32) : y;
        }
        if (x != y) {
            return x < y ? -1 : 1;
        }
        // The byte after a lead byte of a counts as a trail byte and is not case-folded. The next
        // byte starts fresh, so a trail byte is never taken as a lead.
        trail = !trail && cp932::IsLeadByte(static_cast<unsigned char>(a[i]));
    }
    // When every compared byte is equal, the length decides: "AB" against "ABC" gives -1.
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

} // namespace

// The first pool fits only the header until ComputeLayout replaces it. tables_ starts with one
// empty entry, so the first RegisterTable gets number 0 without growing the list.
TVaskCommon::TVaskCommon(TVaskMemTable* owner)
    : owner_(owner), pool_(std::make_unique<TVaskRecordPool>(kVaskRecordHeaderSize)),
      tables_(1, nullptr) {}

TVaskCommon::~TVaskCommon() {
    for (TVaskRecord* record : slots_) {
        if (record != nullptr) {
            DisposeRecord(record, true, true);
        }
    }
}

// A record returns to the pool it came from, which may be a retired pool after a layout change. A
// retired pool is destroyed once its last record is released.
void TVaskCommon::FreeRecordMemory(TVaskRecord* record) {
    TVaskRecordPool* pool = record->Pool;
    pool->Release(record);
    if (pool != pool_.get() && pool->Live() == 0) {
        std::erase_if(retiredPools_, [pool](const auto& p) { return p.get() == pool; });
    }
}

// ---------------------------------------------------------------- records

TVaskRecord* TVaskCommon::NewRecord() {
    TVaskStoreLock lock(*this);
    // Header and values share one pool block, and Values begins kVaskRecordHeaderSize bytes in.
    // ResetRecord zeroes the values, so every field starts null and every out-of-line entry has no
    // block.
    void* memory = pool_->Allocate();
    auto* record = static_cast<TVaskRecord*>(memory);
    record->Values = static_cast<std::uint8_t*>(memory) + kVaskRecordHeaderSize;
    record->Pool = pool_.get();
    ResetRecord(record);
    return record;
}

// Sets the header to not-stored values and zeroes the whole values area, without freeing any block
// the entries pointed to.
void TVaskCommon::ResetRecord(TVaskRecord* record) {
    record->IndexPos = -1;
    record->SlotNo = -1;
    record->SerialNo = -1;
    record->InStore = 0;
    record->TxLevel = -1;
    record->ChangeStatus = 0;
    record->OlderVersion = nullptr;
    std::memset(record->Values, 0, static_cast<std::size_t>(valuesSize_));
}

// withOutOfLine frees the record's own blocks. withVersions also frees the chain of older versions
// with their blocks, but only while the record is in the store.
void TVaskCommon::DisposeRecord(TVaskRecord* record, bool withOutOfLine, bool withVersions) {
    if (record == nullptr) {
        return;
    }
    TVaskStoreLock lock(*this);
    if (withOutOfLine) {
        DropOutOfLineValues(record);
    }
    if (withVersions && record->InStore != 0) {
        TVaskRecord* older = record->OlderVersion;
        while (older != nullptr) {
            TVaskRecord* next = older->OlderVersion;
            DropOutOfLineValues(older);
            FreeRecordMemory(older);
            older = next;
        }
    }
    FreeRecordMemory(record);
}

std::uint8_t* TVaskCommon::BlockOf(const TVaskRecord* record, const FieldLayout& layout) const {
    // The block pointer follows the entry's null byte and is read unaligned.
    return Read<std::uint8_t*>(record->Values + outOfLineStart_ + layout.oolEntry + 1);
}

void TVaskCommon::SetBlockOf(TVaskRecord* record, const FieldLayout& layout,
                             std::uint8_t* block) const {
    std::memcpy(record->Values + outOfLineStart_ + layout.oolEntry + 1, &block, sizeof block);
}

std::uint8_t* TVaskCommon::NewBlock(const void* bytes, std::uint32_t length) {
    // A block is a 4-byte length followed by the bytes, so a 3-byte value takes a 7-byte block. It
    // is made with new[] to match the delete[] in FreeBlock.
    auto* block = new std::uint8_t[4 + static_cast<std::size_t>(length)];
    std::memcpy(block, &length, 4);
    if (length > 0) {
        std::memcpy(block + 4, bytes, length);
    }
    return block;
}

std::uint8_t* TVaskCommon::NewBulkBlock(const void* bytes, std::uint32_t length) {
    TVaskStoreLock lock(*this);
    // Same layout as NewBlock but taken from textArena_; FreeBlock tells the two kinds apart by
    // asking the arena first.
    std::uint8_t* block = textArena_.Allocate(4 + static_cast<std::size_t>(length));
    std::memcpy(block, &length, 4);
    if (length > 0) {
        std::memcpy(block + 4, bytes, length);
    }
    return block;
}

void TVaskCommon::FreeBlock(std::uint8_t* block) {
    if (block == nullptr) {
        return;
    }
    TVaskStoreLock lock(*this);
    // Release reports whether the arena owned the block; blocks it does not know came from
    // NewBlock.
    if (!textArena_.Release(block)) {
        delete[] block;
    }
}

void TVaskCommon::DropOutOfLineValues(TVaskRecord* record) {
    for (const FieldLayout& layout : layout_) {
        if (!layout.outOfLine) {
            continue;
        }
        FreeBlock(BlockOf(record, layout));
        // The whole entry is zeroed, flag and pointer, which leaves the field null.
        std::memset(record->Values + outOfLineStart_ + layout.oolEntry, 0,
                    static_cast<std::size_t>(kOutOfLineEntrySize));
    }
}

// Copies the header and everything before outOfLineStart_: in-line fields, calculated fields and
// bookmarks. For out-of-line fields only the null byte is copied, so the target keeps its own
// block pointers and no block gets two owners.
void TVaskCommon::CopyRecordValues(const TVaskRecord* source, TVaskRecord* target) {
    if (target->InStore != 0) {
        // Keeps deletedRecords_ right when a stored record changes deleted state: a deleted source
        // over a live target adds 1, and the reverse subtracts 1.
        deletedRecords_ +=
            (source->ChangeStatus == kDeletedStatus) - (target->ChangeStatus == kDeletedStatus);
    }
    target->IndexPos = source->IndexPos;
    target->SlotNo = source->SlotNo;
    target->SerialNo = source->SerialNo;
    target->TxLevel = source->TxLevel;
    target->ChangeStatus = source->ChangeStatus;
    target->OlderVersion = source->OlderVersion;
    std::memcpy(target->Values, source->Values, static_cast<std::size_t>(outOfLineStart_));
    for (const FieldLayout& layout : layout_) {
        if (layout.outOfLine) {
            const int entry = outOfLineStart_ + layout.oolEntry;
            target->Values[entry] = source->Values[entry];
        }
    }
}

// Without withOutOfLine, the clone gets the null bytes but no blocks and reads through SlotNo from
// the stored record. With it, each non-null value is copied into a fresh block that the clone
// owns.
TVaskRecord* TVaskCommon::CloneRecord(const TVaskRecord* source, bool withOutOfLine) {
    TVaskRecord* clone = NewRecord();
    CopyRecordValues(source, clone);
    if (withOutOfLine) {
        for (const FieldLayout& layout : layout_) {
            if (!layout.outOfLine || source->Values[outOfLineStart_ + layout.oolEntry] == 0) {
                continue;
            }
            // A buffer without a block of its own reads the stored record's.
            const std::uint8_t* block = BlockOf(source, layout);
            if (block == nullptr && source->InStore == 0) {
                if (const TVaskRecord* stored = Slot(source->SlotNo)) {
                    block = BlockOf(stored, layout);
                }
            }
            if (block != nullptr) {
                // The copy uses the length prefix of the source block, so the clone's block has
                // the same size.
                SetBlockOf(clone, layout, NewBlock(block + 4, Read<std::uint32_t>(block)));
            }
        }
    }
    return clone;
}

// Hands blocks over instead of copying them. A source block replaces the target's and leaves the
// source without one. A null source value frees the target's block. A non-null value with no block
// of its own, one shared with the stored record, leaves the target's block as it is.
void TVaskCommon::MoveRecordValues(TVaskRecord* source, TVaskRecord* target) {
    if (target->InStore != 0) {
        // changeCount_ moves only when the target is in the store.
        ++changeCount_;
    }
    for (const FieldLayout& layout : layout_) {
        if (!layout.outOfLine) {
            continue;
        }
        std::uint8_t* block = BlockOf(source, layout);
        if (block != nullptr) {
            FreeBlock(BlockOf(target, layout));
            SetBlockOf(target, layout, block);
            SetBlockOf(source, layout, nullptr);
        } else if (source->Values[outOfLineStart_ + layout.oolEntry] == 0) {
            FreeBlock(BlockOf(target, layout));
            SetBlockOf(target, layout, nullptr);
        }
    }
    CopyRecordValues(source, target);
}

void TVaskCommon::StoreRecord(TVaskRecord* record) {
    TVaskStoreLock lock(*this);
    // Checked before anything changes, so that a refused record is not half stored.
    if (serialCounter_ >= kSerialLimit - 1) {
        MemTableError(msg::SBookmarkCounterRange);
    }
    // A freed slot is reused, the last freed first; otherwise the next slot number is appended.
    if (!freeSlots_.empty()) {
        const std::int32_t slot = freeSlots_.back();
        freeSlots_.pop_back();
        record->SlotNo = slot;
        slots_[static_cast<std::size_t>(slot)] = record;
    } else {
        record->SlotNo = nextSlot_++;
        slots_.push_back(record);
    }
    // Serial numbers keep rising across slot reuse, so a bookmark to a record that left a slot
    // does not match the slot's next record.
    record->SerialNo = serialCounter_++;
    record->InStore = 1;
    ++changeCount_;
    if (record->ChangeStatus == kDeletedStatus) {
        ++deletedRecords_;
    }
}

void TVaskCommon::UnstoreRecord(TVaskRecord* record) {
    TVaskStoreLock lock(*this);
    const std::int32_t slot = record->SlotNo;
    // The slot is freed only when it still holds this very record; the record is disposed either
    // way.
    if (slot >= 0 && slot < StoredCount() && slots_[static_cast<std::size_t>(slot)] == record) {
        freeSlots_.push_back(slot);
        slots_[static_cast<std::size_t>(slot)] = nullptr;
        ++changeCount_;
        if (record->ChangeStatus == kDeletedStatus) {
            --deletedRecords_;
        }
    }
    DisposeRecord(record, true, true);
}

// Raising generation_ invalidates every earlier bookmark, since BookmarkRecord compares
// generations. Slot and serial numbering restart at 0. Only the current pool is recycled.
void TVaskCommon::EmptyStore() {
    TVaskStoreLock lock(*this);
    for (TVaskRecord* record : slots_) {
        if (record != nullptr) {
            DisposeRecord(record, true, true);
        }
    }
    slots_.clear();
    slots_.shrink_to_fit();
    freeSlots_.clear();
    nextSlot_ = 0;
    serialCounter_ = 0;
    deletedRecords_ = 0;
    ++generation_;
    ++changeCount_;
    pool_->Recycle();
}

// ---------------------------------------------------------------- field values

int TVaskCommon::FieldStoreSize(TFieldType type, int size) {
    switch (type) {
    case ftString:
    case ftFixedChar:
        return size + 1;
    case ftSmallint:
    case ftWord:
    case ftBoolean:
        return 2;
    case ftInteger:
    case ftAutoInc:
        return 4;
    case ftLargeint:
    case ftFloat:
    case ftCurrency:
    case ftDate:
    case ftTime:
    case ftDateTime:
        return 8;
    case ftBCD:
        return 34;
    case ftBytes:
        return size;
    case ftVarBytes:
        return size + 2;
    default:
        return 0;
    }
}

const TVaskCommon::FieldLayout* TVaskCommon::LayoutOf(const TField& field) const {
    // Only data fields have a layout, found by FieldNo counted from 1; any other field, or a
    // number out of range, gives null.
    const int no = field.FieldNo();
    if (field.FieldKind() != fkData || no < 1 || no > static_cast<int>(layout_.size())) {
        return nullptr;
    }
    return &layout_[static_cast<std::size_t>(no - 1)];
}

bool TVaskCommon::OutOfLine(const TField& field) const {
    const FieldLayout* layout = LayoutOf(field);
    return layout != nullptr && layout->outOfLine;
}

bool TVaskCommon::Compressed(const TField& field) const {
    const FieldLayout* layout = LayoutOf(field);
    return layout != nullptr && layout->compressed;
}

// Points at the field's null byte, so slot[0] is the null flag in every layout. In line, the value
// follows it. Out of line, the block pointer follows it. Calculated fields sit at calcStart_ plus
// their Offset.
std::uint8_t* TVaskCommon::FieldSlot(const TVaskRecord* record, const TField& field) const {
    if (record == nullptr || record->Values == nullptr) {
        return nullptr;
    }
    if (field.Calculated()) {
        // A calculated field that would reach into the bookmark entries gives null instead of a
        // pointer outside its area.
        if (calcStart_ + field.Offset() + 1 + field.DataSize() > bookmarkStart_) {
            return nullptr;
        }
        return record->Values + calcStart_ + field.Offset();
    }
    const FieldLayout* layout = LayoutOf(field);
    if (layout == nullptr) {
        return nullptr;
    }
    return record->Values +
           (layout->outOfLine ? outOfLineStart_ + layout->oolEntry : layout->offset);
}

// False means the field is null or is not out of line. True with an empty value means a set entry
// whose block is missing both here and in the stored record.
bool TVaskCommon::ReadOutOfLine(const TVaskRecord* record, const TField& field,
                                std::vector<std::uint8_t>& value) const {
    const FieldLayout* layout = LayoutOf(field);
    if (layout == nullptr || !layout->outOfLine ||
        record->Values[outOfLineStart_ + layout->oolEntry] == 0) {
        return false;
    }
    // A buffer with no block of its own and no slot has nowhere to read from.
    if (BlockOf(record, *layout) == nullptr && record->SlotNo < 0) {
        MemTableError(msg::SInvalidRecord);
    }
    const std::uint8_t* block = SharedBlockOf(record, *layout);
    value.clear();
    if (block == nullptr) {
        return true;
    }
    const auto length = Read<std::uint32_t>(block);
    value.assign(block + 4, block + 4 + length);
    // Without OnDecompressField, compressed bytes come back as stored.
    if (layout->compressed && owner_->OnDecompressField) {
        int size = static_cast<int>(value.size());
        std::vector<std::uint8_t> result;
        owner_->OnDecompressField(*owner_, const_cast<TField&>(field), value.data(), size, result);
        value = std::move(result);
    }
    return true;
}

bool TVaskCommon::ReadOutOfLineInto(const TVaskRecord* record, const TField& field,
                                    std::uint8_t* buffer, std::size_t size) const {
    const FieldLayout* layout = LayoutOf(field);
    if (layout == nullptr || !layout->outOfLine ||
        record->Values[outOfLineStart_ + layout->oolEntry] == 0) {
        return false;
    }
    // The compressed path gets plain bytes through ReadOutOfLine. Both paths cut the value to size
    // and zero the rest, so a 4-byte text block read into a 21-byte buffer leaves 17 zero bytes.
    if (layout->compressed) {
        std::vector<std::uint8_t> value;
        ReadOutOfLine(record, field, value);
        const std::size_t n = std::min(value.size(), size);
        std::memcpy(buffer, value.data(), n);
        std::memset(buffer + n, 0, size - n);
        return true;
    }
    if (BlockOf(record, *layout) == nullptr && record->SlotNo < 0) {
        MemTableError(msg::SInvalidRecord);
    }
    std::size_t n = 0;
    if (const std::uint8_t* block = SharedBlockOf(record, *layout)) {
        n = std::min<std::size_t>(Read<std::uint32_t>(block), size);
        std::memcpy(buffer, block + 4, n);
    }
    std::memset(buffer + n, 0, size - n);
    return true;
}

// The record's own block comes first. Otherwise it is the block of the stored record at its
// SlotNo, unless that stored record is the record itself.
const std::uint8_t* TVaskCommon::SharedBlockOf(const TVaskRecord* record,
                                               const FieldLayout& layout) const {
    if (const std::uint8_t* own = BlockOf(record, layout)) {
        return own;
    }
    const TVaskRecord* stored = Slot(record->SlotNo);
    return stored != nullptr && stored != record ? BlockOf(stored, layout) : nullptr;
}

// False for no record, no out-of-line layout or a null value. True with empty bytes when the entry
// is set but no block is found.
bool TVaskCommon::ReadBlob(const TVaskRecord* record, const TField& field,
                           std::string& bytes) const {
    bytes.clear();
    const FieldLayout* layout = LayoutOf(field);
    if (record == nullptr || layout == nullptr || !layout->outOfLine ||
        record->Values[outOfLineStart_ + layout->oolEntry] == 0) {
        return false;
    }
    if (const std::uint8_t* block = SharedBlockOf(record, *layout)) {
        bytes.assign(reinterpret_cast<const char*>(block) + 4, Read<std::uint32_t>(block));
    }
    return true;
}

void TVaskCommon::WriteBlob(TVaskRecord* record, const TField& field, std::string_view bytes) {
    const FieldLayout* layout = LayoutOf(field);
    if (record == nullptr || layout == nullptr || !layout->outOfLine) {
        return;
    }
    // The block keeps its length in 4 bytes, so longer values are refused.
    if (bytes.size() > UINT32_MAX) {
        MemTableError(msg::SInvalidArgument);
    }
    if (record->InStore != 0) {
        ++changeCount_;
    }
    // The new block is made before the old one is freed. Empty bytes store no block and clear the
    // flag, which makes the field null.
    std::uint8_t* block =
        bytes.empty() ? nullptr : NewBlock(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    FreeBlock(BlockOf(record, *layout));
    SetBlockOf(record, *layout, block);
    record->Values[outOfLineStart_ + layout->oolEntry] = block != nullptr ? 1 : 0;
}

// A null value makes the field null; any other value is read as storeSize bytes in the field's
// in-line format.
void TVaskCommon::WriteOutOfLine(TVaskRecord* record, const TField& field, const void* value) {
    const FieldLayout* layout = LayoutOf(field);
    if (layout == nullptr || !layout->outOfLine) {
        return;
    }
    if (record->InStore != 0) {
        ++changeCount_;
    }
    FreeBlock(BlockOf(record, *layout));
    SetBlockOf(record, *layout, nullptr);
    record->Values[outOfLineStart_ + layout->oolEntry] = value != nullptr ? 1 : 0;
    if (value == nullptr) {
        return;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(value);
    std::size_t length = static_cast<std::size_t>(layout->storeSize);
    if (IsTextType(layout->type)) {
        // Readers pad a text block to the field's width.
        length = strnlen(reinterpret_cast<const char*>(bytes), length - 1) + 1;
    }
    // The compress handler gets the full storeSize bytes, not the trimmed text length. Without a
    // handler, a compressed field is stored plain.
    if (layout->compressed) {
        if (owner_->OnCompressField) {
            int size = layout->storeSize;
            std::vector<std::uint8_t> result;
            owner_->OnCompressField(*owner_, const_cast<TField&>(field), bytes, size, result);
            SetBlockOf(record, *layout,
                       NewBlock(result.data(), static_cast<std::uint32_t>(result.size())));
            return;
        }
    }
    SetBlockOf(record, *layout, NewBlock(bytes, static_cast<std::uint32_t>(length)));
}

// ---------------------------------------------------------------- comparison

int TVaskCommon::CompareText(const void* key, const void* other, int size, bool& fullCompare,
                             TVaskCompareOptions options, bool equalityOnly) const {
    const auto* k = static_cast<const char*>(key);
    const auto* o = static_cast<const char*>(other);
    // Each text ends at its terminator or after size bytes, whichever comes first.
    std::string_view keyText(k, strnlen(k, static_cast<std::size_t>(size)));
    std::string_view otherText(o, strnlen(o, static_cast<std::size_t>(size)));
    // A partial key compares only as many bytes of the other text as the key has. Key "AB" against
    // "ABC" compares equal with fullCompare false, which stops CompareRecords at this field.
    if (options & mtcoPartialKey) {
        fullCompare = otherText.size() <= keyText.size();
        if (!fullCompare) {
            otherText = otherText.substr(0, keyText.size());
        }
    }
    const bool ignoreCase = (options & mtcoCaseInsensitive) != 0;
    // mtcoIgnoreLocale selects the byte order above; otherwise locale rules apply, and a failed
    // locale comparison raises SInvalidLocale.
    if (options & mtcoIgnoreLocale) {
        return CompareBytes(keyText, otherText, ignoreCase);
    }
    // An equality test answers only 0 or 1, never an order.
    if (equalityOnly) {
        return LocaleEqual(keyText, otherText, ignoreCase) ? 0 : 1;
    }
    int order = 0;
    if (!LocaleCompare(keyText, otherText, ignoreCase, order)) {
        MemTableError(FormatMessage(msg::SInvalidLocale, LocaleID()));
    }
    return order;
}

int TVaskCommon::CompareFieldValues(const void* key, const void* other, TFieldType type, int size,
                                    bool& fullCompare, TVaskCompareOptions options) const {
    return CompareValues(key, other, type, size, fullCompare, options, false);
}

int TVaskCommon::CompareValues(const void* key, const void* other, TFieldType type, int size,
                               bool& fullCompare, TVaskCompareOptions options,
                               bool equalityOnly) const {
    // A handler in OnCompareFields replaces the built-in comparison, and its result is returned as
    // is, without the descending flip.
    if (owner_->OnCompareFields) {
        int result = 0;
        owner_->OnCompareFields(*owner_, key, other, type, options, fullCompare, result);
        return result;
    }
    const auto* a = static_cast<const std::uint8_t*>(key);
    const auto* b = static_cast<const std::uint8_t*>(other);
    int result = 0;
    switch (type) {
    case ftString:
    case ftFixedChar:
        result = CompareText(key, other, size, fullCompare, options, equalityOnly);
        break;
    case ftSmallint:
        // Both 16-bit values widen to int before subtracting, so the difference cannot overflow.
        result = Sign(Read<std::int16_t>(a) - Read<std::int16_t>(b));
        break;
    case ftWord:
        result = Sign(Read<std::uint16_t>(a) - Read<std::uint16_t>(b));
        break;
    case ftInteger:
    case ftAutoInc:
        // 32-bit differences are taken in 64 bits, because INT32_MAX minus -1 would overflow an
        // int.
        result = Sign(std::int64_t{Read<std::int32_t>(a)} - Read<std::int32_t>(b));
        break;
    case ftLargeint: {
        const auto x = Read<std::int64_t>(a);
        const auto y = Read<std::int64_t>(b);
        result = x < y ? -1 : x > y ? 1 : 0;
        break;
    }
    case ftBoolean:
        // Any non-zero value counts as true, so 1 and 2 compare equal.
        result = Sign(int{Read<std::uint16_t>(a) != 0} - int{Read<std::uint16_t>(b) != 0});
        break;
    case ftFloat:
    case ftCurrency:
    case ftDateTime: {
        const auto x = Read<double>(a);
        const auto y = Read<double>(b);
        result = x < y ? -1 : x > y ? 1 : 0;
        break;
    }
    case ftDate:
    case ftTime:
        result = Sign(std::int64_t{Read<std::int32_t>(a)} - Read<std::int32_t>(b));
        break;
    // Types not listed, such as BCD or Bytes, compare as equal here.
    default:
        result = 0;
        break;
    }
    return (options & mtcoDescending) ? -result : result;
}

int TVaskCommon::CompareKeys(const TVaskFieldList& list, int maxFields, bool partial,
                             bool ignoreNull, const TVaskRecord* a, const TVaskRecord* b) const {
    return CompareRecords(list, maxFields, partial, ignoreNull, a, b, false);
}

bool TVaskCommon::KeysEqual(const TVaskFieldList& list, int maxFields, bool partial,
                            bool ignoreNull, const TVaskRecord* a, const TVaskRecord* b) const {
    return CompareRecords(list, maxFields, partial, ignoreNull, a, b, true) == 0;
}

int TVaskCommon::CompareRecords(const TVaskFieldList& list, int maxFields, bool partial,
                                bool ignoreNull, const TVaskRecord* a, const TVaskRecord* b,
                                bool equalityOnly) const {
    if (a == nullptr || b == nullptr) {
        return 0;
    }
    // maxFields of zero or less, or at least the list's count, means every field in the list.
    const int count = maxFields > 0 && maxFields < list.Count() ? maxFields : list.Count();
    std::vector<std::uint8_t> valueA, valueB;
    for (int i = 0; i < count; ++i) {
        const TField& field = *list.Fields(i);
        TVaskCompareOptions options = list.Options(i);
        if (partial) {
            options |= mtcoPartialKey;
        }
        // Skipping nulls looks at a only. Otherwise a null value sorts before any value, and two
        // nulls count as equal and move on to the next field.
        const bool ignoreNulls = (options & mtcoIgnoreNullKey) != 0 || ignoreNull;
        const std::uint8_t* slotA = FieldSlot(a, field);
        const std::uint8_t* slotB = FieldSlot(b, field);
        const bool nullA = slotA == nullptr || slotA[0] == 0;
        const bool nullB = slotB == nullptr || slotB[0] == 0;
        if (nullA && ignoreNulls) {
            continue;
        }
        if (nullA && nullB) {
            continue;
        }
        if (nullA) {
            return -1;
        }
        if (nullB) {
            return 1;
        }
        bool fullCompare = true;
        int result;
        // Out-of-line values are read into buffers zero-padded to the store size plus one. Texts
        // then always end in a terminator, and fixed-size types have their full width even when
        // the block is shorter.
        if (OutOfLine(field)) {
            const int storeSize = FieldStoreSize(field.DataType(), field.Size());
            ReadOutOfLine(a, field, valueA);
            ReadOutOfLine(b, field, valueB);
            valueA.resize(static_cast<std::size_t>(storeSize) + 1, 0);
            valueB.resize(static_cast<std::size_t>(storeSize) + 1, 0);
            result = CompareValues(valueA.data(), valueB.data(), field.DataType(), field.Size(),
                                   fullCompare, options, equalityOnly);
        } else {
            result = CompareValues(slotA + 1, slotB + 1, field.DataType(), field.Size(),
                                   fullCompare, options, equalityOnly);
        }
        if (result != 0) {
            return result;
        }
        // A partial match on a field ends the comparison as equal; later fields are not looked at.
        if (!fullCompare) {
            return 0;
        }
    }
    return 0;
}

// ---------------------------------------------------------------- layout

void TVaskCommon::CheckFieldDefs() const {
    const TFieldDefs& defs = owner_->FieldDefs();
    if (defs.Count() == 0) {
        MemTableError(msg::SNoFields);
    }
    for (int i = 0; i < defs.Count(); ++i) {
        const TFieldDef& def = defs[i];
        if (!IsSupportedType(def.DataType)) {
            const TField* field = owner_->FindField(def.Name);
            // The message names the field's display name when a field object exists, and otherwise
            // the definition's name.
            const std::string display = field != nullptr ? field->DisplayName() : def.Name;
            MemTableError(FormatMessage(msg::SUnsupportedFieldDef, def.Name.c_str(),
                                        display.c_str(), static_cast<int>(def.DataType)));
        }
    }
}

// Builds layout_ and the region offsets from the field definitions; the members are assigned only
// after every check has passed.
void TVaskCommon::ComputeLayout() {
    TVaskStoreLock lock(*this);
    CheckFieldDefs();
    const TFieldDefs& defs = owner_->FieldDefs();
    std::vector<FieldLayout> layout(static_cast<std::size_t>(defs.Count()));
    std::int64_t end = 0;
    int outOfLineCount = 0;
    for (int i = 0; i < defs.Count(); ++i) {
        const TFieldDef& def = defs[i];
        CheckFieldSize(def.Name, def.DataType, def.Size);
        FieldLayout& f = layout[static_cast<std::size_t>(i)];
        f.type = def.DataType;
        f.storeSize = FieldStoreSize(def.DataType, def.Size);
        // Outside the fast setting, texts, Bytes and VarBytes of size 13 or more go out of line.
        // In the fast setting, only texts of at least kWideTextSize do, and uncompressed. Blobs
        // always go out of line, compressed only in the small setting.
        const bool longValue =
            (IsTextType(def.DataType) || def.DataType == ftBytes || def.DataType == ftVarBytes) &&
            def.Size >= 13 && performance_ != TVaskPerformance::mtpfFast;
        if (performance_ == TVaskPerformance::mtpfFast && IsTextType(def.DataType) &&
            def.Size >= kWideTextSize) {
            f.outOfLine = true;
        } else if (IsBlobType(def.DataType) || longValue) {
            f.outOfLine = true;
            f.compressed = performance_ == TVaskPerformance::mtpfSmall;
            TField* field = owner_->FindField(def.Name);
            // OnSetupField may change both flags of a non-blob field. Compression is kept only
            // when the field stays out of line.
            if (!IsBlobType(def.DataType) && owner_->OnSetupField && field != nullptr) {
                std::uint8_t flags =
                    static_cast<std::uint8_t>((f.outOfLine ? kVaskFieldOutOfLine : 0) |
                                              (f.compressed ? kVaskFieldCompressed : 0));
                owner_->OnSetupField(*owner_, *field, flags);
                f.outOfLine = (flags & kVaskFieldOutOfLine) != 0;
                f.compressed = f.outOfLine && (flags & kVaskFieldCompressed) != 0;
            }
        }
        // In-line fields take the null byte plus storeSize, in definition order, and out-of-line
        // fields take successive entries. For an Integer then a String of size 20 outside the fast
        // setting, the Integer gets offset 0 and end becomes 5, and the String gets entry 0.
        if (!f.outOfLine) {
            f.offset = static_cast<int>(end);
            end += 1 + f.storeSize;
        } else {
            f.oolEntry = outOfLineCount++ * kOutOfLineEntrySize;
        }
    }
    // Calculated fields follow the in-line fields, then one bookmark entry per attachable table,
    // then the out-of-line entries. Continuing the example with no calculated fields,
    // AttachMaxCount 1 and 8-byte pointers: calcStart 5, bookmarkStart 5, outOfLineStart 21 and
    // valuesSize 30.
    const std::int64_t calcStart = end;
    const std::int64_t bookmarkStart = calcStart + owner_->CalcFieldsSize();
    const std::int64_t outOfLineStart =
        bookmarkStart + std::int64_t{kBookmarkEntrySize} * AttachMaxCount();
    const std::int64_t valuesSize =
        outOfLineStart + std::int64_t{kOutOfLineEntrySize} * outOfLineCount;
    const std::int64_t recordSize = valuesSize + static_cast<std::int64_t>(kVaskRecordHeaderSize);
    // Sizes are summed in 64 bits and checked before they are narrowed to int.
    if (recordSize > INT_MAX / 2) {
        MemTableError(msg::SInvalidArgument);
    }
    // A pool is kept when its block fits the record with at most 15 spare bytes. Otherwise a new
    // pool is made, and the old one moves to retiredPools_ while records still live in it, so
    // FreeRecordMemory can release them later.
    if (pool_->BlockSize() < static_cast<std::size_t>(recordSize) ||
        pool_->BlockSize() > static_cast<std::size_t>(recordSize) + 15) {
        if (pool_->Live() > 0) {
            retiredPools_.push_back(std::move(pool_));
        }
        pool_ = std::make_unique<TVaskRecordPool>(static_cast<std::size_t>(recordSize));
    }
    layout_ = std::move(layout);
    calcStart_ = static_cast<int>(calcStart);
    bookmarkStart_ = static_cast<int>(bookmarkStart);
    outOfLineStart_ = static_cast<int>(outOfLineStart);
    valuesSize_ = static_cast<int>(valuesSize);
    recordSize_ = static_cast<int>(recordSize);
}

// ---------------------------------------------------------------- bookmarks

void TVaskCommon::GetBookmark(const TVaskRecord* buffer, int tableNo, TBookmark& bookmark) const {
    // tableNo selects one of the 16-byte entries in the record's bookmark area.
    const std::uint8_t* entry = buffer->Values + bookmarkStart_ + tableNo * kBookmarkEntrySize;
    bookmark.Generation = Read<std::uint32_t>(entry);
    bookmark.Slot = Read<std::int32_t>(entry + 4);
    bookmark.Serial = Read<std::int32_t>(entry + 8);
}

void TVaskCommon::SetBookmark(TVaskRecord* buffer, int tableNo, const TBookmark& bookmark) {
    std::uint8_t* entry = buffer->Values + bookmarkStart_ + tableNo * kBookmarkEntrySize;
    std::memcpy(entry, &bookmark.Generation, 4);
    std::memcpy(entry + 4, &bookmark.Slot, 4);
    std::memcpy(entry + 8, &bookmark.Serial, 4);
}

TBookmarkFlag TVaskCommon::GetBookmarkFlag(const TVaskRecord* buffer, int tableNo) const {
    return static_cast<TBookmarkFlag>(
        buffer->Values[bookmarkStart_ + tableNo * kBookmarkEntrySize + kBookmarkFlagOffset]);
}

void TVaskCommon::SetBookmarkFlag(TVaskRecord* buffer, int tableNo, TBookmarkFlag flag) {
    buffer->Values[bookmarkStart_ + tableNo * kBookmarkEntrySize + kBookmarkFlagOffset] =
        static_cast<std::uint8_t>(flag);
}

TVaskRecord* TVaskCommon::BookmarkRecord(const TBookmark& bookmark) const {
    // A bookmark resolves only in the same generation and only while its slot holds a record with
    // the same serial; a reused slot or an emptied store gives null.
    if (bookmark.Empty() || bookmark.Generation != generation_) {
        return nullptr;
    }
    TVaskRecord* record = Slot(bookmark.Slot);
    return record != nullptr && record->SerialNo == bookmark.Serial ? record : nullptr;
}

TBookmark TVaskCommon::BookmarkOf(const TVaskRecord* stored) const {
    TBookmark bookmark;
    bookmark.Generation = generation_;
    bookmark.Slot = stored->SlotNo;
    bookmark.Serial = stored->SerialNo;
    return bookmark;
}

// ---------------------------------------------------------------- tables

int TVaskCommon::RegisterTable(TVaskMemTable* table) {
    // The table takes the first empty entry, and its index becomes the table number. The list
    // grows only when no entry is free and no table is open.
    for (std::size_t i = 0; i < tables_.size(); ++i) {
        if (tables_[i] == nullptr) {
            tables_[i] = table;
            return static_cast<int>(i);
        }
    }
    if (AnyTableOpen()) {
        MemTableError(msg::STableMustBeClosed);
    }
    tables_.push_back(table);
    return static_cast<int>(tables_.size()) - 1;
}

void TVaskCommon::DeregisterTable(TVaskMemTable* table) {
    // Emptying the entry frees its number for the next RegisterTable.
    for (auto& t : tables_) {
        if (t == table) {
            t = nullptr;
        }
    }
}

int TVaskCommon::TableCount() const {
    return static_cast<int>(std::count_if(tables_.begin(), tables_.end(),
                                          [](const TVaskMemTable* t) { return t != nullptr; }));
}

bool TVaskCommon::AnyTableOpen() const {
    return std::any_of(tables_.begin(), tables_.end(),
                       [](const TVaskMemTable* t) { return t != nullptr && t->Active(); });
}

void TVaskCommon::ForEachOpenTable(const std::function<void(TVaskMemTable&)>& action) const {
    // Iterates over a copy, so the action may register or deregister tables without disturbing the
    // loop.
    for (TVaskMemTable* table : std::vector<TVaskMemTable*>(tables_)) {
        if (table != nullptr && table->CursorOpen()) {
            action(*table);
        }
    }
}

void TVaskCommon::ReflectChangeAll(TVaskChangeKind kind, TVaskRecord* oldRecord, int insertPosition,
                                   TVaskRecord* newRecord, TVaskMemTable* changedBy) {
    ForEachOpenTable([&](TVaskMemTable& table) {
        // Only the table that made the change gets the insert position; every other open table
        // gets -1.
        table.Indexes().ReflectChange(kind, oldRecord, &table == changedBy ? insertPosition : -1,
                                      newRecord);
    });
}

// ---------------------------------------------------------------- lock and properties

void TVaskCommon::LockStore() {
    // A standalone store skips the mutex. SetStandalone allows the switch only while at most one
    // table is registered.
    if (!standalone_) {
        lock_.lock();
    }
}

void TVaskCommon::UnlockStore() {
    if (!standalone_) {
        lock_.unlock();
    }
}

// Any change needs every table closed, and shrinking is refused while a table holds a number at or
// beyond the new count.
void TVaskCommon::SetAttachMaxCount(int value) {
    if (value < 1) {
        MemTableError(msg::SInvalidArgument);
    }
    if (value == AttachMaxCount()) {
        return;
    }
    if (AnyTableOpen()) {
        MemTableError(msg::STableMustBeClosed);
    }
    if (value < AttachMaxCount()) {
        for (std::size_t i = static_cast<std::size_t>(value); i < tables_.size(); ++i) {
            if (tables_[i] != nullptr) {
                MemTableError(msg::SChildrenAttached);
            }
        }
    }
    tables_.resize(static_cast<std::size_t>(value), nullptr);
}

void TVaskCommon::SetStandalone(bool value) {
    if (value == standalone_) {
        return;
    }
    if (TableCount() > 1) {
        MemTableError(msg::SChildrenAttached);
    }
    standalone_ = value;
}

void TVaskCommon::SetAutoIncMinValue(std::int32_t value) {
    // Keeps the maximum at least the minimum minus one: minimum 100 with maximum 50 sets the
    // maximum to 99.
    autoIncMin_ = value;
    if (autoIncMax_ < value - 1) {
        autoIncMax_ = value - 1;
    }
}

void TVaskCommon::SetEnableVersioning(bool value) {
    // Only false is accepted; true always raises SVersioningNotAvailable.
    if (value) {
        MemTableError(msg::SVersioningNotAvailable);
    }
}

void TVaskCommon::SetLocaleID(int value) {
    // Splits the value into bits 16 to 19, bits 10 to 15 and bits 0 to 7, so 0x30C05 gives 3, 3
    // and 5. Bits 8 and 9 and those above 19 are dropped.
    sortID_ = (value >> 16) & 0xF;
    subLanguageID_ = (value >> 10) & 0x3F;
    languageID_ = value & 0xFF;
}

} // namespace kurofel
