#include "database/ImportKurofelMas.h"

#include "common/Cp932Find.h"
#include "common/EndStep.h"
#include "common/Exceptions.h"
#include "common/Instance.h"
#include "common/RetryOpen.h"
#include "common/Waits.h"
#include "database/BookTables.h"
#include "database/DiskSpace.h"
#include "database/LongOperation.h"
#include "database/MainData.h"
#include "database/NewReleaseRecord.h"
#include "database/OldDataConversion.h"
#include "memtable/dataset/DataSetObserver.h"
#include "memtable/dataset/DatabaseError.h"
#include "memtable/files/PersistentMessages.h"
#include "platform/MonotonicClock.h"
#include "platform/cp932.h"

#include <cmath>
#include <exception>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <time.h>

namespace kurofel {
namespace {

constexpr const char* kWaitingText = "新刊データの読み込み待機中...";
constexpr const char* kNotUpdatedText = "更新しませんでした. ";
constexpr const char* kWritingText = "データベース書き込み中...";
constexpr const char* kAddedUpdatedText = "件追加/更新しました.";
// A memo that only announces the release ("…発売") never replaces one that says more.
constexpr std::string_view kReleaseWord = "発売";
// No record the plug-ins write comes near this; a longer line is skipped without being kept.
constexpr std::size_t kMaxLineBytes = 64 * 1024;
// A known book whose date moves by more than this many days is announced again.
constexpr double kMovedDays = 27.0;

// Adds the wall time from its making to its end to `total`.
class StepTimer {
public:
    explicit StepTimer(double& total) : total_(total), start_(MonotonicSeconds()) {}
    ~StepTimer() { total_ += MonotonicSeconds() - start_; }
    StepTimer(const StepTimer&) = delete;
    StepTimer& operator=(const StepTimer&) = delete;

private:
    double& total_;
    double start_;
};

// One step of the waits at the start: 100 ms, letting window events run.
void WaitStep() {
    WaitSeconds(0.1);
}

bool Contains(std::string_view text, std::string_view word) {
    return FindCp932(text, word) != std::string_view::npos;
}

bool FromLowPrioritySource(std::string_view url) {
    return Contains(url, kTomorivaHostWord) || Contains(url, kBookDataDomain);
}

bool EndsWith(std::string_view text, std::string_view tail) {
    if (text.size() < tail.size()) {
        return false;
    }
    const std::size_t start = text.size() - tail.size();
    return text.substr(start) == tail && cp932::CharBoundary(text, start) == start;
}

bool IsSunday(TDateTime date) {
    // Day 1, 1899-12-31, was a Sunday.
    const long long day = static_cast<long long>(std::floor(date.Value));
    return (day % 7 + 7) % 7 == 1;
}

// The media the settings admit; games are never imported.
class MediaFilter {
public:
    explicit MediaFilter(const SetupConfig& setup)
        : books_(setup.Checked("DLLBooks_Checked")), bunko_(setup.Checked("DLLBunko_Checked")),
          comic_(setup.Checked("DLLComic_Checked")), cd_(setup.Checked("DLLCD_Checked")),
          dvd_(setup.Checked("DLLDVD_Checked")) {}

    bool Admits(int category) const {
        switch (KindOfCategory(category)) {
        case BookKind::Book:
            return books_;
        case BookKind::Bunko:
            return bunko_;
        case BookKind::Comic:
            return comic_;
        case BookKind::CD:
            return cd_;
        case BookKind::DVD:
            return dvd_;
        default:
            return false;
        }
    }

private:
    bool books_, bunko_, comic_, cd_, dvd_;
};

// The lines of the new-release file, without their CR LF.
class LineReader {
public:
    explicit LineReader(std::istream& in) : in_(in) {}

    bool AtEnd() { return in_.peek() == std::char_traits<char>::eof(); }

    // The next line into `line`; false when it was too long to be a record (its start is
    // kept, the rest passed over).
    bool Next(std::string& line) {
        line.clear();
        bool fits = true;
        std::streambuf& buffer = *in_.rdbuf();
        for (;;) {
            const int c = buffer.sbumpc();
            if (c == std::char_traits<char>::eof() || c == '\n') {
                break;
            }
            if (line.size() < kMaxLineBytes) {
                line.push_back(static_cast<char>(c));
            } else {
                fits = false;
            }
        }
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        return fits;
    }

private:
    std::istream& in_;
};

// Notes a close of the book table while the import lets window events run: a command closed
// it, the fields the import holds are gone, and the import ends as if cancelled.
class CloseWatch : public TDataSetObserver {
public:
    explicit CloseWatch(TVaskMemTable& table) : table_(table) { table_.AddObserver(this); }
    ~CloseWatch() override { table_.RemoveObserver(this); }
    CloseWatch(const CloseWatch&) = delete;
    CloseWatch& operator=(const CloseWatch&) = delete;

