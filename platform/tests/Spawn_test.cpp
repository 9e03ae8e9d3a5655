/*
 * Tests SpawnProcess by starting real shell commands and checking what each child sees. The checks
 * cover its standard streams, working folder, environment, process group and passed descriptor,
 * and that a failed start returns -1 and leaves nothing to reap. MemoryFile supplies input and
 * catches output, the child writes through the descriptors it was given, and Contents reads the
 * result back once WaitForEnd has reaped the child. Most tests run twice, with endWithCaller false
 * and then true, and a last test checks that a bound child dies when its caller is killed.
 */
#include "platform/Spawn.h"

#include "platform/Fd.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kurofel {
namespace {

// Close-on-exec like the memory files the callers use, so only the redirection can
// hand them to the child.
Fd MemoryFile(const std::string& bytes = {}) {
    // If memfd_create fails, the Fd holds a negative value and no bytes are written; the tests
    // assert on Get() before using it.
    Fd file(::memfd_create("spawn-test", MFD_CLOEXEC));
    if (file.Get() >= 0 && !bytes.empty()) {
        EXPECT_EQ(WriteAll(file.Get(), bytes), 0);
        // The child shares this file offset, so it is rewound or the child's reads would start at
        // the end.
        EXPECT_EQ(::lseek(file.Get(), 0, SEEK_SET), 0);
    }
    return file;
}

std::string Contents(int fd) {
    std::string bytes;
    char buffer[4096];
    ssize_t got;
    EXPECT_EQ(::lseek(fd, 0, SEEK_SET), 0);
    // Each read is taken at the offset just past the bytes already gathered, and the loop stops at
    // end of file or on a read error.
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
    // Gives the exit code only for a normal exit; a child ended by a signal, or a failed wait,
    // gives -1.
    return done == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Each start runs both ways: by posix_spawn, and by fork and exec for a child that is to end
// with its caller. Both give the child the same streams, folder and environment.
class SpawnProcessTest : public ::testing::TestWithParam<bool> {
protected:
    SpawnOptions Options() const {
        SpawnOptions options;
        // The test parameter chooses which of the two start paths runs.
        options.endWithCaller = GetParam();
        return options;
    }
};

INSTANTIATE_TEST_SUITE_P(BothWays, SpawnProcessTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "EndWithCaller" : "Spawn"; });

TEST_P(SpawnProcessTest, StandardStreamsComeFromTheGivenDescriptors) {
    Fd input = MemoryFile("line one\nline two\n");
    Fd output = MemoryFile();
    Fd errors = MemoryFile();
    ASSERT_GE(input.Get(), 0);
    ASSERT_GE(output.Get(), 0);
    ASSERT_GE(errors.Get(), 0);
    SpawnOptions options = Options();
    options.input = input.Get();
    options.output = output.Get();
    options.errors = errors.Get();
    // Exit code 3 tells a real exit status apart from a plain success.
    const pid_t pid = SpawnProcess({"sh", "-c", "cat; echo complaint >&2; exit 3"}, options);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitForEnd(pid), 3);
    EXPECT_EQ(Contents(output.Get()), "line one\nline two\n");
    EXPECT_EQ(Contents(errors.Get()), "complaint\n");
}

TEST_P(SpawnProcessTest, NullStreamsAreTheNullDevice) {
    Fd output = MemoryFile();
    ASSERT_GE(output.Get(), 0);
    SpawnOptions options = Options();
    options.input = kSpawnNull;
    options.output = output.Get();
    options.errors = kSpawnNull;
    const pid_t pid = SpawnProcess(
        {"sh", "-c", "cat; readlink /proc/self/fd/0 /proc/self/fd/2; echo lost >&2"}, options);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitForEnd(pid), 0);
    // cat reads nothing from /dev/null and "lost" goes to /dev/null, so only the two readlink
    // lines reach the output.
    EXPECT_EQ(Contents(output.Get()), "/dev/null\n/dev/null\n");
}

TEST_P(SpawnProcessTest, AWorkingFolderAndRedirectionGoTogether) {
    Fd output = MemoryFile();
    ASSERT_GE(output.Get(), 0);
    SpawnOptions options = Options();
    options.workDir = "/";
    options.output = output.Get();
    const pid_t pid = SpawnProcess({"pwd"}, options);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitForEnd(pid), 0);
    EXPECT_EQ(Contents(output.Get()), "/\n");
}

TEST_P(SpawnProcessTest, AGivenEnvironmentIsTheChildsWholeEnvironment) {
    Fd output = MemoryFile();
    ASSERT_GE(output.Get(), 0);
    ASSERT_EQ(::setenv("KUROFEL_SPAWN_TEST_CALLER", "kept?", 1), 0);
    SpawnOptions options = Options();
    options.output = output.Get();
    // The variable set just above on the caller must not show up in the child's output.
    options.environment = std::vector<std::string>{"KUROFEL_SPAWN_TEST=given", "B=two words"};
    // The search on PATH is the caller's, so a bare name still starts without PATH given.
    const pid_t pid = SpawnProcess({"env"}, options);
    ::unsetenv("KUROFEL_SPAWN_TEST_CALLER");
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitForEnd(pid), 0);
    EXPECT_EQ(Contents(output.Get()), "KUROFEL_SPAWN_TEST=given\nB=two words\n");
}

