// A data file read in blocks through FileOps, so that a reader looks at the first bytes of a
// file before it reads on and never holds more of the file than it has asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kurofel {

class FileOps;

class TFileSource {
public:
    // Opens the file; SFOpenError when it cannot be opened. Nothing is read yet.
    TFileSource(const std::string& path, FileOps& ops, std::size_t blockSize);
    ~TFileSource();
    TFileSource(const TFileSource&) = delete;
    TFileSource& operator=(const TFileSource&) = delete;

    // The file's size when it was opened; reading stops there.
    std::uint64_t Size() const { return size_; }
    // Drops the first `consumed` buffered bytes, then reads on, a block at a time, until at
    // least `wanted` bytes are buffered or the file has been read to its size. Returns the
    // buffered bytes, valid until the next call. SReadError when a read fails or the file ends
    // before its size.
    std::string_view Fill(std::size_t consumed, std::size_t wanted);

private:
    FileOps& ops_;
    std::string path_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
    std::uint64_t read_ = 0;
    std::size_t blockSize_;
    std::string buffer_;
};

} // namespace kurofel
