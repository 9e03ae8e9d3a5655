/*
 * Drives one download run over the store's five page families and reads release months from list
 * pages. TomorivaRun holds the engine, the genre ticks and the clock. It also holds the state the
 * families share: the fetched page file, the scratch copy of a family's first page, the last
 * release month read, and whether any page of the current family came cut. Each family goes
 * StartFamily, then its pages (ReadPage for the monthly tables, ReadBooksPage for the weekly
 * lists), then EndFamily. Pages are tokenized by LoadPageItems and handed to the parsers, and the
 * resulting records go to the engine and to the progress memo.
 */
#include "plugins/tomoriva/TomorivaRun.h"

#include "common/Cp932Find.h"
#include "common/FileUtils.h"
#include "common/NumberText.h"
#include "common/PageCopyNames.h"
#include "common/TrimBlanks.h"
#include "common/zNString.h"
#include "plugins/core/PageCopy.h"
#include "plugins/core/UrlForLog.h"
#include "plugins/tomoriva/TomorivaParsers.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

namespace kurofel {

namespace fs = std::filesystem;

namespace {

// Chooses the table reader for a paged family's pages: AnalyzeBunko or AnalyzeComic.
enum class ListForm { Bunko, Comic };

// One monthly family: progress caption, the setup key that enables it, the URL parts around the
// two-digit page number, the kept first-page copy, the reader and category code for its records,
// and the line shown when it cannot run.
struct PagedFamily {
    std::string_view Caption;
    std::string_view Key;
    std::string_view Folder; // the path up to the page number
    std::string_view Suffix; // the path after it
    std::string_view OldFile;
    ListForm Form;
    int CategoryCode;
    std::string_view FailureLine;
};

// Both paperback families share the key "DLLBunko_Checked" and code 193, so one setting turns on
// both months; the comics likewise share their key and 79. Copy slots 1 to 4 go to these families,
// slot 0 is the scratch file and slot 5 the weekly books.
constexpr PagedFamily kNextBunko{"来月の文庫", "DLLBunko_Checked",     "/hst/MV/kinkan/bunko/",
                                 "_b.html",    kTomorivaPageCopies[3], ListForm::Bunko,
                                 193,          "トモリバ文庫来月失敗"};
constexpr PagedFamily kNextComic{"来月のコミック",
                                 "DLLComic_Checked",
                                 "/hst/MV/kinkan/comic/",
                                 "_c.html",
                                 kTomorivaPageCopies[4],
                                 ListForm::Comic,
                                 79,
                                 "トモリバコミック来月失敗"};
constexpr PagedFamily kThisBunko{"今月の文庫", "DLLBunko_Checked",     "/hst/MV/kinkan/bunko_old/",
                                 "_b.html",    kTomorivaPageCopies[1], ListForm::Bunko,
                                 193,          "トモリバ文庫今月失敗"};
constexpr PagedFamily kThisComic{"今月のコミック",
                                 "DLLComic_Checked",
                                 "/hst/MV/kinkan/comic_old/",
                                 "_c.html",
                                 kTomorivaPageCopies[2],
                                 ListForm::Comic,
                                 79,
                                 "トモリバコミック今月失敗"};

// Pages 1 to 10 are tried; a family ends earlier at its first failed or unchanged page.
constexpr int kPagesPerFamily = 10;
// Indexed by the week parameter 0 to 3 of the weekly URL; each caption ends in a blank so the
// genre name can follow.
constexpr std::array<std::string_view, 4> kWeekCaptions{"今週の書籍 ", "先週の書籍 ",
                                                        "2週前の書籍 ", "3週前の書籍 "};

// Errors, a missing file among them, are swallowed, so callers clear files that may not exist
// without checking first.
void Remove(const fs::path& file) {
    std::error_code error;
    fs::remove(file, error);
}

// A month number as a heading writes it, possibly in full-width digits.
int MonthNumber(std::string_view text) {
    // Converted to half-width, trimmed, then parsed with a default of 0: "１２" gives 12, while text
    // that is not a number gives 0, which callers treat as no month.
    return StrToIntDef(TrimBlanks(TrimZen(ZenToHan(text))), 0);
}

class TomorivaRun {
public:
    // The hooks capture this, so they stay valid only while this object lives; page_ is the
    // engine's temp file and scratch_ is slot 0 of the page-copy folder.
    TomorivaRun(TPlugInEngine& engine, const TTomorivaGenreChecks& genres, const Clock& clock)
        : engine_(engine), genres_(genres), clock_(clock), page_(engine.TempFile("Tomoriva.html")),
          oldDir_(engine.BaseDir() / kPageCopyFolderName),
          scratch_(oldDir_ / kTomorivaPageCopies[0]) {
        hooks_.Cancelled = [this] { return Cancelled(); };
        hooks_.ProcessMessages = [this] { engine_.ProcessMessages(); };
        hooks_.LogError = [this](std::string_view line) { engine_.LogError(line); };
    }

