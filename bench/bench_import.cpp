// The import of new releases into the book table: 10,000 lines into 30,000 books and 5,000
// into 200,000, the close and reopen of the table and its write-back included, beside a Python
// reference of the same load, merge and write over dicts (bench/import_reference.py) on the
// same files, with the time of each step and the floor of reading and copying the book file.
// Then 200,000 lines into an empty program folder twice: through the import alone, and through
// the whole automatic run of the program (`Kurofel /auto`, offscreen, installed alone in a
// folder of its own with a plug-in that adds nothing, so that no store is asked), whose time
// includes the plug-in's start, the window, the status line, the pruning and the saves around
// the import, and whose peak resident memory is measured by /usr/bin/time. A start sleeps a random
// 0 to 999 ms before it takes the instance lock, so that starts at one instant do not collide; that
// sleep is no work: the whole run is the time from the start to the exit less the sleep, which is
// seen in /proc while it lasts. The time with the sleep is shown beside it.
#include "bench/BenchSupport.h"
#include "bench/SilentMainWindow.h"
#include "common/Clock.h"
#include "common/LogFile.h"
#include "database/BookTables.h"
#include "database/ImportKurofelMas.h"
#include "database/MainData.h"
#include "database/MainState.h"
#include "database/MainWindowPort.h"
#include "settings/SetupConfig.h"
#include "tests/support/Cat.h"
#include "tests/support/TempInstall.h"
#include "tests/support/TempProgramFolder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace kurofel;
namespace fs = std::filesystem;

struct Workload {
    const char* name;
    int books;
    int lines;
    double target; // seconds
};

constexpr Workload kWorkloads[] = {
    {"BM_Import10kInto30k", 30000, 10000, 1.0},
    {"BM_Import5kInto200k", 200000, 5000, 0.6},
};
// Ours / the Python reference over the same steps.
constexpr double kReferenceRatioTarget = 0.5;
constexpr double kPeakMemoryTargetMB = 250;

using NoWindow = bench::SilentMainWindow;

std::string Kanji(std::mt19937& rng, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
        const unsigned lead = std::uniform_int_distribution<unsigned>(0x89, 0x97)(rng);
        unsigned trail = std::uniform_int_distribution<unsigned>(0x40, 0xFB)(rng);
        if (trail == 0x7F) {
            ++trail;
        }
        s.push_back(static_cast<char>(lead));
        s.push_back(static_cast<char>(trail));
    }
    return s;
}

// One line of the new-release file, an ordinary book with a random author, publisher and memo.
void WriteNewRelease(std::ostream& csv, std::mt19937& rng, const std::string& code,
                     const std::string& title, const std::string& url, int date, int price) {
    int y, m, d;
    DecodeDate(TDateTime(date), y, m, d);
    char day[16];
    std::snprintf(day, sizeof day, "%04d%02d%02d", y, m, d);
    csv << '"' << code << "\",\"" << title << "\",\"\",\"" << Kanji(rng, 3) << "\",\"\",\"\",\""
        << Kanji(rng, 4) << "\"," << price << ",0,\"\",\"\",\"" << day << "\",0,0,\""
        << Kanji(rng, 20) << "\",\"" << url << "\"\r\n";
}

struct GeneratedBook {
    std::string isbn, title, author, url;
    int price;
    int date;
};

