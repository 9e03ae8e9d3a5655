/*
 * Copies bytes between caller buffers and the held string at the position; reading stops at the
 * end, writing grows the string.
 */
#include "memtable/files/MemoryStream.h"

#include <algorithm>
#include <cstring>

namespace kurofel {

std::size_t TMemoryStream::Read(void* buffer, std::size_t count) {
    if (position_ >= bytes_.size()) {
        return 0;
    }
    const std::size_t n = std::min(count, bytes_.size() - position_);
    std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    return n;
}

std::size_t TMemoryStream::Write(const void* buffer, std::size_t count) {
    // A zero-length write neither grows the string nor moves the position, even past the end.
    if (count == 0) {
        return 0;
    }
    if (position_ + count > bytes_.size()) {
        bytes_.resize(position_ + count, '\0');
    }
    std::memcpy(bytes_.data() + position_, buffer, count);
    position_ += count;
    return count;
}

} // namespace kurofel
