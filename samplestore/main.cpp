// kurofel-samplestore: the bundled sample bookstore for the demo and the
// plug-in tests; see SampleStoreOptions.h for its command line.
#include "samplestore/Catalogue.h"
#include "samplestore/SampleStoreOptions.h"
#include "samplestore/SampleStoreServer.h"
#include "samplestore/StoreRouter.h"

#include "common/Clock.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

// The copy beside the program, else the one in the source tree.
std::filesystem::path DefaultCatalogue() {
    std::error_code error;
    // The error_code overloads report failure instead of throwing, so a system without
    // /proc/self/exe falls through to the source-tree copy.
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        auto beside = program.parent_path() / "catalogue.tsv";
        // is_regular_file returns false on error as well, so an unreadable folder also falls back.
        if (std::filesystem::is_regular_file(beside, error)) {
            return beside;
        }
    }
    // The path compiled in as this macro, the same one the catalogue tests load.
    return KUROFEL_SAMPLESTORE_SOURCE_CATALOGUE;
}

} // namespace

int main(int argc, char** argv) {
    using namespace kurofel::samplestore;
    SampleStoreOptions options;
    try {
        options = ParseSampleStoreArguments(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& e) {
        // Bad arguments print the message and then the usage, and exit with 2, apart from the 1 of
        // a failed load or bind below.
        std::fprintf(stderr, "kurofel-samplestore: %s\n%s", e.what(), kSampleStoreUsage.data());
        return 2;
    }
    if (options.showHelp) {
        std::fputs(kSampleStoreUsage.data(), stdout);
        return 0;
    }
    try {
        const auto file = options.catalogue.empty() ? DefaultCatalogue() : options.catalogue;
        const auto catalogue = LoadCatalogue(file);
        SampleStoreServer server(
            catalogue, kurofel::SystemClock(),
            [](std::string_view line) {
                std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
            },
            options.generation);
        // Each --cut target is registered before Bind and Run, so the very first request for it
        // already breaks off.
        for (const auto& target : options.cutTargets) {
            server.BreakOffOnce(target);
        }
        // Bind returns the port actually bound; with --port 0 the system picks one, and that
        // number is what the banner shows.
        const int port = server.Bind("127.0.0.1", options.port);
        std::printf("kurofel-samplestore: %zu books from %s, generation %d\n"
                    "listening on 127.0.0.1:%d - http://%s:%d/ and http://%s:%d/\n",
                    catalogue.Books().size(), file.c_str(), options.generation, port,
                    std::string(kTomorivaHost).c_str(), port, std::string(kPelboHost).c_str(),
                    port);
        // Run blocks, so the banner is flushed now; a piped stdout would otherwise hold it back.
        std::fflush(stdout);
        return server.Run() ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kurofel-samplestore: %s\n", e.what());
        return 1;
    }
}