// The books, the new-release lines (a third known by ISBN, some of them with a date moved far,
// a sixth known by title only, the rest new) and the folder that holds the files. Texts are
// double-byte already, so that the import's width conversion leaves them as the reference
// reads them.
class Fixture {
public:
    explicit Fixture(const Workload& w) {
        char pattern[] = "/tmp/kurofel-bench-import-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            std::abort();
        }
        dir_ = pattern;
        std::mt19937 rng(20261214u + static_cast<unsigned>(w.books));
        std::vector<GeneratedBook> books;
        books.reserve(static_cast<std::size_t>(w.books));
        for (int i = 0; i < w.books; ++i) {
            GeneratedBook b;
            b.isbn = test::Cat("4", std::to_string(100000000 + i));
            b.title = Kanji(rng, 8);
            b.author = Kanji(rng, 3);
            b.url = "https://shop.example/b/" + std::to_string(i);
            b.price = 500 + i % 1500;
            b.date = 46300 + i % 120;
            books.push_back(std::move(b));
        }
        WriteBooks(books);
        std::ofstream csv(dir_ / "KurofelMas.src", std::ios::binary);
        for (int i = 0; i < w.lines; ++i) {
            const int pick = std::uniform_int_distribution<int>(0, w.books - 1)(rng);
            const GeneratedBook& b = books[static_cast<std::size_t>(pick)];
            std::string code, title, url;
            int date;
            switch (i % 6) {
            case 0:
            case 1:
                code = b.isbn;
                title = b.title;
                url = b.url;
                date = b.date + (i % 12 == 0 ? 40 : 3);
                break;
            case 2:
                code = "979" + std::to_string(1000000000 + i);
                title = b.title;
                url = "https://www.tomo-riva.example/b/" + std::to_string(i);
                date = b.date;
                break;
            default:
                code = test::Cat("4", std::to_string(600000000 + i));
                title = Kanji(rng, 8);
                url = "https://shop.example/n/" + std::to_string(i);
                date = 46300 + i % 90;
                break;
            }
            WriteNewRelease(csv, rng, code, title, url, date, 400 + i % 2000);
        }
    }
    ~Fixture() {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    const fs::path& Dir() const { return dir_; }

    // Puts the untouched book file and new-release file back.
    void Reset() const {
        fs::copy_file(dir_ / "KurofelMas.pristine", dir_ / "KurofelMas.dat",
                      fs::copy_options::overwrite_existing);
        fs::copy_file(dir_ / "KurofelMas.src", dir_ / "KurofelMas.csv",
                      fs::copy_options::overwrite_existing);
    }

private:
    void WriteBooks(const std::vector<GeneratedBook>& books) {
        BookTables tables(dir_);
        TVaskMemTable& t = tables.TableMas;
        t.Open();
        std::ofstream tsv(dir_ / "books.tsv", std::ios::binary);
        int row = 0;
        for (const GeneratedBook& b : books) {
            ++row;
            t.Append();
            t.FieldByName("RowID").SetAsInteger(row);
            t.FieldByName("ISBN").SetAsString(b.isbn);
            t.FieldByName("SyoName").SetAsString(b.title);
            t.FieldByName("Choname").SetAsString(b.author);
            t.FieldByName("Price").SetAsInteger(b.price);
            t.FieldByName("ReleaseDate").SetAsDateTime(TDateTime(b.date));
            t.FieldByName("filename").SetAsString(b.url);
            t.FieldByName("maintdate").SetAsDateTime(TDateTime(46300));
            t.FieldByName("ISBNC").SetAsInteger(0);
            t.FieldByName("Flag").SetAsInteger(4);
            t.Post();
            tsv << row << '\t' << b.isbn << '\t' << b.title << '\t' << b.author << "\t\t\t"
                << b.price << '\t' << b.date << "\t\t" << b.url << "\t46300\t0\t4\t\t\r\n";
        }
        t.Close();
        fs::rename(dir_ / "KurofelMas.dat", dir_ / "KurofelMas.pristine");
    }

    fs::path dir_;
};

struct Result {
    ImportOutcome outcome;
    int rows = 0;
    // The steps of the fastest run.
    ImportTimes best;
    double bestTotal = 0;
};
Result g_results[2];

double Total(const ImportTimes& t) {
    return t.load + t.merge + t.renumber + t.save;
}

void KeepFastest(Result& result) {
    const double total = Total(result.outcome.times);
    if (result.bestTotal == 0 || total < result.bestTotal) {
        result.bestTotal = total;
        result.best = result.outcome.times;
    }
}

