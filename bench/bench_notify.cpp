// The first notification after an update of 200, 2,000 and 10,000 new books that all match a
// favourite: the whole notification with every channel ticked (the mail to a local SMTP server,
// the appointments and tasks in the calendar store, the vCalendar files and the iCalendar file),
// and each channel alone, in fresh temporary folders; and 10,000 books once more into calendar
// store folders that already hold 10,000 items each, as a user's with some years of history do.
// main() prints the wall and CPU seconds of each, and how each count grows against the one
// before it.
#include "bench/BenchSupport.h"
#include "bench/SilentMainView.h"
#include "database/BookTables.h"
#include "mainwindow/MainController.h"
#include "notify/ICalText.h"
#include "notify/OutlookItems.h"
#include "platform/CalendarStore.h"
#include "platform/DeferredSync.h"
#include "tests/support/ScriptedMailServer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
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

constexpr std::array<int, 3> kBookCounts = {200, 2000, 10000};
// The items each calendar store folder holds before the run of the last figures, and the
// number of new books of that run.
constexpr int kHistoryItems = 10000;
constexpr int kHistoryBooks = 10000;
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
    NotifyFolder(int books, int kind, bool history, const test::ScriptedMailServer& server)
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
        if (history) {
            WriteHistory();
        }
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

    // Appointments and tasks of earlier runs, of other books, made durable before the run.
    void WriteHistory() {
        std::mt19937 rng(20241215);
        const CalendarItemHost host{[] { return EncodeDate(2024, 12, 15); }, {}, {}, {}, {}};
        TzOutlookApp appointment(host);
        appointment.StartTime = "00:00:00";
        appointment.Duration = 1440;
        appointment.AllDayEvent = true;
        TzOutlookTask task(host);
        const CalendarStore calendar(folder_ / "calendar");
        const CalendarStore tasks(folder_ / "tasks");
        DeferredSync sync;
        DeferredSyncOps ops(SystemFileOps(), sync);
        for (int i = 1; i <= kHistoryItems; ++i) {
            const std::string key = std::to_string(4000000000LL + i);
            const TDateTime date = EncodeDate(2020 + i % 6, 1 + i % 12, 1 + i % 28);
            const std::string subject = Kanji(rng, 2 + i % 7) + " " + kTitleWord;
            appointment.Subject = subject;
            appointment.StartDate = date;
            std::string uid = CalendarUid(CalendarItemKind::Appointment, key, date);
            calendar.Write(std::string(UidHexPart(uid)) + ".ics", appointment.ItemText(uid, "x"),
                           ops);
            task.Subject = subject;
            task.StartDate = date;
            task.DueDate = date;
            uid = CalendarUid(CalendarItemKind::Task, key, date);
            tasks.Write(std::string(UidHexPart(uid)) + ".ics", task.ItemText(uid, "x"), ops);
        }
        sync.Commit();
    }

    fs::path folder_;
    bench::SilentMainView view_;
    std::unique_ptr<MainController> main_;
};

test::ScriptedMailServer& MailServer() {
    static test::ScriptedMailServer server;
    return server;
}

