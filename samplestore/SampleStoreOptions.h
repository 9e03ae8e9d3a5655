// The command line of kurofel-samplestore.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kurofel::samplestore {

inline constexpr int kDefaultStorePort = 18080;
inline constexpr int kMaxGeneration = 999999;

struct SampleStoreOptions {
    int port = kDefaultStorePort;    // 0: any free port
    std::filesystem::path catalogue; // empty: the default catalogue
    int generation = 1;              // the edition every list page names
    // Request targets (path and query) whose first answer breaks off halfway.
    std::vector<std::string> cutTargets;
    bool showHelp = false;
};

inline constexpr std::string_view kSampleStoreUsage =
    "usage: kurofel-samplestore [--port N] [--catalogue FILE] [--generation N]\n"
    "                           [--cut TARGET]...\n"
    "Serves the sample stores on 127.0.0.1 (default port 18080):\n"
    "  http://tomo-riva.localhost:PORT/  and  http://pelbo.localhost:PORT/\n"
    "--generation N (1-999999, default 1) is the edition the list pages name:\n"
    "another number changes every list page, so the plug-ins read them again.\n"
    "--cut TARGET (a path with its query, such as /contents/rm/bunko.asp) makes the\n"
    "first answer to TARGET stop halfway and close the connection, with no\n"
    "Content-Length: a connection that drops. Later requests are answered whole.\n";

// The arguments after the program name; raises Exception naming the argument
// that is wrong.
SampleStoreOptions ParseSampleStoreArguments(const std::vector<std::string>& args);

} // namespace kurofel::samplestore