void RunImport(benchmark::State& state, int which) {
    const Workload& w = kWorkloads[which];
    // Destroyed at exit, which removes their folders from /tmp.
    static std::unique_ptr<Fixture> fixtures[2];
    if (fixtures[which] == nullptr) {
        fixtures[which] = std::make_unique<Fixture>(w);
    }
    const Fixture& fixture = *fixtures[which];
    for (auto _ : state) {
        state.PauseTiming();
        fixture.Reset();
        MainState mainState;
        mainState.LastRunDate = EncodeDate(2026, 12, 14);
        TLogFile log;
        SetupConfig setup(fixture.Dir());
        NoWindow window;
        MainData data(fixture.Dir(), mainState, log, setup, window);
        state.ResumeTiming();
        g_results[which].outcome =
            ImportKurofelMas(data, fixture.Dir() / "KurofelMas.csv", PlugInLock::HeldByCaller);
        state.PauseTiming();
        g_results[which].rows = mainState.NextRowID - 1;
        KeepFastest(g_results[which]);
        state.ResumeTiming();
    }
}

void BM_Import10kInto30k(benchmark::State& state) {
    RunImport(state, 0);
}
void BM_Import5kInto200k(benchmark::State& state) {
    RunImport(state, 1);
}
BENCHMARK(BM_Import10kInto30k)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Import5kInto200k)->Unit(benchmark::kMillisecond)->Iterations(3);

// 200,000 lines for an empty program folder: five in six are new books, the sixth names the
// book of five lines before again with its date moved by 40 days. All are released from
// tomorrow on, so that the pruning after the import keeps every book.
constexpr int kWholeRunLines = 200000;
constexpr double kWholeRunTarget = 1.5; // whole run / import alone

class WholeRunFixture {
public:
    WholeRunFixture() {
        char pattern[] = "/tmp/kurofel-bench-auto-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            std::abort();
        }
        dir_ = pattern;
        std::mt19937 rng(20261215u);
        const int tomorrow = static_cast<int>(DateOf(SystemClock().Now()).Value) + 1;
        std::ofstream csv(dir_ / "KurofelMas.src", std::ios::binary);
        for (int i = 0; i < kWholeRunLines; ++i) {
            const bool again = i % 6 == 5;
            const int book = again ? i - 5 : i;
            WriteNewRelease(csv, rng, std::to_string(4600000000LL + book), Kanji(rng, 8),
                            "https://shop.example/n/" + std::to_string(book),
                            tomorrow + book % 90 + (again ? 40 : 0), 400 + i % 2000);
        }
    }
    ~WholeRunFixture() {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    // The folder `name`, emptied, holding only the new-release file.
    fs::path FreshFolder(const std::string& name) const {
        const fs::path folder = dir_ / name;
        fs::remove_all(folder);
        fs::create_directories(folder);
        fs::copy_file(dir_ / "KurofelMas.src", folder / kNewReleaseFile);
        return folder;
    }

    // A fresh program folder `name` for the whole run: the new-release file and a plug-in that
    // adds nothing, so that the run imports that file as it would after a store's update.
    fs::path FreshProgramFolder(const std::string& name) const {
        const fs::path folder = FreshFolder(name);
        test::WriteIdlePlugIn(folder);
        return folder;
    }

    // The program installed alone: the store plug-ins built beside it stay out of the run.
    const fs::path& Program() const { return install_.Program(); }

private:
    fs::path dir_;
    test::TempInstall install_{KUROFEL_PROGRAM};
};

const WholeRunFixture& WholeRun() {
    static const WholeRunFixture fixture;
    return fixture;
}

struct WholeRunResult {
    ImportOutcome outcome;
    int rows = 0;
    int exitCode = -1;
    double fromStart = 0; // the whole run timed from the program's start, per run
} g_alone, g_whole;
double g_peakMB = 0;
int g_sleepsUnseen = 0; // whole runs whose start's sleep was not seen in /proc

