#include "samplestore/SampleStoreOptions.h"

#include "common/Exceptions.h"

#include <charconv>

namespace kurofel::samplestore {

SampleStoreOptions ParseSampleStoreArguments(const std::vector<std::string>& args) {
    SampleStoreOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const auto& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            options.showHelp = true;
            continue;
        }
        if (arg != "--port" && arg != "--catalogue") {
            throw Exception("unknown argument \"" + arg + "\"");
        }
        if (i + 1 == args.size()) {
            throw Exception(arg + " needs a value");
        }
        const auto& value = args[++i];
        if (arg == "--catalogue") {
            if (value.empty()) {
                throw Exception("--catalogue needs a file name");
            }
            options.catalogue = value;
            continue;
        }
        const auto* end = value.data() + value.size();
        int port = -1;
        const auto result = std::from_chars(value.data(), end, port);
        if (value.empty() || result.ec != std::errc() || result.ptr != end || port < 0 ||
            port > 65535) {
            throw Exception("--port \"" + value + "\" is not a port number (0-65535)");
        }
        options.port = port;
    }
    return options;
}

} // namespace kurofel::samplestore