    void StateChanged() override {
        if (!table_.Active()) {
            closed_ = true;
        }
    }
    bool Closed() const { return closed_ || !table_.Active(); }

private:
    TVaskMemTable& table_;
    bool closed_ = false;
};

struct BookFields {
    explicit BookFields(const TDataSet& table)
        : rowId(table.FieldByName("RowID")), isbn(table.FieldByName("ISBN")),
          title(table.FieldByName("SyoName")), author(table.FieldByName("Choname")),
          series(table.FieldByName("SriName")), publisher(table.FieldByName("Syuname")),
          price(table.FieldByName("Price")), releaseDate(table.FieldByName("ReleaseDate")),
          memo(table.FieldByName("Memo")), url(table.FieldByName("filename")),
          maintDate(table.FieldByName("maintdate")), category(table.FieldByName("ISBNC")),
          flag(table.FieldByName("Flag")), genre(table.FieldByName("Bunrui2")),
          ndc(table.FieldByName("NDC")) {}

    TField& rowId;
    TField& isbn;
    TField& title;
    TField& author;
    TField& series;
    TField& publisher;
    TField& price;
    TField& releaseDate;
    TField& memo;
    TField& url;
    TField& maintDate;
    TField& category;
    TField& flag;
    TField& genre;
    TField& ndc;
};

// Merges records into the open book table and counts what they add and change.
class Merger {
public:
    Merger(TVaskMemTable& table, TDateTime runDate, int shiftDays, ImportOutcome& counts)
        : table_(table), f_(table), runDate_(runDate), shiftDays_(shiftDays), counts_(counts) {}

    void Merge(const KurofelMasRecord& r) {
        if (Find(r)) {
            UpdateKnown(r);
        } else {
            AddNew(r);
        }
    }

private:
    // Exact matches only: the first book of the ISBN, else (no ISBN key) of the title.
    bool Find(const KurofelMasRecord& r) {
        if (r.KeyIsIsbn()) {
            return table_.Locate("ISBN", Variant(r.key), 0);
        }
        if (!r.title.empty()) {
            return table_.Locate("SyoName", Variant(r.title), 0);
        }
        return false;
    }

    void AddNew(const KurofelMasRecord& r) {
        table_.Append();
        if (r.KeyIsIsbn()) {
            f_.isbn.SetAsString(r.key);
        }
        f_.title.SetAsString(r.title);
        f_.author.SetAsString(r.author);
        f_.series.SetAsString(r.series);
        f_.publisher.SetAsString(r.publisher);
        f_.price.SetAsInteger(r.price);
        f_.category.SetAsInteger(r.category);
        f_.genre.SetAsString(r.genre);
        if (r.releaseDate.Value > 0) {
            TDateTime date(r.releaseDate.Value + shiftDays_);
            // New books are sold from the Monday when a store names a Sunday.
            if (IsSunday(date)) {
                date.Value += 1;
            }
            f_.releaseDate.SetAsDateTime(date);
        }
        f_.memo.SetAsString(r.memo);
        f_.url.SetAsString(r.url);
        f_.maintDate.SetAsDateTime(runDate_);
        f_.ndc.SetAsString(r.ndc);
        table_.Post();
        ++counts_.added;
        ++counts_.addedOrChanged;
    }

    void UpdateKnown(const KurofelMasRecord& r) {
        table_.Edit();
        const std::string storedUrl = f_.url.AsString();
        const bool mayOverwrite = !FromLowPrioritySource(r.url) || FromLowPrioritySource(storedUrl);
        if (r.KeyIsIsbn() && f_.isbn.AsString().empty()) {
            f_.isbn.SetAsString(r.key);
        }
        WriteText(f_.title, r.title, mayOverwrite);
        WriteText(f_.author, r.author, mayOverwrite);
        WriteText(f_.series, r.series, mayOverwrite);
        WriteText(f_.publisher, r.publisher, mayOverwrite);
        if (r.price != 0 && r.price != f_.price.AsInteger()) {
            f_.price.SetAsInteger(r.price);
        }
        const int storedCategory = f_.category.AsInteger();
        if (storedCategory == 0 && r.category != storedCategory) {
            f_.category.SetAsInteger(r.category);
        }
        const bool moved = MoveDate(r, storedUrl);
        const std::string storedMemo = f_.memo.AsString();
        if (storedMemo.empty() ||
            (storedMemo.size() < r.memo.size() && !EndsWith(r.memo, kReleaseWord))) {
            f_.memo.SetAsString(r.memo);
        }
        WriteText(f_.url, r.url, mayOverwrite);
        WriteIfNew(f_.genre, r.genre);
        WriteIfNew(f_.ndc, r.ndc);
        table_.Post();
        if (moved) {
            ++counts_.addedOrChanged;
        }
    }