// The books that the book file in `folder` holds; -1 when it does not load.
int StoredBooks(const fs::path& folder) {
    try {
        BookTables tables(folder);
        tables.TableMas.Open();
        const int rows = tables.TableMas.RecordCount();
        tables.TableMas.CloseWithoutSaving();
        return rows;
    } catch (const std::exception&) {
        return -1;
    }
}

// The program as a timer runs it, on the program folder `home`: offscreen, with a runtime
// folder (its single-instance lock) and a settings folder of its own, its output discarded.
test::ChildOptions AutomaticRunOptions(const fs::path& home, const fs::path& runtime,
                                       const fs::path& config) {
    test::ChildOptions options;
    options.unset = {"DISPLAY", "WAYLAND_DISPLAY"};
    options.set = {"KUROFEL_HOME=" + home.string(), "QT_QPA_PLATFORM=offscreen",
                   "XDG_RUNTIME_DIR=" + runtime.string(), "XDG_CONFIG_HOME=" + config.string()};
    options.output = test::ChildStream::Discard;
    options.errors = test::ChildStream::Discard;
    return options;
}

struct AutomaticRun {
    int exitCode = -1; // -1 when it did not start or did not end normally
    double fromStart = 0;
    double sleep = 0; // the start's random sleep
    bool sleepSeen = false;
};

// The number of the system call that the main thread of `pid` is blocked in; -1 when it runs
// or cannot be read.
long BlockedInCall(const std::string& syscallFile) {
    std::ifstream in(syscallFile);
    long number = -1;
    return in >> number ? number : -1;
}

