// GetHttpFile fetching a 50 MB document from a server on 127.0.0.1 into a file, side by
// side with `curl -s -o` fetching the same document; the target is at most twice curl's
// time.
#include "bench/BenchSupport.h"
#include "plugins/core/PlugInEngine.h"
#include "tests/support/FakeHttpServer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace kurofel;

// 50 MiB; each benchmark checks that exactly this many bytes arrived.
constexpr std::size_t kBodyBytes = 50u * 1024 * 1024;
constexpr const char* kTarget = "/big.html";

// The server, a program folder whose settings admit the document, and the engine.
struct Setup {
    test::FakeHttpServer server;
    std::filesystem::path folder;
    std::unique_ptr<TPlugInEngine> engine;

    // The body repeats the alphabet, a to z, so it is plain text of the set size; the route is
    // registered before any fetch.
    Setup() {
        std::string body(kBodyBytes, '\0');
        for (std::size_t i = 0; i < body.size(); ++i) {
            body[i] = static_cast<char>('a' + i % 26);
        }
        server.Route(kTarget, test::FakeResponse::Text(std::move(body)));

        std::string pattern =
            (std::filesystem::temp_directory_path() / "kurofel-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        folder = pattern;
        // Written before the engine is made on this folder: TimeOut_Text 30, and MaxFileBytes
        // 104857600, which is 100 MiB, twice the body.
        std::ofstream(folder / "Kurofel.ini", std::ios::binary)
            << "[TSetup]\r\nTimeOut_Text=30\r\n[Tomoriva]\r\nMaxFileBytes=104857600\r\n";
        engine = std::make_unique<TPlugInEngine>(TomorivaProfile(), folder);
    }
    // The engine is destroyed before its folder is removed.
    ~Setup() {
        engine.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

// One Setup serves both benchmarks and is built on first use, before either timing loop starts, so
// the body and the server are made once and not timed.
Setup& Shared() {
    static Setup setup;
    return setup;
}

void BM_GetHttpFile(benchmark::State& state) {
    Setup& s = Shared();
    const std::string url = s.server.Url(kTarget);
    const auto file = s.folder / "page.html";
    for (auto _ : state) {
        // Any other count ends the benchmark with an error, and the reporter then keeps no figure
        // for it.
        if (s.engine->GetHttpFile(url, file) != static_cast<std::int64_t>(kBodyBytes)) {
            state.SkipWithError("GetHttpFile failed");
            break;
        }
        // The window would take the queued status texts; the bench drops them.
        s.engine->Progress().Take();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(kBodyBytes));
}

void BM_CurlOutput(benchmark::State& state) {
    Setup& s = Shared();
    const std::string url = s.server.Url(kTarget);
    const std::string file = (s.folder / "curl.html").string();
    for (auto _ : state) {
        // An exit code of -1 is taken as curl not having started, kept apart from curl's own
        // failure below.
        const int exitCode = test::RunChild({"curl", "-s", "-o", file, url}).exitCode;
        if (exitCode == -1) {
            state.SkipWithError("curl cannot be run");
            break;
        }
        // curl's exit code alone is not enough: the file must also hold the whole body.
        if (exitCode != 0 || std::filesystem::file_size(file) != kBodyBytes) {
            state.SkipWithError("curl failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(kBodyBytes));
}

// Wall time, because curl's work happens in a child process that this thread's CPU time does not
// count; each benchmark runs at least two seconds.
BENCHMARK(BM_GetHttpFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_CurlOutput)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // Wall seconds per iteration, or null for a benchmark that was filtered out or ended with an
    // error.
    const double* ours = reporter.Seconds("BM_GetHttpFile");
    const double* curl = reporter.Seconds("BM_CurlOutput");
    std::printf("\n-- targets\n");
    if (ours != nullptr && curl != nullptr) {
        // A ratio of 2 or less meets the target: 800 ms against curl's 500 ms prints 1.60.
        std::printf("GetHttpFile 50 MB %8.1f ms, curl -o %8.1f ms  (GetHttpFile / curl: %.2f, "
                    "target <= 2)\n",
                    *ours * 1e3, *curl * 1e3, *ours / *curl);
    } else {
        std::printf("GetHttpFile or curl did not run: no comparison\n");
    }
    return 0;
}
