// What every benchmark program shares: a monotonic clock for the runs timed by
// hand, the output of a peer program, and a reporter that keeps each benchmark's figures so that
// main() can print the ratios against the targets and the peers.
#pragma once

#include "tests/support/ChildProcess.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <time.h>
#include <vector>

namespace kurofel::bench {

// A double-byte CP932 text of `chars` characters from the first kanji rows.
inline std::string Kanji(std::mt19937& rng, int chars) {
    std::uniform_int_distribution<int> lead(0x88, 0x97);
    std::uniform_int_distribution<int> trail(0x40, 0xFC);
    std::string text;
    for (int i = 0; i < chars; ++i) {
        int t = trail(rng);
        if (t == 0x7F) {
            ++t;
        }
        text.push_back(static_cast<char>(lead(rng)));
        text.push_back(static_cast<char>(t));
    }
    return text;
}

// A new private folder "<name>.XXXXXX" in the temporary folder; ends the program when none
// can be made.
inline std::filesystem::path MakeTempFolder(const std::string& name) {
    std::string pattern = (std::filesystem::temp_directory_path() / (name + ".XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    return pattern;
}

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
            // With --benchmark_repetitions each figure is the best repetition's.
            if (run.error_occurred || run.run_type == Run::RT_Aggregate) {
                continue;
            }
            const std::string name = run.run_name.function_name;
            const double unit = benchmark::GetTimeUnitMultiplier(run.time_unit);
            const double cpu = run.GetAdjustedCPUTime() / unit;
            if (const auto known = cpuSeconds_.find(name);
                known == cpuSeconds_.end() || cpu < known->second) {
                cpuSeconds_[name] = cpu;
            }
            const double seconds = run.GetAdjustedRealTime() / unit;
            const auto known = seconds_.find(name);
            if (known != seconds_.end() && known->second <= seconds) {
                continue;
            }
            seconds_[name] = seconds;
            const auto rate = run.counters.find("bytes_per_second");
            if (rate != run.counters.end()) {
                bytesPerSecond_[name] = rate->second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Wall seconds per iteration, by the benchmark's bare name; null when it did not run.
    const double* Seconds(const std::string& name) const { return Find(seconds_, name); }
    // The CPU seconds of the benchmark's own thread (the fewest of its repetitions).
    const double* CpuSeconds(const std::string& name) const { return Find(cpuSeconds_, name); }
    const double* BytesPerSecond(const std::string& name) const {
        return Find(bytesPerSecond_, name);
    }

private:
    static const double* Find(const std::map<std::string, double>& map, const std::string& name) {
        const auto it = map.find(name);
        return it == map.end() ? nullptr : &it->second;
    }

    std::map<std::string, double> seconds_;
    std::map<std::string, double> cpuSeconds_;
    std::map<std::string, double> bytesPerSecond_;
};

} // namespace kurofel::bench