// Runs the program on `home`, timing it from its start to its exit, and its random sleep at
// the start: the first time its main thread is seen blocked in clock_nanosleep until the first
// time it is seen out of it, a look every 50 microseconds.
AutomaticRun RunAutomatic(const fs::path& program, const fs::path& home, const fs::path& runtime,
                          const fs::path& config) {
    AutomaticRun run;
    const double start = bench::MonotonicSeconds();
    std::optional<test::ChildProcess> started;
    try {
        started.emplace(std::vector<std::string>{program.string(), "/auto"},
                        AutomaticRunOptions(home, runtime, config));
    } catch (const std::exception&) {
        return run;
    }
    test::ChildProcess& child = *started;
    std::atomic<bool> ended{false};
    std::thread watch([&] {
        const std::string file = "/proc/" + std::to_string(child.Pid()) + "/syscall";
        double asleep = 0;
        while (!ended) {
            const bool sleeping = BlockedInCall(file) == SYS_clock_nanosleep;
            const double now = bench::MonotonicSeconds();
            if (sleeping && asleep == 0) {
                asleep = now;
            } else if (!sleeping && asleep > 0) {
                run.sleep = now - asleep;
                run.sleepSeen = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    const int exitCode = child.Wait();
    const double end = bench::MonotonicSeconds();
    ended = true;
    watch.join();
    run.exitCode = exitCode >= 128 ? -1 : exitCode;
    run.fromStart = end - start;
    return run;
}

// The peak resident memory in MB of one more automatic run, as /usr/bin/time reports it; 0
// when it could not be measured.
double PeakMemoryOfAutomaticRun(const fs::path& program, const fs::path& home,
                                const fs::path& runtime, const fs::path& config) {
    const fs::path report = home / "time.txt";
    if (test::RunChild(
            {"/usr/bin/time", "-f", "%M", "-o", report.string(), program.string(), "/auto"},
            AutomaticRunOptions(home, runtime, config))
            .exitCode != 0) {
        return 0;
    }
    std::ifstream in(report);
    long kilobytes = 0;
    return in >> kilobytes ? static_cast<double>(kilobytes) / 1024.0 : 0;
}

void BM_Import200kAlone(benchmark::State& state) {
    const WholeRunFixture& fixture = WholeRun();
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path folder = fixture.FreshFolder("alone");
        MainState mainState;
        mainState.LastRunDate = DateOf(SystemClock().Now());
        TLogFile log;
        SetupConfig setup(folder);
        NoWindow window;
        MainData data(folder, mainState, log, setup, window);
        state.ResumeTiming();
        g_alone.outcome =
            ImportKurofelMas(data, folder / kNewReleaseFile, PlugInLock::HeldByCaller);
        state.PauseTiming();
        g_alone.rows = mainState.NextRowID - 1;
        state.ResumeTiming();
    }
}

void BM_Import200kWholeRun(benchmark::State& state) {
    const WholeRunFixture& fixture = WholeRun();
    // Timed by hand: the folders are made before the run, the stored books counted after it.
    double fromStart = 0;
    for (auto _ : state) {
        const fs::path home = fixture.FreshProgramFolder("whole");
        const fs::path runtime = fixture.FreshFolder("run");
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
        const fs::path config = fixture.FreshFolder("config");
        const AutomaticRun run = RunAutomatic(fixture.Program(), home, runtime, config);
        g_whole.exitCode = run.exitCode;
        g_whole.rows = StoredBooks(home);
        // A sleep of a few microseconds can pass between two looks; it then counts as none.
        if (!run.sleepSeen) {
            ++g_sleepsUnseen;
        }
        state.SetIterationTime(run.fromStart - run.sleep);
        fromStart += run.fromStart / static_cast<double>(state.max_iterations);
    }
    // With --benchmark_repetitions, the best repetition's, as for the other figures.
    if (g_whole.fromStart == 0 || fromStart < g_whole.fromStart) {
        g_whole.fromStart = fromStart;
    }
    const fs::path home = fixture.FreshProgramFolder("whole");
    const fs::path runtime = fixture.FreshFolder("run");
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    g_peakMB =
        PeakMemoryOfAutomaticRun(fixture.Program(), home, runtime, fixture.FreshFolder("config"));
}

BENCHMARK(BM_Import200kAlone)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Import200kWholeRun)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The best of three wall times of `argv`; 0 when it does not run.
double BestRun(const std::vector<std::string>& argv) {
    double best = 0;
    for (int i = 0; i < 3; ++i) {
        test::ChildOptions options;
        options.output = test::ChildStream::Discard;
        const double start = bench::MonotonicSeconds();
        if (test::RunChild(argv, options).exitCode != 0) {
            return 0;
        }
        const double seconds = bench::MonotonicSeconds() - start;
        best = best == 0 ? seconds : std::min(best, seconds);
    }
    return best;
}

// The floor of the load and the save: reading the book file, and copying it.
void PrintFloor(const fs::path& dir, const ImportTimes& ours) {
    const fs::path file = dir / "KurofelMas.pristine";
    std::error_code ec;
    const double megabytes = static_cast<double>(fs::file_size(file, ec)) / 1e6;
    const double cat = BestRun({"cat", file.string()});
    const double cp = BestRun({"cp", file.string(), (dir / "copy.dat").string()});
    if (cat <= 0 || cp <= 0) {
        std::printf("  cat or cp could not be run: no floor\n");
        return;
    }
    std::printf("  floor, book file of %.1f MB: cat >/dev/null %.3f s (our load %.3f s, %.1fx),"
                " cp %.3f s (our save %.3f s, %.1fx)\n",
                megabytes, cat, ours.load, ours.load / cat, cp, ours.save, ours.save / cp);
}

// Runs the reference on a fresh copy of the files; its printed line, empty when it failed.
std::string RunReference(const fs::path& dir) {
    const std::string books = (dir / "books.tsv").string();
    const std::string lines = (dir / "KurofelMas.src").string();
    const std::string out = (dir / "reference.tsv").string();
    return bench::CaptureOutput(
        {"python3", KUROFEL_IMPORT_REFERENCE, books, lines, out, "46370", "0"});
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\n-- targets (ratio >= 1 meets the target)\n");
    for (int i = 0; i < 2; ++i) {
        const Workload& w = kWorkloads[i];
        const double* seconds = reporter.Seconds(w.name);
        if (seconds == nullptr) {
            continue;
        }
        const Result& r = g_results[i];
        std::printf("import %d lines into %d books  %7.3f s  (target %.1f s: ratio %.2f)"
                    "  lines %d, added %d, added or changed %d, rows %d\n",
                    w.lines, w.books, *seconds, w.target, w.target / *seconds, r.outcome.lines,
                    r.outcome.added, r.outcome.addedOrChanged, r.rows);
        std::printf("  steps of the fastest run: load %.3f s, merge %.3f s, renumber %.3f s,"
                    " save %.3f s\n",
                    r.best.load, r.best.merge, r.best.renumber, r.best.save);
        Fixture fixture(w);
        const std::string reference = RunReference(fixture.Dir());
        double refSeconds = 0, refLoad = 0, refMerge = 0, refWrite = 0;
        int lines = 0, added = 0, changed = 0, rows = 0;
        if (std::sscanf(reference.c_str(), "%lf %d %d %d %d %lf %lf %lf", &refSeconds, &lines,
                        &added, &changed, &rows, &refLoad, &refMerge, &refWrite) == 8 &&
            refSeconds > 0) {
            const double ratio = *seconds / refSeconds;
            std::printf("  Python dict reference      %7.3f s  (ours / reference: %.2f, target"
                        " %.1f: %s)  lines %d, added %d, added or changed %d, rows %d\n",
                        refSeconds, ratio, kReferenceRatioTarget,
                        ratio <= kReferenceRatioTarget ? "met" : "not met", lines, added, changed,
                        rows);
            std::printf("  reference steps: load %.3f s, merge %.3f s, write %.3f s\n", refLoad,
                        refMerge, refWrite);
        } else {
            std::printf("  python3 could not be run: no comparison\n");
        }
        PrintFloor(fixture.Dir(), r.best);
    }

    const double* alone = reporter.Seconds("BM_Import200kAlone");
    const double* whole = reporter.Seconds("BM_Import200kWholeRun");
    if (alone != nullptr && whole != nullptr) {
        std::printf("\n-- %d lines into an empty program folder\n", kWholeRunLines);
        std::printf("import alone     %7.3f s  lines %d, added %d, added or changed %d, rows %d\n",
                    *alone, g_alone.outcome.lines, g_alone.outcome.added,
                    g_alone.outcome.addedOrChanged, g_alone.rows);
        std::printf("Kurofel /auto    %7.3f s  from the start to the exit, less its random sleep;"
                    " exit code %d, rows stored %d\n",
                    *whole, g_whole.exitCode, g_whole.rows);
        std::printf(
            "                 %7.3f s  from the start, with its random sleep of 0 to 999 ms\n",
            g_whole.fromStart);
        if (g_sleepsUnseen > 0) {
            std::printf("  the sleep was not seen in %d run(s), whose time includes it\n",
                        g_sleepsUnseen);
        }
        std::printf("whole run / import alone: %.2f  (target %.1f: %s)\n", *whole / *alone,
                    kWholeRunTarget, *whole / *alone <= kWholeRunTarget ? "met" : "not met");
        if (g_whole.exitCode != 0 || g_whole.rows != g_alone.rows) {
            std::printf("  the whole run did not import what the import alone did\n");
        }
        if (g_peakMB > 0) {
            std::printf("peak resident memory of Kurofel /auto: %.0f MB  (target %.0f MB: %s)\n",
                        g_peakMB, kPeakMemoryTargetMB,
                        g_peakMB <= kPeakMemoryTargetMB ? "met" : "not met");
        } else {
            std::printf("peak memory not measured: /usr/bin/time could not be run\n");
        }
    }
    return 0;
}