    // A text the record may overwrite, or fill where the book has none.
    static void WriteText(TField& field, const std::string& value, bool mayOverwrite) {
        if (value.empty()) {
            return;
        }
        const std::string stored = field.AsString();
        if ((stored.empty() || mayOverwrite) && value != stored) {
            field.SetAsString(value);
        }
    }

    static void WriteIfNew(TField& field, const std::string& value) {
        if (!value.empty() && value != field.AsString()) {
            field.SetAsString(value);
        }
    }

    // The date rule of a known book; true when the book moved far enough to count as changed.
    bool MoveDate(const KurofelMasRecord& r, const std::string& storedUrl) {
        const double d = r.releaseDate.Value;
        const double s = f_.releaseDate.AsDateTime().Value;
        if (d == 0) {
            return false;
        }
        // The provider's dates are provisional: they date a book without one, never move one.
        if (s != 0 && Contains(r.url, kBookDataHost) && !Contains(storedUrl, kBookDataHost)) {
            return false;
        }
        if (s == d) {
            return false;
        }
        f_.releaseDate.SetAsDateTime(TDateTime(d + shiftDays_));
        if (!(std::fabs(s - d) > kMovedDays)) {
            return false;
        }
        f_.maintDate.SetAsDateTime(runDate_);
        const int flag = f_.flag.AsInteger();
        if ((flag & FlagInfo) != 0) {
            f_.flag.SetAsInteger(flag & ~FlagInfo);
        }
        return true;
    }

