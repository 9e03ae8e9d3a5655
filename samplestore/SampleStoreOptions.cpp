/*
 * Turns command-line arguments into SampleStoreOptions. Help flags set showHelp and parsing goes
 * on. The four known options each take the next argument as their value, and anything else throws
 * Exception.
 */
#include "samplestore/SampleStoreOptions.h"

#include "common/Exceptions.h"

#include <charconv>

namespace kurofel::samplestore {
namespace {

// The whole of `value` as a number from min to max; raises Exception with `what`.
int ReadNumber(const std::string& arg, const std::string& value, int min, int max,
               std::string_view what) {
    // from_chars must consume the whole value, so "80x" fails, while leading zeros pass and "0080"
    // gives 80; an empty value is refused by its own test.
    const auto* end = value.data() + value.size();
    int number = -1;
    const auto result = std::from_chars(value.data(), end, number);
    if (value.empty() || result.ec != std::errc() || result.ptr != end || number < min ||
        number > max) {
        throw Exception(arg + " \"" + value + "\" is not " + std::string(what) + " (" +
                        std::to_string(min) + "-" + std::to_string(max) + ")");
    }
    return number;
}

} // namespace

SampleStoreOptions ParseSampleStoreArguments(const std::vector<std::string>& args) {
    SampleStoreOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const auto& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            options.showHelp = true;
            continue;
        }
        if (arg != "--port" && arg != "--catalogue" && arg != "--generation" && arg != "--cut") {
            throw Exception("unknown argument \"" + arg + "\"");
        }
        if (i + 1 == args.size()) {
            throw Exception(arg + " needs a value");
        }
        // The value is taken even when it starts with --, so "--port --help" fails as a port
        // number.
        const auto& value = args[++i];
        if (arg == "--catalogue") {
            if (value.empty()) {
                throw Exception("--catalogue needs a file name");
            }
            options.catalogue = value;
        } else if (arg == "--cut") {
            if (!value.starts_with("/")) {
                throw Exception("--cut \"" + value + "\" is not a path beginning with /");
            }
            // Each --cut adds a path, while a repeated --port, --catalogue or --generation keeps
            // the last value.
            options.cutTargets.push_back(value);
        } else if (arg == "--generation") {
            options.generation = ReadNumber(arg, value, 1, kMaxGeneration, "an edition number");
        } else {
            // Port 0 is accepted.
            options.port = ReadNumber(arg, value, 0, 65535, "a port number");
        }
    }
    return options;
}

} // namespace kurofel::samplestore
