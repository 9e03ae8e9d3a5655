#include "memtable/records/VaskRecordPool.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>

namespace kurofel {
namespace {

constexpr std::size_t kFirstSlab = 64 * 1024;
constexpr std::size_t kLargestSlab = 2 * 1024 * 1024; // one huge page
constexpr std::size_t kAlignment = 16;

// Under AddressSanitizer every block is an allocation of its own, so that the sanitizer sees
// each record's bounds and lifetime.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif

} // namespace

TVaskRecordPool::TVaskRecordPool(std::size_t blockSize)
    : blockSize_((std::max(blockSize, sizeof(void*)) + kAlignment - 1) & ~(kAlignment - 1)),
      nextSlabSize_(kFirstSlab) {}

TVaskRecordPool::~TVaskRecordPool() {
    for (const Slab& slab : slabs_) {
        std::free(slab.memory);
    }
}

void TVaskRecordPool::AddSlab() {
    if (inUse_ < slabs_.size() && slabs_[inUse_].size >= blockSize_) {
        next_ = static_cast<char*>(slabs_[inUse_].memory);
        end_ = next_ + slabs_[inUse_].size;
        ++inUse_;
        return;
    }
    std::size_t size = nextSlabSize_;
    while (size < blockSize_) {
        size *= 2;
    }
    void* slab = std::aligned_alloc(size >= kLargestSlab ? kLargestSlab : kAlignment, size);
    if (slab == nullptr) {
        throw std::bad_alloc();
    }
    if (size >= kLargestSlab) {
        // Fewer, larger pages make filling a large table much cheaper; a failure costs nothing.
        madvise(slab, size, MADV_HUGEPAGE);
    }
    // Kept slabs beyond this one are too small to be of use now.
    for (std::size_t i = inUse_; i < slabs_.size(); ++i) {
        std::free(slabs_[i].memory);
    }
    slabs_.resize(inUse_);
    slabs_.push_back({slab, size});
    ++inUse_;
    next_ = static_cast<char*>(slab);
    end_ = next_ + size;
    nextSlabSize_ = std::min(size * 2, std::max(kLargestSlab, size));
}

void* TVaskRecordPool::Allocate() {
    if (!kPooled) {
        ++live_;
        return ::operator new(blockSize_);
    }
    void* block;
    if (free_ != nullptr) {
        block = free_;
        std::memcpy(&free_, block, sizeof free_);
    } else {
        if (next_ == nullptr || static_cast<std::size_t>(end_ - next_) < blockSize_) {
            AddSlab();
        }
        block = next_;
        next_ += blockSize_;
    }
    ++live_;
    return block;
}

void TVaskRecordPool::Release(void* block) {
    if (block == nullptr) {
        return;
    }
    --live_;
    if (!kPooled) {
        ::operator delete(block);
        return;
    }
    std::memcpy(block, &free_, sizeof free_);
    free_ = block;
}

void TVaskRecordPool::Recycle() {
    if (live_ != 0) {
        return;
    }
    free_ = nullptr;
    next_ = end_ = nullptr;
    inUse_ = 0;
}

std::size_t TVaskRecordPool::Reserved() const {
    std::size_t bytes = 0;
    for (const Slab& slab : slabs_) {
        bytes += slab.size;
    }
    return bytes;
}

} // namespace kurofel
