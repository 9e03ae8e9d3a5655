/*
 * Builds a list of byte moves from pairs of field layouts, then copies rows by applying them. The
 * constructor checks each source and target field pair and records where its bytes sit in both
 * stores. Copy then makes a new target record and applies each move to it. In-line values are
 * copied raw. Out-of-line values get a fresh block in the target store.
 */
#include "memtable/records/VaskRecordCopier.h"

#include "memtable/records/VaskCommon.h"
#include "memtable/records/VaskMemTable.h"

#include <cstdint>
#include <cstring>

namespace kurofel {

TVaskRecordCopier::TVaskRecordCopier(TVaskMemTable& from, TVaskMemTable& to,
                                     const std::vector<std::pair<std::string, std::string>>& fields)
    : from_(from), to_(to) {
    const TVaskCommon& source = from.Common();
    const TVaskCommon& target = to.Common();
    for (const auto& [fromName, toName] : fields) {
        const TVaskCommon::FieldLayout* a = source.LayoutOf(from.FieldByName(fromName));
        const TVaskCommon::FieldLayout* b = target.LayoutOf(to.FieldByName(toName));
        // A wider text only gains trailing zero bytes, which a fresh record already holds.
        const bool fits =
            a != nullptr && b != nullptr && a->type == b->type &&
            (a->storeSize == b->storeSize ||
             ((a->type == ftString || a->type == ftFixedChar) && a->storeSize < b->storeSize));
        // One pair that does not fit clears every move and marks the copier unusable, so Copy must
        // not be called on it.
        if (!fits || a->outOfLine != b->outOfLine || a->compressed || b->compressed ||
            IsBlobType(a->type)) {
            usable_ = false;
            moves_.clear();
            return;
        }
        if (a->outOfLine) {
            moves_.push_back({source.outOfLineStart_ + a->oolEntry,
                              target.outOfLineStart_ + b->oolEntry, 0, true});
        } else {
            // The null byte and the value move together. For a text stored in 10 bytes paired with
            // one of 20, the move copies 11 bytes.
            moves_.push_back({a->offset, b->offset, 1 + a->storeSize, false});
        }
    }
}

TVaskRecord* TVaskRecordCopier::Copy(const TVaskRecord* source) const {
    TVaskCommon& target = to_.Common();
    TVaskRecord* record = target.NewRecord();
    try {
        for (const Move& move : moves_) {
            const std::uint8_t* in = source->Values + move.from;
            std::uint8_t* out = record->Values + move.to;
            if (!move.outOfLine) {
                std::memcpy(out, in, static_cast<std::size_t>(move.size));
                continue;
            }
            // An out-of-line entry is a flag byte followed by a block pointer. The block holds a
            // 4-byte length and then that many bytes, and it is duplicated in the target store
            // rather than shared.
            out[0] = in[0];
            std::uint8_t* block = nullptr;
            std::memcpy(&block, in + 1, sizeof block);
            if (block != nullptr) {
                std::uint32_t length = 0;
                std::memcpy(&length, block, 4);
                std::uint8_t* copy = target.NewBulkBlock(block + 4, length);
                std::memcpy(out + 1, &copy, sizeof copy);
            }
        }
    } catch (...) {
        // If a block cannot be made, the half-filled record is given back to the target store
        // before the error passes on.
        target.DisposeRecord(record, true, false);
        throw;
    }
    return record;
}

} // namespace kurofel