    void Run() {
        // Reset once per run, not per family, so a month read in any earlier family keeps NotRun
        // quiet in later ones.
        releaseMonth_ = 0;
        RunPaged(kNextBunko);
        RunPaged(kNextComic);
        RunBooks();
        RunPaged(kThisBunko);
        RunPaged(kThisComic);
        Remove(page_);
    }

private:
    // True for either Stop or Skip; StartFamily clears Skip, so a Skip usually ends only the
    // current family.
    bool Cancelled() { return engine_.StopRequested() || engine_.SkipRequested(); }

    // A Skip pressed in the previous family does not reach this one, except for the weekly
    // books: one Skip passes over next month's comics and the long weekly lists together.
    void StartFamily(std::string_view caption, bool keepSkip = false) {
        engine_.Progress().SetPanelCaption(caption);
        if (!keepSkip) {
            engine_.ClearSkip();
        }
        familyCut_ = false;
    }

    // Stop or Skip before the family began: its failure line, unless a page already named
    // the release month.
    void NotRun(std::string_view failureLine) {
        if (releaseMonth_ == 0) {
            engine_.Progress().AddMemoLine(failureLine);
            engine_.Log(failureLine);
        }
    }

    // The first page replaces the old copy only when the family ran to its end and none
    // of its pages came cut: the copy makes the next run pass over the whole family.
    void EndFamily(std::string_view oldFile) {
        // Cancellation is tested at the end, so a Stop or Skip during the last page also keeps the
        // old copy. The scratch file is always removed so the next family cannot promote it.
        if (!Cancelled() && !familyCut_ && fs::exists(scratch_)) {
            engine_.KeepPageCopy(scratch_, oldDir_ / oldFile);
        }
        Remove(scratch_);
    }

    // The first page waits in the scratch file for the end of its family. When it cannot
    // be kept, neither is the older copy, so that the next run reads the family again.
    void KeepFirstPage(std::string_view oldFile) {
        if (!engine_.KeepPageCopy(page_, scratch_)) {
            Remove(oldDir_ / oldFile);
        }
    }

    // Marks the family as cut when the page just fetched did not arrive whole; true when
    // it did.
    bool PageWhole() {
        // The flag is sticky: once any page is cut it stays set until the next StartFamily.
        const bool whole = PageEndsWithHtmlClose(page_);
        familyCut_ = familyCut_ || !whole;
        return whole;
    }

    void Write(const std::vector<KurofelMasRecord>& records) {
        engine_.AppendRecords(records);
        for (const KurofelMasRecord& record : records) {
            engine_.Progress().AddMemoTitle(record.Title);
        }
    }

    void RunPaged(const PagedFamily& family) {
        StartFamily(family.Caption);
        // An unticked family still reaches EndFamily, which clears any leftover scratch file.
        if (engine_.Settings().SetupChecked(family.Key)) {
            if (Cancelled()) {
                NotRun(family.FailureLine);
            } else {
                // Cancellation is checked before each page; records from the pages already read
                // have been written by then.
                for (int i = 1; i <= kPagesPerFamily && !Cancelled(); ++i) {
                    if (!ReadPage(family, i)) {
                        break;
                    }
                }
            }
        }
        EndFamily(family.OldFile);
    }

