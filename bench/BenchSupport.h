// What every benchmark program shares: a monotonic clock for the runs timed by
// hand, the output of a peer program, and a reporter that keeps each benchmark's figures so that
// main() can print the ratios against the targets and the peers.
#pragma once

#include "tests/support/ChildProcess.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <time.h>
#include <vector>

namespace kurofel::bench {

inline double MonotonicSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Runs a peer program (found on PATH) with `args` and returns what it printed; empty when
// it could not be started or did not end with exit code 0.
inline std::string CaptureOutput(const std::vector<std::string>& args) {
    test::ChildOptions options;
    options.output = test::ChildStream::Pipe;
    const test::ChildResult run = test::RunChild(args, options);
    return run.exitCode == 0 ? run.output : std::string();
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