// One first notification of `books` new books through the channel of `kind` (-1: every one),
// into calendar store folders that hold `kHistoryItems` items already when `history` says so.
void Notify(benchmark::State& state, int books, int kind, bool history) {
    for (auto _ : state) {
        state.PauseTiming();
        auto folder = std::make_unique<NotifyFolder>(books, kind, history, MailServer());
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

// Every channel is shown as -1, the last line of the figures.
std::string BenchName(int books, int kind, bool history) {
    std::string name = "Notify_";
    name += std::to_string(books);
    name += '_';
    name += kind < 0 ? "all" : kChannelNames[static_cast<std::size_t>(kind)];
    if (history) {
        name += "_history";
    }
    return name;
}

// Wall and CPU seconds as "1.23/0.98"; "-" for a benchmark that did not run.
std::string Figures(const bench::FigureReporter& reporter, const std::string& name) {
    const double* seconds = reporter.Seconds(name);
    const double* cpu = reporter.CpuSeconds(name);
    if (seconds == nullptr || cpu == nullptr) {
        return "-";
    }
    char text[48];
    std::snprintf(text, sizeof text, "%.2f/%.2f", *seconds, *cpu);
    return text;
}

// How many times the CPU of `books` is the CPU of `fewer` books, against how many times the
// books are; "-" when either did not run.
std::string Growth(const bench::FigureReporter& reporter, int fewer, int books, int kind) {
    const double* small = reporter.CpuSeconds(BenchName(fewer, kind, false));
    const double* large = reporter.CpuSeconds(BenchName(books, kind, false));
    if (small == nullptr || large == nullptr || *small <= 0) {
        return "-";
    }
    char text[48];
    std::snprintf(text, sizeof text, "%.1fx/%dx", *large / *small, books / fewer);
    return text;
}

} // namespace

int main(int argc, char** argv) {
    const auto add = [](int books, int kind, bool history) {
        // A run of a few hundred books lasts milliseconds: the mean of several is what its
        // growth to the larger counts is measured against.
        benchmark::RegisterBenchmark(BenchName(books, kind, history).c_str(), Notify, books, kind,
                                     history)
            ->Unit(benchmark::kSecond)
            ->Iterations(std::max(1, kBookCounts[1] / books))
            ->UseRealTime();
    };
    for (const int books : kBookCounts) {
        for (int kind = -1; kind < kNotifyKindCount; ++kind) {
            add(books, kind, false);
        }
    }
    // Only the calendar store's channels look into those folders.
    for (const int kind :
         {-1, static_cast<int>(NotifyKind::Appointment), static_cast<int>(NotifyKind::Task)}) {
        add(kHistoryBooks, kind, true);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    bench::FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nFirst notification of new favourite matches, wall/CPU seconds; (*) "
                "into calendar store folders of %d items each:\n",
                kHistoryItems);
    std::printf("%-13s", "books");
    for (const int books : kBookCounts) {
        std::printf(" %12d", books);
    }
    std::printf(" %11d*\n", kHistoryBooks);
    for (int kind = 0; kind <= kNotifyKindCount; ++kind) {
        // Every channel last, as the sum it is.
        const int shown = kind == kNotifyKindCount ? -1 : kind;
        std::printf("%-13s", shown < 0 ? "in all" : kChannelNames[static_cast<std::size_t>(shown)]);
        for (const int books : kBookCounts) {
            std::printf(" %12s", Figures(reporter, BenchName(books, shown, false)).c_str());
        }
        std::printf(" %12s\n", Figures(reporter, BenchName(kHistoryBooks, shown, true)).c_str());
    }
    std::printf("\nCPU growth against the books' growth (goal: CPU grows at most 1.2 times as "
                "much as the books):\n");
    for (int kind = 0; kind <= kNotifyKindCount; ++kind) {
        const int shown = kind == kNotifyKindCount ? -1 : kind;
        std::printf("%-13s", shown < 0 ? "in all" : kChannelNames[static_cast<std::size_t>(shown)]);
        for (std::size_t i = 1; i < kBookCounts.size(); ++i) {
            std::printf(" %5d->%-6d %-10s", kBookCounts[i - 1], kBookCounts[i],
                        Growth(reporter, kBookCounts[i - 1], kBookCounts[i], shown).c_str());
        }
        std::printf("\n");
    }
    if (const double* all = reporter.Seconds(BenchName(kBookCounts[1], -1, false))) {
        std::printf("every channel, %d books: %.2f s (goal: at most 10 s)\n", kBookCounts[1], *all);
    }
    for (const bool history : {false, true}) {
        if (const double* all = reporter.Seconds(BenchName(kHistoryBooks, -1, history))) {
            std::printf("every channel, %d books%s: %.2f s (goal: under 30 s)\n", kHistoryBooks,
                        history ? " into full folders" : "", *all);
        }
    }
    benchmark::Shutdown();
    return 0;
}