    // One page of a paged family; false when the family ends with it.
    bool ReadPage(const PagedFamily& family, int i) {
        // Cleared first so that a fetch which writes nothing cannot leave an earlier page to be
        // read again.
        Remove(page_);
        char number[8];
        // "%2.2d" zero-pads to two digits: page 3 gives "03", so the URL ends
        // "/hst/MV/kinkan/bunko/03_b.html".
        std::snprintf(number, sizeof number, "%2.2d", i);
        const std::string url = engine_.Settings().BaseURL() + std::string(family.Folder) + number +
                                std::string(family.Suffix);
        bool more = true;
        // A zero result counts as failure; a fetch that ended early also marks the family cut,
        // which keeps the old copy from being replaced.
        if (engine_.GetHttpFile(url, page_) == 0) {
            familyCut_ = familyCut_ || engine_.LastFetchEndedEarly();
            // Four pages are common, so a missing fifth page is not worth a line.
            if (i != 5) {
                engine_.LogPage(url, PageOutcome::Failed);
            }
            more = false;
        } else if (i == 1 && engine_.Settings().ReadSetupValue("CheckEdited_Checked") != "False" &&
                   SameFileBytes(page_.string(), (oldDir_ / family.OldFile).string())) {
            engine_.LogPage(url, PageOutcome::Unchanged);
            more = false;
        } else {
            engine_.LogPage(url, PageOutcome::Downloaded);
            const bool whole = PageWhole();
            // Only a whole first page is staged for keeping, but a cut page is still parsed.
            if (i == 1 && whole) {
                KeepFirstPage(family.OldFile);
            }
            const std::vector<THTMLItem> items = LoadPageItems(page_);
            // Each page overwrites the month. A run-together heading such as "200412" fails the
            // range check and is logged, and month 0 leaves the page's records unwritten.
            releaseMonth_ = GetReleaseMonth(items, hooks_.ProcessMessages);
            if (releaseMonth_ < 0 || releaseMonth_ > 12) {
                engine_.Log("発売月エラー[" + std::to_string(releaseMonth_) + "] - " +
                            UrlForLog(url));
                releaseMonth_ = 0;
            }
            if (releaseMonth_ != 0) {
                int y = 0;
                int c = 0;
                int d = 0;
                // Only today's year and month feed TomorivaReleaseYear: reading a January list in
                // December 2026 gives 2027.
                DecodeDate(clock_.Now(), y, c, d);
                const int year = TomorivaReleaseYear(y, c, releaseMonth_);
                Write(
                    family.Form == ListForm::Bunko
                        ? AnalyzeBunko(items, year, releaseMonth_, family.CategoryCode, url, hooks_)
                        : AnalyzeComic(items, year, releaseMonth_, family.CategoryCode, url,
                                       hooks_));
            }
        }
        // The wait runs after every page, whatever its outcome.
        engine_.WaitBetweenRequests();
        engine_.ProcessMessages();
        return more;
    }

    void RunBooks() {
        constexpr std::string_view oldFile = kTomorivaPageCopies[5];
        // keepSkip is true, so a Skip pressed during next month's comics also passes over the
        // weekly books.
        StartFamily("書籍", true);
        if (engine_.Settings().SetupChecked("DLLBooks_Checked")) {
            if (Cancelled()) {
                NotRun("トモリバ書籍スキップ");
            } else {
                bool ended = false;
                // Weeks form the outer loop and genres the inner one; ended stops both, so at most
                // four times the genre count of pages are visited.
                for (int week = 0; week < 4 && !ended && !Cancelled(); ++week) {
                    for (std::size_t i = 1; i <= TomorivaGenres().size() && !ended && !Cancelled();
                         ++i) {
                        ended = !ReadBooksPage(week, i, oldFile);
                    }
                }
            }
        }
        EndFamily(oldFile);
    }