TEST_P(SpawnProcessTest, AChildMayLeadAProcessGroupOfItsOwn) {
    for (const bool own : {false, true}) {
        Fd output = MemoryFile();
        ASSERT_GE(output.Get(), 0);
        SpawnOptions options = Options();
        options.output = output.Get();
        options.ownProcessGroup = own;
        // The fifth field of its stat is the child's process group.
        const pid_t pid = SpawnProcess({"sh", "-c", "cut -d' ' -f5 /proc/$$/stat"}, options);
        ASSERT_GT(pid, 0);
        EXPECT_EQ(WaitForEnd(pid), 0);
        // Without a group of its own, the child stays in the test's group; with one, the group id
        // equals its pid.
        const pid_t group = own ? pid : ::getpgrp();
        EXPECT_EQ(Contents(output.Get()), std::to_string(group) + "\n") << own;
    }
}

TEST_P(SpawnProcessTest, ADescriptorPassedOnIsTheChildsThirdAndTheOnlyOtherOne) {
    Fd passed = MemoryFile();
    Fd kept = MemoryFile();
    ASSERT_GE(passed.Get(), 0);
    ASSERT_GE(kept.Get(), 0);
    SpawnOptions options = Options();
    // passOn becomes the child's descriptor 3. The close-on-exec "kept" file must not show up in
    // the list.
    options.passOn = passed.Get();
    const pid_t pid =
        SpawnProcess({"sh", "-c", "echo through >&3; ls /proc/self/fd/ | sort -n >&3"}, options);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitForEnd(pid), 0);
    // 0-2, 3, and the descriptor ls opens to read the folder.
    EXPECT_EQ(Contents(passed.Get()), "through\n0\n1\n2\n3\n4\n");
}

TEST_P(SpawnProcessTest, WhatCannotStartGivesNoChild) {
    // Three failures: a name not found on PATH, a path that does not exist, and a file that is not
    // executable.
    const std::vector<std::vector<std::string>> programs = {
        {"kurofel-no-such-program"}, {"/nonexistent/kurofel-program"}, {"/etc/hostname"}};
    for (const auto& argv : programs) {
        EXPECT_EQ(SpawnProcess(argv, Options()), -1) << argv.front();
    }
    SpawnOptions options = Options();
    options.workDir = "/nonexistent/folder";
    EXPECT_EQ(SpawnProcess({"true"}, options), -1);
    // The children that could not start are collected already.
    int status = 0;
    // With no children left, WNOHANG fails with ECHILD; an unreaped child would be returned
    // instead.
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

// A process that dies by SIGKILL takes with it the child it started to end with it, and
// leaves the one started without.
TEST(SpawnProcess, AChildThatEndsWithItsCallerDiesWithIt) {
    std::array<int, 2> report{};
    // The pipe carries both child pids from the forked caller. Close-on-exec keeps it out of the
    // sleep processes.
    ASSERT_EQ(::pipe2(report.data(), O_CLOEXEC), 0);
    const pid_t caller = ::fork();
    ASSERT_GE(caller, 0);
    if (caller == 0) {
        SpawnOptions bound;
        bound.endWithCaller = true;
        const std::array<pid_t, 2> children = {SpawnProcess({"sleep", "1000"}, bound),
                                               SpawnProcess({"sleep", "1000"}, SpawnOptions{})};
        // On a short write the caller exits, and the parent's size assertion then fails.
        if (::write(report[1], children.data(), sizeof children) != sizeof children) {
            ::_exit(1);
        }
        // Keeps the caller alive until the parent sends SIGKILL.
        for (;;) {
            ::pause();
        }
    }
    ::close(report[1]);
    std::array<pid_t, 2> children{};
    // The pids are read before the kill, since the caller cannot report them after it dies.
    const ssize_t got = ::read(report[0], children.data(), sizeof children);
    ::close(report[0]);
    ::kill(caller, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(caller, &status, 0), caller);
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof children));
    ASSERT_GT(children[0], 0);
    ASSERT_GT(children[1], 0);

    // Polls in 1 ms steps, up to 60000 rounds, for the bound child to end.
    for (int round = 0; round < 60000 && !test::ProcessHasEnded(children[0]); ++round) {
        ::usleep(1000);
    }
    EXPECT_TRUE(test::ProcessHasEnded(children[0]));
    // The unbound sleep outlives its caller, so the test kills it itself.
    EXPECT_FALSE(test::ProcessHasEnded(children[1]));
    ::kill(children[1], SIGKILL);
}

} // namespace
} // namespace kurofel
