#include "common/RunProgram.h"

#include "common/ElfNote.h"
#include "common/Waits.h"
#include "platform/Fd.h"
#include "platform/ProgramDir.h"
#include "platform/Spawn.h"

#include <cctype>
#include <mutex>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

namespace kurofel {

namespace {

std::mutex openerMutex;
ShellOpener shellOpener;

std::vector<std::string> OpenerCommand(const std::string& target) {
    ShellOpener opener;
    {
        std::lock_guard lock(openerMutex);
        opener = shellOpener;
    }
    if (opener) {
        return opener(target);
    }
    return {"xdg-open", target};
}

RunResult WaitForExit(pid_t pid) {
    // The program's end wakes the wait at once (its pidfd turns readable), so that a quick
    // program costs no idle tail of the round; messages still run every 100 ms. A kernel
    // without pidfds gets the plain rounds. (The call is made directly: glibc 2.36's header
    // declares its wrapper without C linkage.)
    const Fd ended(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    for (;;) {
        if (const auto exitCode = TryCollectExit(pid)) {
            return {true, *exitCode};
        }
        if (ended.Get() >= 0) {
            pollfd watch{ended.Get(), POLLIN, 0};
            ::poll(&watch, 1, 100);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ProcessMessages();
    }
}

// "scheme:..." as in http://, https://, mailto:
bool IsUrl(const std::string& target) {
    const auto colon = target.find(':');
    if (colon == std::string::npos || colon < 2 ||
        !std::isalpha(static_cast<unsigned char>(target[0]))) {
        return false;
    }
    for (std::size_t i = 1; i < colon; ++i) {
        const auto c = static_cast<unsigned char>(target[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') {
            return false;
        }
    }
    return true;
}

// What to start for `target` and where: a program file itself, anything else through
// the opener. A local target is made absolute first, since it runs in its own folder.
struct ShellCommand {
    std::vector<std::string> argv;
    std::filesystem::path workDir;
};

ShellCommand CommandFor(const std::string& target, bool runPrograms) {
    if (target.empty()) {
        return {};
    }
    if (IsUrl(target)) {
        return {OpenerCommand(target), {}};
    }
    std::error_code ec;
    const auto file = std::filesystem::absolute(target, ec);
    if (ec) {
        return {};
    }
    if (runPrograms && IsProgramFile(file)) {
        return {{file.string()}, file.parent_path()};
    }
    return {OpenerCommand(file.string()), file.parent_path()};
}

// A waited-for program leads a process group of its own: when this process is told to end,
// it and whatever it started are ended with it (EndStartedGroupsOnSignal).
pid_t SpawnWaitedFor(const std::vector<std::string>& argv, const std::filesystem::path& workDir) {
    SpawnOptions options;
    options.workDir = workDir;
    options.ownProcessGroup = true;
    return SpawnProcess(argv, options);
}

} // namespace

bool IsProgramFile(const std::filesystem::path& file) {
    struct stat info {};
    if (stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    return (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0 || IsElfFile(file);
}

bool RunProgram(const std::vector<std::string>& argv) {
    const pid_t pid = SpawnProcess(argv, std::filesystem::path());
    CollectWhenEnded(pid);
    return pid > 0;
}

RunResult RunAndWait(const std::vector<std::string>& argv) {
    const pid_t pid = SpawnWaitedFor(argv, ProgramDir());
    return pid > 0 ? WaitForExit(pid) : RunResult{};
}

void SetShellOpener(ShellOpener opener) {
    std::lock_guard lock(openerMutex);
    shellOpener = std::move(opener);
}

RunResult ShellExecuteWait(const std::string& fileName) {
    const auto command = CommandFor(fileName, true);
    const pid_t pid = SpawnWaitedFor(command.argv, command.workDir);
    return pid > 0 ? WaitForExit(pid) : RunResult{};
}

bool ShellOpen(const std::string& target) {
    const auto command = CommandFor(target, false);
    const pid_t pid = SpawnProcess(command.argv, command.workDir);
    CollectWhenEnded(pid);
    return pid > 0;
}

} // namespace kurofel