    // The list of genre position i (from 1) of a week; false when the family ends with it.
    bool ReadBooksPage(int week, std::size_t i, std::string_view oldFile) {
        // i counts from 1, while the genre table and the ticks count from 0.
        const TomorivaGenre& genre = TomorivaGenres()[i - 1];
        const bool ticked = genres_.Checked(i - 1);
        engine_.Progress().SetPanelCaption(std::string(kWeekCaptions[week]) +
                                           std::string(genre.Name));
        Remove(page_);
        const std::string url = engine_.Settings().BaseURL() +
                                "/hst/MVNewpub?week=" + std::to_string(week) +
                                "&genre=" + std::to_string(genre.Number);
        // The first genre is fetched in any case: its page tells whether the lists changed.
        const bool requested = i == 1 || ticked;
        const bool fetched = requested && engine_.GetHttpFile(url, page_) != 0;
        // Only a requested fetch that ended early marks the family cut.
        if (requested && !fetched) {
            familyCut_ = familyCut_ || engine_.LastFetchEndedEarly();
        }
        bool more = true;
        if (fetched) {
            // Every week's first-genre page is compared with the same kept copy, which is only
            // ever taken from week 0.
            if (i == 1 && engine_.Settings().SetupChecked("CheckEdited_Checked") &&
                SameFileBytes(page_.string(), (oldDir_ / oldFile).string())) {
                engine_.LogPage(url, PageOutcome::Unchanged);
                more = false;
            } else {
                engine_.LogPage(url, PageOutcome::Downloaded);
                const bool whole = PageWhole();
                if (i == 1 && week == 0 && whole) {
                    KeepFirstPage(oldFile);
                }
                // An unticked first genre is fetched only for the change check and the cut check;
                // its records are never read.
                if (ticked) {
                    Write(AnalyzeBooks(LoadPageItems(page_), url, std::string(genre.Name),
                                       clock_.Now(), hooks_));
                }
            }
        } else if (ticked) {
            engine_.LogPage(url, PageOutcome::Failed);
            more = false;
        }
        engine_.WaitBetweenRequests();
        engine_.ProcessMessages();
        return more;
    }

    TPlugInEngine& engine_;
    const TTomorivaGenreChecks& genres_;
    const Clock& clock_;
    TomorivaParseHooks hooks_;
    fs::path page_;
    fs::path oldDir_;
    fs::path scratch_;
    int releaseMonth_ = 0;
    // A page of the family came cut, or broke off.
    bool familyCut_ = false;
};

} // namespace

std::vector<THTMLItem> LoadPageItems(const fs::path& file) {
    // Read in binary with the trailing CR stripped by hand, so CRLF and LF pages give the same
    // lines; a file that cannot be opened gives no items.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return {};
    }
    THTMLParser parser;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        parser.Lines.push_back(line);
    }
    parser.Execute();
    return std::move(parser.Items);
}

int GetReleaseMonth(const std::vector<THTMLItem>& items,
                    const std::function<void()>& processMessages) {
    // The scan stops at the first text that yields a nonzero month.
    constexpr std::string_view heading = "近刊情報";
    constexpr std::string_view released = "月発売";
    int month = 0;
    for (const THTMLItem& item : items) {
        if (month != 0) {
            break;
        }
        const auto* text = std::get_if<THTMLText>(&item);
        if (text == nullptr) {
            continue;
        }
        const std::string t = TomorivaItemText(*text);
        if (t.empty()) {
            continue;
        }
        const std::size_t headingAt = FindCp932(t, heading);
        const std::size_t infoAt = FindCp932(t, "情報");
        const std::size_t releasedAt = FindCp932(t, released);
        if (headingAt != std::string::npos && releasedAt != std::string::npos &&
            infoAt < releasedAt) {
            const std::size_t from = headingAt + heading.size();
            month = from <= releasedAt
                        ? MonthNumber(std::string_view(t).substr(from, releasedAt - from))
                        : 0;
        } else if (releasedAt != std::string::npos) {
            month = MonthNumber(std::string_view(t).substr(0, releasedAt));
        }
        if (processMessages) {
            processMessages();
        }
    }
    return month;
}

int GetReleaseMonth(const fs::path& file, const std::function<void()>& processMessages) {
    // Checked first so a missing file gives 0 without tokenizing.
    if (!fs::exists(file)) {
        return 0;
    }
    return GetReleaseMonth(LoadPageItems(file), processMessages);
}

void DownloadAll(TPlugInEngine& engine, const TTomorivaGenreChecks& genres, const Clock& clock) {
    TomorivaRun(engine, genres, clock).Run();
}

} // namespace kurofel
