/*
 * Reads the first store's pages into KurofelMasRecord lists: the weekly book blocks through
 * AnalyzeBooks, and the monthly comic and bunko tables through AnalyzeTable. Each parser walks the
 * parsed items once, keeping a small state (a step counter or a column count) and appending each
 * cell's text to the current record of a RecordSink. A finished block or row calls Finish, which
 * cleans the record with FinishTomorivaRecord and keeps it only if an ISBN or title remains. Reset
 * then starts a new record from the fixed values: category, genre, library class and URL. The
 * hooks are asked about cancelling before each item and get ProcessMessages after each one.
 */
#include "plugins/tomoriva/TomorivaParsers.h"

#include "common/Cp932Find.h"
#include "common/NumberText.h"
#include "common/TrimBlanks.h"
#include "common/zNString.h"

#include <string_view>
#include <utility>

namespace kurofel {

namespace {

// Joins memo parts and replaces brackets in titles.
constexpr std::string_view kZenBlank = "　";

// The record a page starts every book with: only the values the caller fixes.
KurofelMasRecord EmptyRecord(const KurofelMasRecord& fixed) {
    KurofelMasRecord record;
    record.CategoryCode = fixed.CategoryCode;
    record.Genre = fixed.Genre;
    record.LibraryClass = fixed.LibraryClass;
    record.SourceURL = fixed.SourceURL;
    return record;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool Contains(std::string_view text, std::string_view what) {
    return FindCp932(text, what) != std::string_view::npos;
}

// The whole number written before `mark`, 0 when there is no mark or no number.
int NumberBefore(std::string_view text, std::string_view mark) {
    const std::size_t at = FindCp932(text, mark);
    if (at == std::string_view::npos) {
        return 0;
    }
    return StrToIntDef(TrimBlanks(text.substr(0, at)), 0);
}

// An impossible date, such as month 0 or day 0, gives a zero-initialised TDateTime instead of
// failing.
TDateTime DateOrZero(int year, int month, int day) {
    TDateTime date;
    return TryEncodeDate(year, month, day, date) ? date : TDateTime{};
}

// Collects the finished records of one page.
class RecordSink {
public:
    explicit RecordSink(KurofelMasRecord fixed)
        : fixed_(std::move(fixed)), record(EmptyRecord(fixed_)) {}

    void Finish(bool booksPage) {
        if (FinishTomorivaRecord(record) &&
            !(booksPage && (record.Title == "書籍ＴＯＰ" || record.Title == "ＴＯＰ↑"))) {
            records_.push_back(std::move(record));
        }
        Reset();
    }
    void Reset() { record = EmptyRecord(fixed_); }
    // Moves the records out, leaving the sink empty.
    std::vector<KurofelMasRecord> Take() { return std::move(records_); }

private:
    KurofelMasRecord fixed_;
    std::vector<KurofelMasRecord> records_;

public:
    // Public so each parser fills it through a reference; Reset assigns a new value, so that
    // reference stays valid for the whole page.
    KurofelMasRecord record;
};

KurofelMasRecord Fixed(int categoryCode, TMasField genre, TMasField libraryClass,
                       const std::string& url) {
    KurofelMasRecord fixed;
    fixed.CategoryCode = categoryCode;
    fixed.Genre = std::move(genre);
    fixed.LibraryClass = std::move(libraryClass);
    fixed.SourceURL = url;
    return fixed;
}

bool Cancelled(const TomorivaParseHooks& hooks) {
    // An empty Cancelled callback means the parse is never cancelled.
    return hooks.Cancelled && hooks.Cancelled();
}

void AfterItem(const TomorivaParseHooks& hooks) {
    if (hooks.ProcessMessages) {
        hooks.ProcessMessages();
    }
}

// True when any parameter with exactly this key has `part` anywhere in its value.
bool ParamHas(const THTMLTag& tag, std::string_view key, std::string_view part) {
    for (const THTMLParam& param : tag.Params) {
        if (param.Key == key && param.Value.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// The release date of a weekly block: "12月上旬", "3月15日" and the like.
void ReadBooksDate(KurofelMasRecord& record, std::string_view t, TDateTime today) {
    int y = 0;
    int c = 0;
    int dayOfToday = 0;
    // c holds today's month; dayOfToday is not used.
    DecodeDate(today, y, c, dayOfToday);
    const int m = NumberBefore(t, "月");
    std::string_view rest = t;
    // The day is looked for only after "月", so the month's digits are never read as the day.
    if (const std::size_t at = FindCp932(t, "月"); at != std::string_view::npos) {
        rest = t.substr(at + std::string_view("月").size());
    }
    int d = NumberBefore(rest, "日");
    y = TomorivaReleaseYear(y, c, m);
    if (d == 0) {
        if (Contains(rest, "上")) {
            d = 5;
        } else if (Contains(rest, "中")) {
            d = 15;
        } else if (Contains(rest, "下")) {
            d = 25;
        }
        record.Memo += std::string(kZenBlank) + std::to_string(y) + "年" + std::to_string(m) +
                       "月" + std::string(rest) + "発売";
        if (m == 0) {
            record.Memo += std::string(kZenBlank) + "発売日未定";
        }
    }
    // Month 0 or an unknown third gives a zero date, but the memo above still records the text.
    record.ReleaseDate = DateOrZero(y, m, d);
}

// Which table form a monthly page has, and what its columns 1 to 8 hold (column 7, the
// release day, is read apart).
enum class TableForm { Comic, Bunko };
enum class Cell { None, Publisher, Series, SubSeries, Title, Author, Price, Isbn };
// Indexed by the column count after its increment. Column 0 is before the first TD, and column 7,
// the release day, maps to None because it is read separately.
constexpr Cell kComicCells[9] = {Cell::None,  Cell::Publisher, Cell::Series,
                                 Cell::Title, Cell::Author,    Cell::None,
                                 Cell::Price, Cell::None,      Cell::Isbn};
constexpr Cell kBunkoCells[9] = {Cell::None,      Cell::Publisher, Cell::Series,
                                 Cell::SubSeries, Cell::Title,     Cell::Author,
                                 Cell::Price,     Cell::None,      Cell::Isbn};

// Rows count only after the header text "ISBNコード". Each TD raises the column count, and /TR ends
// the row, keeping the record only when the row had the full number of cells.
std::vector<KurofelMasRecord> AnalyzeTable(TableForm form, const std::vector<THTMLItem>& items,
                                           int year, int month, const KurofelMasRecord& fixed,
                                           const TomorivaParseHooks& hooks) {
    RecordSink sink(fixed);
    KurofelMasRecord& r = sink.record;
    bool inTable = false;
    int column = 0;
    int day = 0;
    std::string subSeries;
    for (const THTMLItem& item : items) {
        if (Cancelled(hooks)) {
            break;
        }
        if (const auto* tag = std::get_if<THTMLTag>(&item)) {
            if (inTable && tag->Name == "TD") {
                if (form == TableForm::Bunko) {
                    // The sub-series gathered in column 3 survives only the TD that opens column
                    // 4. The TD that opens column 5 appends it to the series after a full-width
                    // blank, even when it is empty.
                    if (column == 4) {
                        r.Series += std::string(kZenBlank) + subSeries;
                    }
                    if (column != 3) {
                        subSeries.clear();
                    }
                    // Cleared at each bunko TD, so the day == 0 guard below lets only the first
                    // non-empty text of the column-7 cell set the date.
                    day = 0;
                }
                ++column;
            } else if (inTable && tag->Name == "/TR") {
                // A comic row needs exactly 8 cells; a bunko row needs 8 or more.
                const bool complete = form == TableForm::Comic ? column == 8 : column > 7;
                if (complete) {
                    sink.Finish(false);
                } else {
                    // A row of another shape must not lend its cells to the next book.
                    sink.Reset();
                }
                subSeries.clear();
                day = 0;
                column = 0;
            }
        } else if (const auto* text = std::get_if<THTMLText>(&item)) {
            const std::string t = TomorivaItemText(*text);
            if (!inTable) {
                // Once the header is seen, inTable stays true for the rest of the page.
                inTable = t == "ISBNコード";
            } else if (column == 7 && form == TableForm::Comic && day == 0) {
                day = StrToIntDef(t, 0);
                if (day == 0) {
                    if (StartsWith(t, "上")) {
                        day = 5;
                    } else if (StartsWith(t, "中")) {
                        day = 15;
                    } else if (StartsWith(t, "下")) {
                        day = 25;
                    }
                    if (!t.empty()) {
                        r.Memo += std::string(kZenBlank) + std::to_string(year) + "年" +
                                  std::to_string(month) + "月" + t + "発売";
                    }
                }
                r.ReleaseDate = DateOrZero(year, month, day);
                if (r.ReleaseDate.Value == 0) {
                    // An empty or unreadable cell falls back to the 28th of the page's month.
                    r.ReleaseDate = DateOrZero(year, month, 28);
                }
            } else if (column == 7 && form == TableForm::Bunko && day == 0 && !t.empty()) {
                // The bunko cell is matched on text with only TrimBlanks applied, while the memo
                // uses the fully trimmed t.
                const std::string_view raw = TrimBlanks(text->Text);
                int y = year;
                int m = month;
                day = StrToIntDef(raw, 0);
                if (day != 0) {
                    r.Memo.clear();
                } else if (StartsWith(raw, "上") || StartsWith(raw, "中") ||
                           StartsWith(raw, "下")) {
                    // Bunko thirds use days 8, 18 and 28, unlike the comic table's 5, 15 and 25.
                    day = StartsWith(raw, "上") ? 8 : StartsWith(raw, "中") ? 18 : 28;
                    r.Memo = std::to_string(y) + "年" + std::to_string(m) + "月" + t + "発売";
                } else if (Contains(raw, "月") && Contains(raw, "日")) {
                    // For example, "12月20日" on a January page gives m 12 greater than month 1, so
                    // the date falls in the previous year.
                    const std::size_t at = FindCp932(raw, "月") + std::string_view("月").size();
                    m = NumberBefore(raw, "月");
                    day = NumberBefore(raw.substr(at), "日");
                    if (m > month) {
                        y = year - 1;
                    }
                    // The cell already names the month.
                    r.Memo = std::to_string(y) + "年" + t + "発売";
                }
                r.ReleaseDate = DateOrZero(y, m, day);
                // Only an unreadable date is logged; the row's record is still kept.
                if (r.ReleaseDate.Value == 0 && hooks.LogError) {
                    hooks.LogError("発売日取得エラー[" + t + "] - " + r.SourceURL);
                }
            } else if (!t.empty() && column >= 1 && column <= 8) {
                // Text is appended, so a cell split into several texts joins into one value.
                switch ((form == TableForm::Comic ? kComicCells : kBunkoCells)[column]) {
                case Cell::Publisher:
                    r.Publisher += t;
                    break;
                case Cell::Series:
                    r.Series += t;
                    break;
                case Cell::SubSeries:
                    subSeries += t;
                    break;
                case Cell::Title:
                    r.Title += t;
                    break;
                case Cell::Author:
                    r.Author += t;
                    break;
                case Cell::Price:
                    // The price comes from the first text that parses to a non-zero number.
                    if (r.Price == 0) {
                        r.Price = StrToIntNoComma(t, 0);
                    }
                    break;
                case Cell::Isbn:
                    r.ISBN += t;
                    break;
                case Cell::None:
                    break;
                }
            }
        }
        AfterItem(hooks);
    }
    return sink.Take();
}

} // namespace

// Moves a release month across the year end. With today in December 2004, a February release gives
// 2005; with today in February 2005, a December release gives 2004; in any other case the year
// stays the same.
int TomorivaReleaseYear(int todayYear, int todayMonth, int releaseMonth) {
    const int m = releaseMonth;
    const int c = todayMonth;
    if ((m == 1 && (c == 11 || c == 12)) || (m == 2 && c == 12)) {
        return todayYear + 1;
    }
    if ((m == 12 && (c == 1 || c == 2)) || (m == 11 && c == 1)) {
        return todayYear - 1;
    }
    return todayYear;
}

std::string TomorivaItemText(const THTMLText& text) {
    return TrimZen(TrimBlanks(text.Text));
}

bool FinishTomorivaRecord(KurofelMasRecord& record) {
    // Only a 10-character ISBN starting with "4" is kept; any other, such as a 13-digit one, is
    // cleared.
    if (!(record.ISBN.size() == 10 && record.ISBN.front() == '4')) {
        record.ISBN.clear();
    }
    std::string title = TrimZen(ReplaceCp932(HanToZen(record.Title), "（", kZenBlank));
    record.Title = TrimZen(ReplaceCp932(title, "）", kZenBlank));
    if (record.Title == "題未定") {
        // A placeholder title takes the author, giving for example "題未定(山田)".
        record.Title = "題未定(" + record.Author + ")";
    }
    return !record.ISBN.empty() || !record.Title.empty();
}

// A block starts at the IMG whose SRC holds "img/s.gif". STRONG then sets step 1 for the title,
// /STRONG step 2 for the author, SMALL after the author step 4 for the publisher, and later texts
// give the date, the price at step 7, the ISBN at step 9 and the memo at step 10. The text "書籍TOP"
// ends the block.
std::vector<KurofelMasRecord> AnalyzeBooks(const std::vector<THTMLItem>& items,
                                           const std::string& url, const std::string& genre,
                                           TDateTime today, const TomorivaParseHooks& hooks) {
    // Book records carry category 0, the genre's name and library class 0.
    RecordSink sink(Fixed(0, TMasField::Text(genre), TMasField::Number(0), url));
    KurofelMasRecord& r = sink.record;
    int s = 0;
    bool inBlock = false;
    bool inStrong = false;
    bool complete = false;
    for (const THTMLItem& item : items) {
        if (Cancelled(hooks)) {
            break;
        }
        if (const auto* tag = std::get_if<THTMLTag>(&item)) {
            const std::string& name = tag->Name;
            if (name == "TABLE") {
                // A new table drops the half-built record and its step.
                s = 0;
                complete = false;
                sink.Reset();
            } else if (name == "/TABLE" && inBlock) {
                s = 0;
            } else if (name == "/HR") {
                s = 0;
                sink.Reset();
            } else if (name == "SMALL") {
                if (s == 3) {
                    s = 4;
                }
            } else if (name == "/SMALL") {
                if (s == 2) {
                    s = 3;
                }
            } else if (name == "IMG") {
                if (ParamHas(*tag, "SRC", "img/s.gif")) {
                    inBlock = true;
                }
                if (s == 4) {
                    s = 5;
                }
            } else if (name == "STRONG" && inBlock) {
                inStrong = true;
                s = 1;
            } else if (name == "/STRONG") {
                inStrong = false;
                s = 2;
            }
        } else if (const auto* text = std::get_if<THTMLText>(&item)) {
            const std::string t = TomorivaItemText(*text);
            if (t == "書籍TOP") {
                inBlock = false;
            }
            if (inBlock && !t.empty()) {
                switch (s) {
                case 1:
                    if (inStrong) {
                        r.Title = t;
                    }
                    break;
                case 2:
                    r.Author += t;
                    s = 3;
                    break;
                case 4:
                    r.Publisher = t;
                    s = 5;
                    break;
                case 5:
                    ReadBooksDate(r, t, today);
                    s = 6;
                    break;
                case 6:
                    s = 7;
                    break;
                case 7:
                    r.Price = StrToIntNoComma(t, 0);
                    s = 8;
                    break;
                case 8:
                    s = 9;
                    break;
                case 9: {
                    constexpr std::string_view mark = "ISBN：";
                    const std::size_t at = FindCp932(t, mark);
                    // Without the full-width "ISBN：", the first 5 bytes are skipped, so
                    // "ISBN:4063123456" gives "4063123456"; a text no longer than that gives an
                    // empty ISBN.
                    const std::size_t from = at == std::string::npos ? 5 : at + mark.size();
                    r.ISBN = from < t.size() ? TrimZen(TrimBlanks(t.substr(from))) : "";
                    s = 10;
                    break;
                }
                case 10:
                    r.Memo += std::string(kZenBlank) + t;
                    complete = true;
                    break;
                default:
                    break;
                }
            }
        }
        // Checked after each item, so the first memo text finishes the record at once, and the
        // step restarts at 0 for the next block.
        if (complete) {
            sink.Finish(true);
            complete = false;
            s = 0;
        }
        AfterItem(hooks);
    }
    return sink.Take();
}

std::vector<KurofelMasRecord> AnalyzeComic(const std::vector<THTMLItem>& items, int year, int month,
                                           int categoryCode, const std::string& url,
                                           const TomorivaParseHooks& hooks) {
    return AnalyzeTable(TableForm::Comic, items, year, month,
                        Fixed(categoryCode, TMasField::Text(""), TMasField::Number(0), url), hooks);
}

std::vector<KurofelMasRecord> AnalyzeBunko(const std::vector<THTMLItem>& items, int year, int month,
                                           int categoryCode, const std::string& url,
                                           const TomorivaParseHooks& hooks) {
    return AnalyzeTable(TableForm::Bunko, items, year, month,
                        Fixed(categoryCode, TMasField::Empty(), TMasField::Empty(), url), hooks);
}

} // namespace kurofel
