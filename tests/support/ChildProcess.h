// A program that a test or a benchmark runs as a real child process: its arguments and
// environment, its standard streams on pipes to the caller or on /dev/null, its exit status,
// and no child left behind (one that still runs when the object goes is stopped).
#pragma once

#include <csignal>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace kurofel::test {

// Long enough for a child on a loaded machine; one that takes longer is taken to hang.
inline constexpr int kChildWaitSeconds = 600;

// Where one of the child's standard streams goes.
enum class ChildStream {
    Inherit, // the caller's own
    Pipe,    // stdin: written by Write; stdout and stderr: one pipe read by ReadLine, ReadAll
    Discard, // /dev/null
};

struct ChildOptions {
    // The child's environment is the caller's without the variables named in `unset`, with
    // each "NAME=value" of `set` in place of any variable of that name.
    std::vector<std::string> unset;
    std::vector<std::string> set;
    // The child's current folder; empty: the caller's.
    std::filesystem::path workDir;
    ChildStream input = ChildStream::Inherit;
    // When not empty, the child's stdin reads this file (and `input` is not looked at).
    std::filesystem::path inputFile;
    ChildStream output = ChildStream::Inherit;
    ChildStream errors = ChildStream::Inherit;
    // Sent when the object goes while the child still runs; SIGTERM lets a server end on its
    // own terms. The child is then waited for.
    int stopSignal = SIGKILL;
};

class ChildProcess {
public:
    // Starts argv[0] (searched on PATH when it has no slash) with `argv`; throws
    // std::runtime_error when it cannot be started.
    explicit ChildProcess(const std::vector<std::string>& argv, ChildOptions options = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line of the output pipe without its "\n"; what came before when the output
    // ends, or `seconds` pass, first.
    std::string ReadLine(int seconds = kChildWaitSeconds);
    // Everything still to come on the output pipe, up to its end or until `seconds` pass.
    std::string ReadAll(int seconds = kChildWaitSeconds);

    // Writes to the input pipe; false when the child takes no more.
    bool Write(std::string_view bytes);
    // Closes the input pipe: the child reads the end of its input.
    void CloseInput();

    void Signal(int signal) const;
    void Kill() const { Signal(SIGKILL); }
    // Its process id, for a look at /proc while it runs.
    pid_t Pid() const { return pid_; }

    bool Running();
    // The exit code, or 128 + the number of the signal that ended it. -1 when it has not
    // ended within `seconds`: it is then killed.
    int Wait(int seconds = kChildWaitSeconds);

private:
    // Appends what the output pipe brings before `deadline` (monotonic seconds) to pending_;
    // false at its end or at the deadline.
    bool ReadMore(double deadline);

    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    std::string pending_;
    bool ended_ = false;
    int status_ = -1;
    int stopSignal_ = SIGKILL;
};

struct ChildResult {
    // As ChildProcess::Wait gives it; -1 also when the program could not be started.
    int exitCode = -1;
    // What it wrote to the output pipe, when `output` or `errors` asked for one.
    std::string output;
};

// Runs `argv` to its end; a child still running after `seconds` is killed.
ChildResult RunChild(const std::vector<std::string>& argv, ChildOptions options = {},
                     int seconds = kChildWaitSeconds);

// Whether the process has ended: it is gone, or waits for its parent to collect it. For a
// process the test did not start itself, such as a child of a child.
bool ProcessHasEnded(pid_t pid);

} // namespace kurofel::test
