// What every benchmark program shares: a monotonic clock for the runs timed by
// hand, and a reporter that keeps each benchmark's figures so that main() can
// print the ratios against the targets and the peers.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace kurofel::bench {

inline double MonotonicSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Runs a peer program (found on PATH) with `args` and returns what it printed; empty when
// it could not be started or did not end with exit code 0.
inline std::string CaptureOutput(const std::vector<std::string>& args) {
    int fds[2];
    if (args.empty() || pipe(fds) != 0) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string text;
    char buffer[256];
    ssize_t got;
    while ((got = read(fds[0], buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    close(fds[0]);
    if (rc != 0) {
        return {};
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : std::string();
}

class FigureReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (run.error_occurred) {
                continue;
            }
            const std::string name = run.run_name.function_name;
            seconds_[name] =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            const auto rate = run.counters.find("bytes_per_second");
            if (rate != run.counters.end()) {
                bytesPerSecond_[name] = rate->second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Wall seconds per iteration, by the benchmark's bare name; null when it did not run.
    const double* Seconds(const std::string& name) const { return Find(seconds_, name); }
    const double* BytesPerSecond(const std::string& name) const {
        return Find(bytesPerSecond_, name);
    }

private:
    static const double* Find(const std::map<std::string, double>& map, const std::string& name) {
        const auto it = map.find(name);
        return it == map.end() ? nullptr : &it->second;
    }

    std::map<std::string, double> seconds_;
    std::map<std::string, double> bytesPerSecond_;
};

} // namespace kurofel::bench
