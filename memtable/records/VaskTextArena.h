// Memory for out-of-line values written in bulk (a list filled from another table): blocks of
// any size carved one after another from large slabs, each slab counting its live blocks. A
// value freed on its own only lowers that count; a slab whose count reaches zero is kept and
// carved again from its start, so that emptying a filled table and filling it again neither
// frees nor allocates per value, nor touches fresh pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kurofel {

class TVaskTextArena {
public:
    TVaskTextArena() = default;
    ~TVaskTextArena();
    TVaskTextArena(const TVaskTextArena&) = delete;
    TVaskTextArena& operator=(const TVaskTextArena&) = delete;

    // A block of `size` bytes, aligned to 8. Blocks too large for a slab come from the heap
    // (new[]), as do all blocks under AddressSanitizer; Release does not know those.
    std::uint8_t* Allocate(std::size_t size);
    // Gives the block back when it came from a slab; false for any other block.
    bool Release(const std::uint8_t* block);
    // Blocks handed out from slabs and not yet released.
    std::size_t Live() const;
    // Bytes of the slabs held.
    std::size_t Reserved() const { return slabs_.size() * kSlabSize; }

    static constexpr std::size_t kSlabSize = 2 * 1024 * 1024;
    static constexpr std::size_t kLargestBlock = 16 * 1024;

private:
    struct Slab {
        char* memory;
        std::size_t live;
    };
    // The slab holding the address, or null.
    Slab* SlabOf(const void* address);
    void StartSlab();

    std::vector<Slab> slabs_;     // ordered by address
    char* current_ = nullptr;     // the slab being carved
    std::size_t currentSlab_ = 0; // its place in slabs_
    char* next_ = nullptr;
    char* end_ = nullptr;
};

} // namespace kurofel
