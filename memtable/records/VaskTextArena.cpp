/*
 * Hands out 8-byte-aligned blocks by bumping `next_` through 2 MiB slabs and counts live blocks
 * per slab. `slabs_` stays sorted by start address so that `Release` can find a block's slab by
 * binary search. When the slab being carved empties, `next_` rewinds to its start. `StartSlab`
 * reuses any other emptied slab before it allocates a new one. Under AddressSanitizer, or for
 * blocks over `kLargestBlock`, `Allocate` uses `new[]` instead, and `Release` returns false for
 * those blocks.
 */
#include "memtable/records/VaskTextArena.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <new>
#include <sys/mman.h>

namespace kurofel {
namespace {

// Must be a power of two, because `Allocate` rounds with a mask.
constexpr std::size_t kAlignment = 8;

// Under AddressSanitizer every block is an allocation of its own, so that the sanitizer sees
// each value's bounds and lifetime.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kCarved = false;
#else
constexpr bool kCarved = true;
#endif

} // namespace

TVaskTextArena::~TVaskTextArena() {
    for (const Slab& slab : slabs_) {
        std::free(slab.memory);
    }
}

// `upper_bound` finds the first slab that starts after the address. Only the slab just before it
// can hold the address, so the last check is that the address lies before that slab's end.
// `std::less` gives a total order even for pointers into unrelated allocations.
TVaskTextArena::Slab* TVaskTextArena::SlabOf(const void* address) {
    const char* at = static_cast<const char*>(address);
    auto after =
        std::upper_bound(slabs_.begin(), slabs_.end(), at, [](const char* a, const Slab& slab) {
            return std::less<const char*>()(a, slab.memory);
        });
    if (after == slabs_.begin()) {
        return nullptr;
    }
    Slab& slab = *(after - 1);
    return std::less<const char*>()(at, slab.memory + kSlabSize) ? &slab : nullptr;
}

void TVaskTextArena::StartSlab() {
    // An emptied slab serves before fresh memory.
    for (std::size_t i = 0; i < slabs_.size(); ++i) {
        // Skipping the slab being carved makes the call always move to another slab or to fresh
        // memory.
        if (slabs_[i].live == 0 && slabs_[i].memory != current_) {
            currentSlab_ = i;
            current_ = slabs_[i].memory;
            next_ = current_;
            end_ = current_ + kSlabSize;
            return;
        }
    }
    // The slab's start is a multiple of `kSlabSize`. The size is also a multiple of the alignment,
    // as `aligned_alloc` requires.
    void* memory = std::aligned_alloc(kSlabSize, kSlabSize);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    // Fewer, larger pages make filling a large table cheaper; a failure costs nothing.
    madvise(memory, kSlabSize, MADV_HUGEPAGE);
    Slab slab{static_cast<char*>(memory), 0};
    const auto at =
        slabs_.insert(std::upper_bound(slabs_.begin(), slabs_.end(), slab,
                                       [](const Slab& a, const Slab& b) {
                                           return std::less<const char*>()(a.memory, b.memory);
                                       }),
                      slab);
    // The index is taken after the insert, which may shift later slabs. The insert also
    // invalidates any `Slab*` obtained from `SlabOf` before it.
    currentSlab_ = static_cast<std::size_t>(at - slabs_.begin());
    current_ = slab.memory;
    next_ = current_;
    end_ = current_ + kSlabSize;
}

std::uint8_t* TVaskTextArena::Allocate(std::size_t size) {
    if (!kCarved || size > kLargestBlock) {
        return new std::uint8_t[size];
    }
    // A zero-byte request still takes 8 bytes, so every block has a distinct address. For example,
    // 13 rounds to 16.
    const std::size_t rounded =
        (std::max<std::size_t>(size, 1) + kAlignment - 1) & ~(kAlignment - 1);
    // `next_` is null until the first slab exists.
    if (next_ == nullptr || static_cast<std::size_t>(end_ - next_) < rounded) {
        StartSlab();
    }
    char* block = next_;
    next_ += rounded;
    ++slabs_[currentSlab_].live;
    return reinterpret_cast<std::uint8_t*>(block);
}

bool TVaskTextArena::Release(const std::uint8_t* block) {
    if (block == nullptr || slabs_.empty()) {
        return false;
    }
    Slab* slab = SlabOf(block);
    if (slab == nullptr) {
        return false;
    }
    // Only the current slab rewinds here. Other slabs that reach zero wait until `StartSlab` picks
    // them up.
    if (--slab->live == 0 && slab->memory == current_) {
        next_ = current_;
    }
    return true;
}

std::size_t TVaskTextArena::Live() const {
    std::size_t live = 0;
    for (const Slab& slab : slabs_) {
        live += slab.live;
    }
    return live;
}

} // namespace kurofel
