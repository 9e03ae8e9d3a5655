/*
 * Reads a data file through FileOps into one growing buffer. The constructor opens the file and
 * takes its size, Fill drops what the caller has used and reads blocks until enough is held, and
 * the destructor closes the handle when it has one.
 */
#include "memtable/files/FileSource.h"

#include "memtable/dataset/DatabaseError.h"
#include "memtable/files/PersistentMessages.h"
#include "platform/FileOps.h"

#include <algorithm>

namespace kurofel {

TFileSource::TFileSource(const std::string& path, FileOps& ops, std::size_t blockSize)
    : ops_(ops), path_(path), blockSize_(blockSize) {
    if (ops_.OpenRead(path, fd_, size_) != 0) {
        MemTableError(FormatMessage(msg::SFOpenError, path.c_str()));
    }
}

TFileSource::~TFileSource() {
    if (fd_ >= 0) {
        ops_.Close(fd_);
    }
}

std::string_view TFileSource::Fill(std::size_t consumed, std::size_t wanted) {
    buffer_.erase(0, std::min(consumed, buffer_.size()));
    while (buffer_.size() < wanted && read_ < size_) {
        // The buffer never grows beyond what the file still holds, whatever a length read
        // from the file claims.
        const std::uint64_t left = size_ - read_;
        const std::size_t step = static_cast<std::size_t>(
            std::min<std::uint64_t>(std::max(blockSize_, wanted - buffer_.size()), left));
        const std::size_t start = buffer_.size();
        buffer_.resize(start + step);
        std::size_t got = 0;
        // A read that returns nothing before the size is reached counts as failed; otherwise a
        // file that shrank after opening would loop here.
        if (ops_.Read(fd_, buffer_.data() + start, step, got) != 0 || got == 0) {
            buffer_.resize(start);
            MemTableError(msg::SReadError);
        }
        buffer_.resize(start + got);
        read_ += got;
    }
    return buffer_;
}

} // namespace kurofel
