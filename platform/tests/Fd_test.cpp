/*
 * Tests Fd, the owner of a file descriptor, and the WriteAll and SendAll helpers, using pipes,
 * socket pairs and device files. Fd closes what it holds when destroyed unless Release handed it
 * back, and Close reports whether the close worked. WriteAll and SendAll write everything or
 * return the errno of the failed call.
 */
#include "platform/Fd.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <future>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace kurofel {
namespace {

// Reads until end of file or an error, retrying reads cut short by a signal; on an error it
// returns what arrived so far.
std::string ReadToEnd(int fd) {
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return bytes;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

bool IsOpen(int fd) {
    // F_GETFD fails only on a descriptor that is not open, so it tests openness without touching
    // the file.
    return ::fcntl(fd, F_GETFD) != -1;
}

TEST(Fd, ClosesWhatItOwnsUnlessReleased) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    const Fd reader(ends[0]);
    {
        const Fd writer(ends[1]);
        EXPECT_EQ(writer.Get(), ends[1]);
    }
    EXPECT_FALSE(IsOpen(ends[1]));
    // With the only writer closed by its destructor, the read sees end of file at once.
    EXPECT_EQ(ReadToEnd(reader.Get()), "");

    int more[2];
    ASSERT_EQ(::pipe2(more, O_CLOEXEC), 0);
    const Fd otherReader(more[0]);
    int kept = -1;
    {
        Fd writer(more[1]);
        kept = writer.Release();
        EXPECT_EQ(writer.Get(), -1);
        // An Fd that holds nothing closes with success.
        EXPECT_TRUE(writer.Close());
    }
    EXPECT_EQ(kept, more[1]);
    EXPECT_TRUE(IsOpen(kept));
    EXPECT_EQ(::close(kept), 0);
}

TEST(Fd, CloseReportsAFailedClose) {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    Fd owner(fd);
    // Closing the descriptor behind the owner's back makes the owner's own close fail, yet the
    // owner still lets go of it.
    ASSERT_EQ(::close(fd), 0);
    EXPECT_FALSE(owner.Close());
    EXPECT_EQ(owner.Get(), -1);
}

// More than a pipe holds, so the writer sees short writes until the reader catches up.
TEST(WriteAll, WritesEverythingThroughShortWrites) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    const Fd reader(ends[0]);
    Fd writer(ends[1]);
    std::string bytes;
    // About a megabyte of text, far more than a pipe buffers, with changing content so that a lost
    // or repeated chunk shows.
    for (int i = 0; bytes.size() < 1024 * 1024; ++i) {
        bytes += std::to_string(i) + ',';
    }
    // The reader runs on another thread; without it the writer would block for good once the pipe
    // is full.
    auto received = std::async(std::launch::async, [&reader] { return ReadToEnd(reader.Get()); });
    EXPECT_EQ(WriteAll(writer.Get(), bytes), 0);
    ASSERT_TRUE(writer.Close());
    EXPECT_EQ(received.get(), bytes);
}

TEST(WriteAll, ReturnsTheErrorOfTheFailedWrite) {
    struct Case {
        const char* file;
        int flags;
        int error;
    } cases[] = {{"/dev/full", O_WRONLY, ENOSPC}, {"/dev/null", O_RDONLY, EBADF}};
    for (const Case& c : cases) {
        const Fd fd(::open(c.file, c.flags | O_CLOEXEC));
        ASSERT_GE(fd.Get(), 0) << c.file;
        errno = 0;
        EXPECT_EQ(WriteAll(fd.Get(), "bytes"), c.error) << c.file;
        EXPECT_EQ(errno, c.error) << c.file;
    }
    const Fd fd(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    // An empty write returns 0 even on a device where every write fails.
    EXPECT_EQ(WriteAll(fd.Get(), ""), 0);
}

TEST(SendAll, DeliversToAConnectedPeer) {
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    const Fd here(ends[0]);
    Fd there(ends[1]);
    // The embedded zero byte needs the explicit length of 10 and must be delivered too.
    EXPECT_EQ(SendAll(here.Get(), std::string("frame\0data", 10)), 0);
    // Shutting down the write side gives the peer end of file, so ReadToEnd returns.
    ASSERT_EQ(::shutdown(here.Get(), SHUT_WR), 0);
    EXPECT_EQ(ReadToEnd(there.Get()), std::string("frame\0data", 10));
}

// Without MSG_NOSIGNAL the SIGPIPE would end the test program here.
TEST(SendAll, APeerThatHasGoneIsAnErrorNotASignal) {
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    const Fd here(ends[0]);
    ASSERT_EQ(::close(ends[1]), 0);
    EXPECT_EQ(SendAll(here.Get(), "frame"), EPIPE);
}

} // namespace
} // namespace kurofel
