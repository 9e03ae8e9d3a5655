// Memory for the records of one store: blocks of one size carved from large slabs, so that a
// table of many records costs few allocations and few page faults. Freed blocks are reused;
// once no block is in use the slabs are kept and filled again from the start, so that a table
// closed and opened again does not pay for fresh memory a second time.
#pragma once

#include <cstddef>
#include <vector>

namespace kurofel {

class TVaskRecordPool {
public:
    explicit TVaskRecordPool(std::size_t blockSize);
    ~TVaskRecordPool();
    TVaskRecordPool(const TVaskRecordPool&) = delete;
    TVaskRecordPool& operator=(const TVaskRecordPool&) = delete;

    std::size_t BlockSize() const { return blockSize_; }
    // Blocks handed out and not yet released.
    std::size_t Live() const { return live_; }
    void* Allocate();
    void Release(void* block);
    // Starts handing out the kept slabs again from the first; only while no block is in use.
    void Recycle();
    // Bytes of the slabs held.
    std::size_t Reserved() const;

private:
    void AddSlab();

    std::size_t blockSize_;
    std::size_t live_ = 0;
    struct Slab {
        void* memory;
        std::size_t size;
    };
    std::vector<Slab> slabs_;
    std::size_t inUse_ = 0; // slabs_[0, inUse_) have been handed out since the last Recycle
    std::size_t nextSlabSize_;
    void* free_ = nullptr; // freed blocks, each holding the next one's address
    char* next_ = nullptr;
    char* end_ = nullptr;
};

} // namespace kurofel
