// Random-access reads from a file that may be large, foreign or damaged, so that
// readers of outside files check every offset and length against the real size and
// never have to load the whole file; the same readers run on bytes in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kurofel {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t Size() const = 0;
    // The `count` bytes at `offset`; false (and `out` unspecified) when they are not all there.
    virtual bool Read(std::uint64_t offset, std::size_t count, std::string& out) const = 0;
};

class MemoryBytes final : public ByteSource {
public:
    explicit MemoryBytes(std::string_view bytes) : bytes_(bytes) {}
    std::uint64_t Size() const override { return bytes_.size(); }
    bool Read(std::uint64_t offset, std::size_t count, std::string& out) const override;

private:
    std::string_view bytes_;
};

// A regular file opened for reading. Anything else (a folder, a pipe, a device) is
// refused at Open, so that a read can neither block nor run without end.
class FileBytes final : public ByteSource {
public:
    static std::optional<FileBytes> Open(const std::filesystem::path& file);
    FileBytes(FileBytes&& other) noexcept;
    FileBytes& operator=(FileBytes&&) = delete;
    FileBytes(const FileBytes&) = delete;
    ~FileBytes() override;

    std::uint64_t Size() const override { return size_; }
    bool Read(std::uint64_t offset, std::size_t count, std::string& out) const override;

private:
    FileBytes(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    int fd_;
    std::uint64_t size_;
};

// The first `maxBytes` bytes of a regular file (all of it when shorter); nullopt when
// it cannot be opened or read.
std::optional<std::string> ReadFileHead(const std::filesystem::path& file, std::size_t maxBytes);

} // namespace kurofel
