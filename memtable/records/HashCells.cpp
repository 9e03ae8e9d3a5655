/*
 * Keeps cells in a power-of-two array and probes forward from Home until an empty cell. Removal
 * leaves a kRemoved mark, so later entries on the same probe chain stay reachable. used_ counts
 * live and marked cells, and Add rebuilds the array when it would pass three quarters full, which
 * drops the marks.
 */
#include "memtable/records/HashCells.h"

#include <algorithm>

namespace kurofel {
namespace {

constexpr std::size_t kSmallest = 16;

// A table at most three quarters full keeps the probes short.
std::size_t CapacityFor(std::size_t count) {
    std::size_t capacity = kSmallest;
    // For 13 entries: 16 cells hold 12, too few, so 32, which hold 24.
    while (capacity / 4 * 3 < count) {
        capacity *= 2;
    }
    return capacity;
}

} // namespace

void THashCells::Clear() {
    cells_.clear();
    cells_.shrink_to_fit();
    mask_ = 0;
    shift_ = 64;
    live_ = used_ = 0;
}

void THashCells::Reserve(std::size_t count) {
    const std::size_t capacity = CapacityFor(count);
    if (capacity > cells_.size()) {
        Rehash(capacity);
    }
}

void THashCells::Rehash(std::size_t capacity) {
    std::vector<Cell> old;
    old.swap(cells_);
    cells_.assign(capacity, Cell{0, {kEmpty, 0}});
    mask_ = capacity - 1;
    shift_ = 64;
    // shift_ becomes 64 minus log2 of the capacity, so Home keeps the top bits: 32 cells give 59
    // and a home in 0..31.
    for (std::size_t c = capacity; c > 1; c >>= 1) {
        --shift_;
    }
    live_ = used_ = 0;
    for (const Cell& cell : old) {
        if (cell.entry.slotNo != kEmpty && cell.entry.slotNo != kRemoved) {
            Add(cell.hash, cell.entry);
        }
    }
}

void THashCells::Add(std::uint64_t hash, Entry entry) {
    if (cells_.empty() || (used_ + 1) > cells_.size() / 4 * 3) {
        // Removed cells are dropped by the copy; grow only when the live ones need it.
        Rehash(CapacityFor(std::max(live_ + 1, cells_.size() / 2)));
    }
    // The load limit leaves at least one empty cell, so the probe always ends; no duplicate check
    // is made, so equal entries can sit side by side.
    for (std::size_t i = Home(hash);; i = (i + 1) & mask_) {
        Cell& cell = cells_[i];
        if (cell.entry.slotNo == kEmpty || cell.entry.slotNo == kRemoved) {
            if (cell.entry.slotNo == kEmpty) {
                ++used_;
            }
            cell = Cell{hash, entry};
            ++live_;
            return;
        }
    }
}

bool THashCells::Remove(std::uint64_t hash, Entry entry) {
    if (cells_.empty()) {
        return false;
    }
    for (std::size_t i = Home(hash);; i = (i + 1) & mask_) {
        Cell& cell = cells_[i];
        if (cell.entry.slotNo == kEmpty) {
            return false;
        }
        if (cell.hash == hash && cell.entry.slotNo == entry.slotNo &&
            cell.entry.serialNo == entry.serialNo) {
            // used_ is not lowered, because the mark still lengthens probes until the next
            // rebuild.
            cell.entry.slotNo = kRemoved;
            --live_;
            return true;
        }
    }
}

} // namespace kurofel
