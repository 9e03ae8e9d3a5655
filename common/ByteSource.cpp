/*
 * Random-access reads over a byte string or a regular file. File reads use pread at absolute
 * offsets, so a FileBytes keeps no file position and no Read depends on an earlier one.
 */
#include "common/ByteSource.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kurofel {

bool MemoryBytes::Read(std::uint64_t offset, std::size_t count, std::string& out) const {
    // The test is count > size - offset, made only after offset <= size, so the subtraction cannot
    // wrap and no sum can overflow. For example, size 10, offset 8 and count 3 fails because 3 >
    // 2.
    if (offset > bytes_.size() || count > bytes_.size() - offset) {
        return false;
    }
    out.assign(bytes_.data() + offset, count);
    return true;
}

std::optional<FileBytes> FileBytes::Open(const std::filesystem::path& file) {
    // O_NONBLOCK keeps the open of a named pipe from waiting for a writer.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat st;
    // A negative size is refused before it is cast to the unsigned size.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        ::close(fd);
        return std::nullopt;
    }
    return FileBytes(fd, static_cast<std::uint64_t>(st.st_size));
}

FileBytes::FileBytes(FileBytes&& other) noexcept : fd_(other.fd_), size_(other.size_) {
    // With fd_ at -1, the moved-from object's destructor does not close the descriptor it handed
    // over.
    other.fd_ = -1;
}

FileBytes::~FileBytes() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool FileBytes::Read(std::uint64_t offset, std::size_t count, std::string& out) const {
    if (offset > size_ || count > size_ - offset) {
        return false;
    }
    out.resize(count);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got =
            ::pread(fd_, out.data() + done, count - done, static_cast<off_t>(offset + done));
        // An interrupted call is retried from the same place, and a short read only advances done.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false; // an error, or the file shrank since it was opened
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

std::optional<std::string> ReadFileHead(const std::filesystem::path& file, std::size_t maxBytes) {
    const auto bytes = FileBytes::Open(file);
    if (!bytes) {
        return std::nullopt;
    }
    std::string head;
    // The count is clamped to the size, so a 100-byte file read with maxBytes 4096 gives 100
    // bytes.
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(bytes->Size(), maxBytes));
    if (!bytes->Read(0, count, head)) {
        return std::nullopt;
    }
    return head;
}

} // namespace kurofel
