#include "platform/Spawn.h"

#include "platform/Fd.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kurofel {
namespace {

// Close-on-exec like the memory files the callers use, so only the redirection can
// hand them to the child.
Fd MemoryFile(const std::string& bytes = {}) {
    Fd file(::memfd_create("spawn-test", MFD_CLOEXEC));
    if (file.Get() >= 0 && !bytes.empty()) {
        EXPECT_EQ(WriteAll(file.Get(), bytes), 0);
        EXPECT_EQ(::lseek(file.Get(), 0, SEEK_SET), 0);
    }
    return file;
}

std::string Contents(int fd) {
    std::string bytes;
    char buffer[4096];
    ssize_t got;
    EXPECT_EQ(::lseek(fd, 0, SEEK_SET), 0);
    while ((got = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(bytes.size()))) > 0) {
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

int WaitForEnd(pid_t pid) {
    int status = 0;
    pid_t done;
    do {
        done = ::waitpid(pid, &status, 0);
    } while (done < 0 && errno == EINTR);
    return done == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SpawnProcess, StandardStreamsComeFromTheGivenDescriptors) {
    Fd input = MemoryFile("line one\nline two\n");
    Fd output = MemoryFile();
    Fd errors = MemoryFile();
    ASSERT_GE(input.Get(), 0);
    ASSERT_GE(output.Get(), 0);
    ASSERT_GE(errors.Get(), 0);
    SpawnOptions options;
    options.input = input.Get();
    options.output = output.Get();
    options.errors = errors.Get();
    const pid_t pid = SpawnProcess({"sh", "-c", "cat; echo complaint >&2; exit 3"}, options);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitForEnd(pid), 3);
    EXPECT_EQ(Contents(output.Get()), "line one\nline two\n");
    EXPECT_EQ(Contents(errors.Get()), "complaint\n");
}

TEST(SpawnProcess, NullStreamsAreTheNullDevice) {
    Fd output = MemoryFile();
    ASSERT_GE(output.Get(), 0);
    SpawnOptions options;
    options.input = kSpawnNull;
    options.output = output.Get();
    options.errors = kSpawnNull;
    const pid_t pid = SpawnProcess(
        {"sh", "-c", "cat; readlink /proc/self/fd/0 /proc/self/fd/2; echo lost >&2"}, options);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitForEnd(pid), 0);
    EXPECT_EQ(Contents(output.Get()), "/dev/null\n/dev/null\n");
}

TEST(SpawnProcess, AWorkingFolderAndRedirectionGoTogether) {
    Fd output = MemoryFile();
    ASSERT_GE(output.Get(), 0);
    SpawnOptions options;
    options.workDir = "/";
    options.output = output.Get();
    const pid_t pid = SpawnProcess({"pwd"}, options);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitForEnd(pid), 0);
    EXPECT_EQ(Contents(output.Get()), "/\n");
}

TEST(SpawnProcess, AGivenEnvironmentIsTheChildsWholeEnvironment) {
    Fd output = MemoryFile();
    ASSERT_GE(output.Get(), 0);
    ASSERT_EQ(::setenv("KUROFEL_SPAWN_TEST_CALLER", "kept?", 1), 0);
    SpawnOptions options;
    options.output = output.Get();
    options.environment = std::vector<std::string>{"KUROFEL_SPAWN_TEST=given", "B=two words"};
    // The search on PATH is the caller's, so a bare name still starts without PATH given.
    const pid_t pid = SpawnProcess({"env"}, options);
    ::unsetenv("KUROFEL_SPAWN_TEST_CALLER");
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitForEnd(pid), 0);
    EXPECT_EQ(Contents(output.Get()), "KUROFEL_SPAWN_TEST=given\nB=two words\n");
}

TEST(SpawnProcess, AChildMayLeadAProcessGroupOfItsOwn) {
    for (const bool own : {false, true}) {
        Fd output = MemoryFile();
        ASSERT_GE(output.Get(), 0);
        SpawnOptions options;
        options.output = output.Get();
        options.ownProcessGroup = own;
        // The fifth field of its stat is the child's process group.
        const pid_t pid = SpawnProcess({"sh", "-c", "cut -d' ' -f5 /proc/$$/stat"}, options);
        ASSERT_GT(pid, 0);
        EXPECT_EQ(WaitForEnd(pid), 0);
        const pid_t group = own ? pid : ::getpgrp();
        EXPECT_EQ(Contents(output.Get()), std::to_string(group) + "\n") << own;
    }
}

} // namespace
} // namespace kurofel
