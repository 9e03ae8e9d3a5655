// Owning an open file descriptor, and writing whole byte strings to one.
#pragma once

#include <string_view>

namespace kurofel {

// Closes the descriptor on every path out. -1 owns nothing.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { Close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : fd_(other.Release()) {}

    int Get() const { return fd_; }

    // Hands the descriptor to the caller, who closes it from then on.
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

    // False when the close failed: for a written file that can be the write's own error,
    // which some file systems report only then.
    bool Close();

private:
    int fd_;
};

// Writes all of `bytes`, going on after interruptions and short writes. Returns 0 once
// everything is written, else the errno of the failed write (ENOSPC when the file took
// nothing more without saying why), which errno also holds then.
int WriteAll(int fd, std::string_view bytes);

// The same for a connected socket; a peer that has gone is an EPIPE answer, never a
// SIGPIPE that ends the program.
int SendAll(int fd, std::string_view bytes);

} // namespace kurofel
