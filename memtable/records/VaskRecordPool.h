// Memory for the records of one store: blocks of one size carved from large slabs, so that a
// table of many records costs few allocations and few page faults. Freed blocks are reused;
// the slabs go back when no block is in use.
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
    // Gives the slabs back; only while no block is in use.
    void Trim();

private:
    void AddSlab();

    std::size_t blockSize_;
    std::size_t live_ = 0;
    std::vector<void*> slabs_;
    std::size_t nextSlabSize_;
    void* free_ = nullptr; // freed blocks, each holding the next one's address
    char* next_ = nullptr;
    char* end_ = nullptr;
};

} // namespace kurofel
