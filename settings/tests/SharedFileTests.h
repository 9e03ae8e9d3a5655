// Helpers for the tests of the files that the programs share: running a piece of a test in
// several processes at once, the permission bits a file got, and an environment variable
// set for one test.
#pragma once

#include "tests/support/ScopedEnv.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kurofel::test {

// The permission bits of the file; 07777 when it cannot be inspected.
inline unsigned FileMode(const std::filesystem::path& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_mode & 07777 : 07777;
}

// Calls body(i) in `count` child processes (i = 0 .. count - 1) and waits for them; true when
// each returned normally. The children start together, when all have been forked.
inline bool RunInChildren(int count, const std::function<void(int)>& body) {
    int gate[2];
    if (::pipe(gate) != 0) {
        return false;
    }
    std::vector<pid_t> children;
    for (int i = 0; i < count; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(gate[1]);
            char go = 0;
            // Returns at end of file, once the parent has closed its end.
            [[maybe_unused]] const ssize_t ignored = ::read(gate[0], &go, 1);
            int status = 0;
            try {
                body(i);
            } catch (...) {
                status = 1;
            }
            ::_exit(status);
        }
        if (pid > 0) {
            children.push_back(pid);
        }
    }
    ::close(gate[0]);
    ::close(gate[1]);
    bool allDone = static_cast<int>(children.size()) == count;
    for (const pid_t pid : children) {
        int status = 0;
        allDone = ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
                  WEXITSTATUS(status) == 0 && allDone;
    }
    return allDone;
}

} // namespace kurofel::test
