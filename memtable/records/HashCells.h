// A multimap from 64-bit hashes to record references in one flat array (open addressing,
// linear probing): no allocation per entry, and a look-up reads neighbouring cells.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kurofel {

class THashCells {
public:
    struct Entry {
        std::int32_t slotNo;
        std::int32_t serialNo;
    };

    void Clear();
    // Room for `count` entries without growing.
    void Reserve(std::size_t count);
    void Add(std::uint64_t hash, Entry entry);
    // Removes one entry equal to `entry` under `hash`; false when there is none.
    bool Remove(std::uint64_t hash, Entry entry);
    // Calls visit(entry) for each entry held under `hash`, in no particular order.
    template <class Visit> void ForEach(std::uint64_t hash, Visit&& visit) const {
        if (cells_.empty()) {
            return;
        }
        for (std::size_t i = Home(hash);; i = (i + 1) & mask_) {
            const Cell& cell = cells_[i];
            if (cell.entry.slotNo == kEmpty) {
                return;
            }
            if (cell.entry.slotNo != kRemoved && cell.hash == hash) {
                visit(cell.entry);
            }
        }
    }
    std::size_t Size() const { return live_; }

private:
    static constexpr std::int32_t kEmpty = -1;
    static constexpr std::int32_t kRemoved = -2;
    struct Cell {
        std::uint64_t hash;
        Entry entry;
    };

    // Fibonacci hashing spreads hashes that differ only in their high or low bits (plain
    // integers hash to themselves).
    std::size_t Home(std::uint64_t hash) const {
        return static_cast<std::size_t>((hash * 0x9E3779B97F4A7C15ull) >> shift_);
    }
    void Rehash(std::size_t capacity);

    std::vector<Cell> cells_;
    std::size_t mask_ = 0;
    int shift_ = 64;
    std::size_t live_ = 0;
    std::size_t used_ = 0; // live and removed cells
};

} // namespace kurofel