    TVaskMemTable& table_;
    BookFields f_;
    TDateTime runDate_;
    int shiftDays_;
    ImportOutcome& counts_;
};

// RowID 1 to n in table order; stops only when the table is closed under it. The number of
// rows when it got through them all.
std::optional<int> Renumber(MainData& data, TVaskMemTable& table, const CloseWatch& watch) {
    TField& rowId = table.FieldByName("RowID");
    int number = 0;
    table.First();
    while (!table.Eof()) {
        ++number;
        if (rowId.IsNull() || rowId.AsInteger() != number) {
            table.Edit();
            rowId.SetAsInteger(number);
            table.Post();
        }
        table.Next();
        data.state.SetProgressText(std::string(kNumberingRowsText) + FormatCount(number + 1));
        data.state.YieldAfterRecord();
        if (watch.Closed()) {
            return std::nullopt;
        }
    }
    return number;
}

std::string WriteBackRefusedText(const TVaskMemTable& table) {
    return FormatMessage(msg::SWriteBackRefused, table.PersistentFile().c_str());
}

// A failure of the import shows in the status line at its end and goes to the log.
void ReportFailure(MainData& data, LongOperation& operation, const std::string& message) {
    operation.SetResultText(message);
    data.LogError(message);
}

// Until no other operation is busy and, when the import takes it, the plug-in lock is held; a
// cancel ends the wait.
void WaitForTurn(MainState& state, ScopedInstanceLock& plugIns, PlugInLock lock) {
    const bool takeLock = lock == PlugInLock::TakenByImport;
    while (!state.cancelRequested && (state.busy || (takeLock && !plugIns.TryLock()))) {
        WaitStep();
    }
}

// Opening the file lets window events run for a minute, so another operation may have started
// meanwhile: the import waits for it to end. False when cancelled first.
bool StartOperation(MainState& state, std::optional<LongOperation>& operation) {
    for (;;) {
        if (state.cancelRequested) {
            return false;
        }
        operation.emplace(state, kNotUpdatedText);
        if (operation->Started()) {
            return true;
        }
        operation.reset();
        WaitStep();
    }
}

// The import starts from the file: changes made since it was loaded are written first. False
// when the file does not load.
bool ReopenBookTable(MainData& data, LongOperation& operation, ImportTimes& times) {
    TVaskMemTable& table = data.tables.TableMas;
    try {
        const StepTimer timer(times.save);
        if (table.Active()) {
            table.Close();
        }
    } catch (const std::exception& e) {
        ReportFailure(data, operation, e.what());
        throw;
    }
    try {
        const StepTimer timer(times.load);
        table.Open();
    } catch (const std::exception&) {
        // A table that loaded only in part is not kept: its write-back would be refused.
        try {
            if (table.Active()) {
                table.CloseWithoutSaving();
            }
        } catch (const std::exception&) {
        }
        return false;
    }
    return true;
}

// Merges the admitted records of `in` until its end, a cancel or a close of the table, then
// renumbers the rows.
void MergeFile(MainData& data, std::istream& in, ImportOutcome& outcome) {
    MainState& state = data.state;
    TVaskMemTable& table = data.tables.TableMas;
    CloseWatch watch(table);
    try {
        std::optional<StepTimer> mergeTimer(std::in_place, outcome.times.merge);
        const MediaFilter media(data.setup);
        Merger merger(table, state.LastRunDate, data.setup.ShiftDays(), outcome);
        LineReader reader(in);
        std::string line;
        for (;;) {
            if (reader.AtEnd()) {
                outcome.readToEnd = true;
                break;
            }
            if (state.cancelRequested) {
                break;
            }
            if (reader.Next(line)) {
                const std::optional<KurofelMasRecord> record =
                    ReadKurofelMasRecord(line, data.clock);
                if (record && media.Admits(record->category)) {
                    merger.Merge(*record);
                }
            }
            ++outcome.lines;
            state.SetProgressText(kWritingText + FormatCount(outcome.lines));
            state.YieldAfterRecord();
            if (watch.Closed()) {
                break;
            }
        }
        mergeTimer.reset();
        const StepTimer renumberTimer(outcome.times.renumber);
        if (!watch.Closed()) {
            if (const std::optional<int> rows = Renumber(data, table, watch)) {
                state.NextRowID = *rows + 1;
            }
        }
    } catch (...) {
        outcome.readToEnd = false;
        throw;
    }
}

// The end step, also after an error: the counts go to the status line and the log, and the
// table is written back. A write that fails or is refused is reported, ends the operation and
// is raised.
void WriteBack(MainData& data, std::optional<LongOperation>& operation, ImportOutcome& outcome) {
    TVaskMemTable& table = data.tables.TableMas;
    const std::string counts = std::to_string(outcome.added) + "/" +
                               std::to_string(outcome.addedOrChanged) + kAddedUpdatedText;
    operation->SetResultText(counts + " ");
    data.LogLine(counts);
    std::exception_ptr saveError;
    std::string saveMessage;
    try {
        const StepTimer timer(outcome.times.save);
        // A row still being edited after an error is dropped. The records stay loaded: the
        // file now holds them, so the steps after the import need not read it again, and a
        // reader finds the file replaced since reads it anew.
        outcome.saved = table.SaveKeepingRecords();
        if (!outcome.saved) {
            // As a close would have left it: the rows that were refused are not written.
            if (table.Active()) {
                table.CloseWithoutSaving();
            }
            saveMessage = WriteBackRefusedText(table);
            saveError = std::make_exception_ptr(EInOutError(saveMessage));
        }
    } catch (const std::exception& e) {
        saveMessage = e.what();
        saveError = std::current_exception();
    }
    if (saveError) {
        ReportFailure(data, *operation, saveMessage);
    }
    operation.reset();
    if (saveError) {
        std::rethrow_exception(saveError);
    }
}

} // namespace

ImportOutcome ImportKurofelMas(MainData& data, const std::filesystem::path& file, PlugInLock lock) {
    ImportOutcome outcome;
    MainState& state = data.state;

    if (!CheckDiskSpace(data)) {
        data.ui.RequestClose();
    }
    data.ShowStatus(kWaitingText);
    // No plug-in may append to the file while it is read.
    ScopedInstanceLock plugIns(kPlugInMutexName);
    WaitForTurn(state, plugIns, lock);
    data.ShowStatus(kNotUpdatedText);
    if (state.cancelRequested) {
        return outcome;
    }
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        return outcome;
    }
    std::fstream in;
    if (!ResetRetry(in, file, 1)) {
        return outcome;
    }
    std::optional<LongOperation> operation;
    if (!StartOperation(state, operation) || !ReopenBookTable(data, *operation, outcome.times)) {
        return outcome;
    }
    // The first error says what went wrong; a failed write-back after it is in the log and
    // the status line.
    RunThenEnd([&] { MergeFile(data, in, outcome); },
               [&] {
                   in.close();
                   WriteBack(data, operation, outcome);
               });
    return outcome;
}

} // namespace kurofel
