// The command line of kurofel-samplestore.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kurofel::samplestore {

inline constexpr int kDefaultStorePort = 18080;

struct SampleStoreOptions {
    int port = kDefaultStorePort;    // 0: any free port
    std::filesystem::path catalogue; // empty: the default catalogue
    bool showHelp = false;
};

inline constexpr std::string_view kSampleStoreUsage =
    "usage: kurofel-samplestore [--port N] [--catalogue FILE]\n"
    "Serves the sample stores on 127.0.0.1 (default port 18080):\n"
    "  http://tomo-riva.localhost:PORT/  and  http://pelbo.localhost:PORT/\n";

// The arguments after the program name; raises Exception naming the argument
// that is wrong.
SampleStoreOptions ParseSampleStoreArguments(const std::vector<std::string>& args);

} // namespace kurofel::samplestore
