// Starting other programs without a shell: posix_spawn with an argv array and a
// working folder, and collecting how they ended.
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
    // The child's whole environment as "NAME=value" entries; nothing: the caller's own.
    std::optional<std::vector<std::string>> environment;
    // The child leads a process group of its own (its id is the group's), so that it and
    // everything it starts can be ended together.
    bool ownProcessGroup = false;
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

// Checks without blocking whether the child has ended: its exit status (the exit code,
// or 128 + the number of the signal that ended it) once it has, nothing while it runs.
// -1 when it can no longer be waited for (someone else collected it).
std::optional<int> TryCollectExit(pid_t pid);

// Collects the child in the background when it ends, for programs nobody waits for,
// so that none of them stays behind as a zombie.
void CollectWhenEnded(pid_t pid);

// For a process that is about to end: no child is started from now on, and the result names
// the process groups of the children started with ownProcessGroup that have not been
// collected yet (each child's id is its group's).
std::vector<pid_t> StopSpawning();

} // namespace kurofel
