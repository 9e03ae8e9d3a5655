// Starting other programs without a shell: an argv array and a working folder, and
// collecting how they ended.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kurofel {

// Where one of the child's standard streams goes: an open descriptor of the caller, or
// one of these.
inline constexpr int kSpawnInherit = -1;
inline constexpr int kSpawnNull = -2; // /dev/null

struct SpawnOptions {
    std::filesystem::path workDir; // empty: the caller's current folder
    int input = kSpawnInherit;
    int output = kSpawnInherit;
    int errors = kSpawnInherit;
    // A descriptor of the caller that the child gets as its descriptor 3 (kSpawnInherit:
    // none). Nothing else beyond the standard streams reaches the child.
    int passOn = kSpawnInherit;
    // The child's whole environment as "NAME=value" entries; nothing: the caller's own.
    std::optional<std::vector<std::string>> environment;
    // The child leads a process group of its own (its id is the group's), so that it and
    // everything it starts can be ended together.
    bool ownProcessGroup = false;
    // The child is killed when this process dies, by whatever signal, or when the thread
    // that started it ends first. For programs the starting thread waits for (plug-ins,
    // sendmail): a program started for the user (a browser) must outlive us.
    bool endWithCaller = false;
};

// Starts argv[0] with argv as its arguments and returns its process id, or -1 when it
// could not be started (empty argv, no such program, not executable, no such working
// folder). A program name with a slash is taken relative to the caller's current folder
// (not to `workDir`); one without is searched on PATH. `workDir` empty keeps the
// caller's current folder. The child gets the caller's environment, default signal
// handling and none of the caller's open files beyond stdin, stdout and stderr.
pid_t SpawnProcess(const std::vector<std::string>& argv, const std::filesystem::path& workDir);

// The same with the child's stdin, stdout, stderr and environment taken from `options`. A
// descriptor given there is the child's own even when the caller marked it close-on-exec.
pid_t SpawnProcess(const std::vector<std::string>& argv, const SpawnOptions& options);

// How a child ended: its exit status (the exit code, or 128 + the number of the signal that
// ended it; -1 when it can no longer be waited for, someone else having collected it) and
// the signal, 0 when it exited.
struct ChildEnd {
    int exitCode = -1;
    int signal = 0;
};

// Checks without blocking whether the child has ended: how, once it has; nothing while it
// runs. The ended child is collected here; call it from one thread per child only.
std::optional<ChildEnd> TryCollectEnd(pid_t pid);

// The same, only its exit status.
std::optional<int> TryCollectExit(pid_t pid);

// Collects the child in the background when it ends, for programs nobody waits for,
// so that none of them stays behind as a zombie.
void CollectWhenEnded(pid_t pid);

// For a process that is about to end: no child is started from now on. True once called.
void StopSpawning();
bool SpawningStopped();

// Sends `signal` to the process groups of the children started with ownProcessGroup that
// have not been collected yet (each child's id is its group's). A group whose leader has been
// collected is never signalled: its number may belong to another process by then. Once
// StopSpawning has been called, the leaders are no longer collected, so that every group
// stays safe to signal until the process is gone.
void SignalStartedGroups(int signal);

// Whether a child started with ownProcessGroup still runs (has not ended, collected or not).
bool StartedGroupLeadersRun();

} // namespace kurofel
