// The first notification after an update of 200 and 2,000 new books that all match a favourite:
// the whole notification with every channel ticked (the mail to a local SMTP server, the
// appointments and tasks in the calendar store, the vCalendar files and the iCalendar file),
// and each channel alone, in fresh temporary folders. main() prints the time of each, the
// time per book, and how the 2,000 books compare with the 200.
#include "bench/BenchSupport.h"
#include "bench/SilentMainView.h"
#include "database/BookTables.h"
#include "mainwindow/MainController.h"
#include "tests/support/ScriptedMailServer.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

namespace {

using namespace kurofel;
using bench::Kanji;

namespace fs = std::filesystem;

constexpr std::array<int, 2> kBookCounts = {200, 2000};
// The word every new title holds, and so the favourite that matches them all.
constexpr const char* kTitleWord = "新刊";
constexpr const char* kBookUrl = "https://example.jp/book/";

// The channels by kind, as the figures name them.
constexpr std::array<const char*, kNotifyKindCount> kChannelNames = {
    "mail", "appointments", "tasks", "vCalendar", "iCalendar"};

// A program folder with `books` new books, all matching the one favourite, and the settings
// of the channels to run; the calendar store and the user's data and cache folders inside it.
class NotifyFolder {
public:
    NotifyFolder(int books, int kind, const test::ScriptedMailServer& server)
        : folder_(bench::MakeTempFolder("bench_notify")) {
        // The display folder of shown items is cleared at start: it must not be the user's.
        ::setenv("XDG_CACHE_HOME", (folder_ / "cache").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (folder_ / "data").c_str(), 1);
        WriteBooks(books);
        main_ = std::make_unique<MainController>(folder_, view_, true, SystemClock(),
                                                 folder_ / "registry.ini");
        main_->data.FreeSpace = [](const fs::path&) { return std::uintmax_t{1} << 50; };
        main_->ApplySettings();
        main_->state.autoMode = true;
        SetupConfig& setup = main_->Setup;
        const auto ticked = [kind](NotifyKind channel) {
            return kind < 0 || kind == static_cast<int>(channel);
        };
        setup.SetChecked("SendMail_Checked", ticked(NotifyKind::Mail));
        setup.SetText("SmtpServer_Text", "127.0.0.1");
        setup.SetText("SMTPPort_Text", std::to_string(server.SmtpPort()));
        setup.SetText("MailFrom_Text", "kurofel@example.jp");
        setup.SetLines("MailTo_Lines", {"reader@example.jp"});
        setup.SetChecked("SaveAppoint_Checked", ticked(NotifyKind::Appointment));
        setup.SetChecked("SaveTask_Checked", ticked(NotifyKind::Task));
        setup.SetChecked("SaveVCal_Checked", ticked(NotifyKind::VCalendar));
        setup.SetChecked("SaveICal_Checked", ticked(NotifyKind::ICalendar));
        fs::create_directories(folder_ / "files");
        setup.SetText("vCalSaveTo_Text", (folder_ / "files").string());
        setup.SetText("CalendarDir_Text", (folder_ / "calendar").string());
        setup.SetText("TaskDir_Text", (folder_ / "tasks").string());
    }
    ~NotifyFolder() {
        main_.reset();
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    // False when a book was left unnotified.
    bool Notify() { return main_->NotifyNewFavorites(); }

private:
    void WriteBooks(int count) {
        std::mt19937 rng(20261215);
        TVaskMemTable books;
        DefineTableMas(books);
        books.SetPersistentFile((folder_ / kBookFile).string());
        books.Open();
        for (int i = 1; i <= count; ++i) {
            books.Append();
            books.FieldByName("RowID").SetAsInteger(i);
            books.FieldByName("ISBN").SetAsString(std::to_string(4100000000LL + i));
            books.FieldByName("SyoName").SetAsString(Kanji(rng, 2 + i % 5) + kTitleWord +
                                                     Kanji(rng, 3 + i % 9));
            books.FieldByName("ChoName").SetAsString(Kanji(rng, 4));
            books.FieldByName("SyuName").SetAsString(Kanji(rng, 3));
            books.FieldByName("Memo").SetAsString(Kanji(rng, 20 + i % 40));
            books.FieldByName("ReleaseDate")
                .SetAsDateTime(EncodeDate(2027, 1 + i % 12, 1 + i % 28));
            books.FieldByName("Price").SetAsInteger(500 + i % 1500);
            books.FieldByName("filename")
                .SetAsString(std::string(kBookUrl).append(std::to_string(i)));
            books.FieldByName("Flag").SetAsInteger(0);
            books.Post();
        }
        books.Close();
        TVaskMemTable favorites;
        DefineTableFavo(favorites);
        favorites.SetPersistentFile((folder_ / kFavoFile).string());
        favorites.Open();
        favorites.Append();
        favorites.FieldByName("Syoname").SetAsString(kTitleWord);
        favorites.Post();
        favorites.Close();
    }

    fs::path folder_;
    bench::SilentMainView view_;
    std::unique_ptr<MainController> main_;
};

test::ScriptedMailServer& MailServer() {
    static test::ScriptedMailServer server;
    return server;
}

// One first notification of `books` new books through the channel of `kind` (-1: every one).
void Notify(benchmark::State& state, int books, int kind) {
    for (auto _ : state) {
        state.PauseTiming();
        auto folder = std::make_unique<NotifyFolder>(books, kind, MailServer());
        state.ResumeTiming();
        const bool notified = folder->Notify();
        state.PauseTiming();
        folder.reset();
        state.ResumeTiming();
        if (!notified) {
            state.SkipWithError("a book was left unnotified");
            return;
        }
    }
    state.counters["ms_per_book"] = benchmark::Counter(
        static_cast<double>(books) / 1000.0,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

std::string BenchName(int books, int kind) {
    std::string name = "Notify_";
    name += std::to_string(books);
    name += '_';
    name += kind < 0 ? "all" : kChannelNames[static_cast<std::size_t>(kind)];
    return name;
}

std::string Seconds(const bench::FigureReporter& reporter, int books, int kind) {
    const double* seconds = reporter.Seconds(BenchName(books, kind));
    if (seconds == nullptr) {
        return "-";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", *seconds);
    return text;
}

} // namespace

int main(int argc, char** argv) {
    for (const int books : kBookCounts) {
        for (int kind = -1; kind < kNotifyKindCount; ++kind) {
            benchmark::RegisterBenchmark(BenchName(books, kind).c_str(), Notify, books, kind)
                ->Unit(benchmark::kSecond)
                ->Iterations(1)
                ->UseRealTime();
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    bench::FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const int small = kBookCounts[0];
    const int large = kBookCounts[1];
    std::printf("\nFirst notification of new favourite matches, wall seconds:\n");
    std::printf("%-14s %10d %10d\n", "books", small, large);
    for (int kind = 0; kind <= kNotifyKindCount; ++kind) {
        // Every channel last, as the sum it is.
        const int shown = kind == kNotifyKindCount ? -1 : kind;
        std::printf("%-14s %10s %10s\n",
                    shown < 0 ? "in all" : kChannelNames[static_cast<std::size_t>(shown)],
                    Seconds(reporter, small, shown).c_str(),
                    Seconds(reporter, large, shown).c_str());
    }
    const double* all = reporter.Seconds(BenchName(large, -1));
    const double* allSmall = reporter.Seconds(BenchName(small, -1));
    if (all != nullptr && allSmall != nullptr) {
        std::printf("every channel, %d books: %.2f s (goal: at most 10 s), %.1fx the %d books "
                    "(goal: at most 12x)\n",
                    large, *all, *all / *allSmall, small);
    }
    benchmark::Shutdown();
    return 0;
}
