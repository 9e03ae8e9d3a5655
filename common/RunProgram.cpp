#include "common/RunProgram.h"

#include "common/ControlBytes.h"
#include "common/ElfNote.h"
#include "common/Waits.h"
#include "platform/Fd.h"
#include "platform/ProgramDir.h"
#include "platform/Spawn.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

extern char** environ;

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

// Enough for a line that says why; the rest is read and dropped, so that the program never
// waits on a full pipe.
constexpr std::size_t kReasonBytes = 300;

// The reading end of the pipe a program may say why it failed through.
class ReasonPipe {
public:
    ReasonPipe() : ReasonPipe(OpenPipe()) {}
    // The end the child gets; -1 when there is no pipe.
    int ChildEnd() const { return writing_.Get(); }
    // Once the child has it.
    void CloseChildEnd() { writing_.Close(); }

    void Read() {
        char buffer[1024];
        while (reading_.Get() >= 0) {
            const ssize_t got = ::read(reading_.Get(), buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                return;
            }
            if (text_.size() < kReasonBytes) {
                text_.append(buffer, static_cast<std::size_t>(got));
            }
        }
    }
    // The first line, as text that the log and a terminal take as it is: the program may
    // have written anything.
    std::string FirstLine() const {
        std::string_view line = std::string_view(text_).substr(0, text_.find('\n'));
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        return ShownCp932Line(line, kReasonBytes);
    }

private:
    static std::array<int, 2> OpenPipe() {
        int ends[2] = {-1, -1};
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
            return {-1, -1};
        }
        return {ends[0], ends[1]};
    }
    explicit ReasonPipe(std::array<int, 2> ends) : reading_(ends[0]), writing_(ends[1]) {}

    Fd reading_;
    Fd writing_;
    std::string text_;
};

// The caller's environment, with the reason pipe named as the child's descriptor 3.
std::vector<std::string> EnvironmentWithReasonFd() {
    const std::string prefix = std::string(kReasonFdVariable) + "=";
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        if (std::string_view(*variable).substr(0, prefix.size()) != prefix) {
            variables.emplace_back(*variable);
        }
    }
    variables.push_back(prefix + "3");
    return variables;
}

RunResult WaitForExit(pid_t pid, ReasonPipe* reason = nullptr) {
    // The program's end wakes the wait at once (its pidfd turns readable), so that a quick
    // program costs no idle tail of the round; messages still run every 100 ms. A kernel
    // without pidfds gets the plain rounds. (The call is made directly: glibc 2.36's header
    // declares its wrapper without C linkage.)
    const Fd ended(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    for (;;) {
        if (reason != nullptr) {
            reason->Read();
        }
        if (const auto end = TryCollectEnd(pid)) {
            RunResult result{true, end->exitCode, end->signal, {}};
            if (reason != nullptr) {
                reason->Read();
                result.reason = reason->FirstLine();
            }
            return result;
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
// it and whatever it started are ended with it (EndStartedGroupsOnSignal); when this process
// dies unasked (SIGKILL), the program dies too.
pid_t SpawnWaitedFor(const std::vector<std::string>& argv, const std::filesystem::path& workDir,
                     ReasonPipe* reason = nullptr) {
    SpawnOptions options;
    options.workDir = workDir;
    options.ownProcessGroup = true;
    options.endWithCaller = true;
    if (reason != nullptr && reason->ChildEnd() >= 0) {
        options.passOn = reason->ChildEnd();
        options.environment = EnvironmentWithReasonFd();
    }
    const pid_t pid = SpawnProcess(argv, options);
    if (reason != nullptr) {
        reason->CloseChildEnd();
    }
    return pid;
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
    ReasonPipe reason;
    const pid_t pid = SpawnWaitedFor(argv, ProgramDir(), &reason);
    return pid > 0 ? WaitForExit(pid, &reason) : RunResult{};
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
