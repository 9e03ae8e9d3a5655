#include "mainwindow/DisplayTable.h"

#include "common/EndStep.h"
#include "common/Waits.h"
#include "database/BookTables.h"
#include "database/DiskSpace.h"
#include "database/MainData.h"
#include "mainwindow/WaitWindow.h"
#include "memtable/dataset/DateTimeField.h"
#include "memtable/dataset/DateTimeText.h"
#include "memtable/dataset/FloatText.h"
#include "memtable/dataset/NumericField.h"
#include "memtable/records/VaskRecordCopier.h"

#include <algorithm>
#include <array>
#include <unordered_set>

namespace kurofel {

namespace {

struct DispField {
    const char* name;
    TFieldType type;
    int size;
    const char* label; // empty: none
};

// The stored fields; the narrowing's scratch table has the same, with a shorter memo.
constexpr std::array<DispField, 17> kDispFields = {{
    {"RowID", ftInteger, 0, ""},
    {"ISBN", ftString, kIsbnWidth, ""},
    {"Syoname", ftString, kTitleWidth, "タイトル"},
    {"Choname", ftString, kAuthorWidth, "著者名"},
    {"Sriname", ftString, kSeriesWidth, "シリーズ名"},
    {"Syuname", ftString, kPublisherWidth, "出版社"},
    {"ReleaseDateS", ftString, 14, "発売日"},
    {"Price", ftInteger, 0, "価格"},
    {"Memo", ftString, 1024, "解説"},
    {"filename", ftString, kUrlWidth, "URL"},
    {"Flag", ftInteger, 0, ""},
    {"Bunrui", ftString, 20, "大分類"},
    {"Bunrui2", ftString, kGenreWidth, "中分類"},
    {"ISBNC", ftInteger, 0, ""},
    {"NDC", ftString, kNdcWidth, ""},
    {"maintdate", ftDateTime, 0, "更新日"},
    {"ReleaseDate", ftDateTime, 0, "発売日"},
}};

constexpr const char* kPriceFormat = "#,##0;-#,##0;未定";
constexpr const char* kMaintDateFormat = "yyyy/m/dd";

// Once per this many rows a fill asks whether its countdown is due and whether the window's
// events are to run (MainState paces both by time): often enough for the window to answer at
// once, rarely enough that a fill of 200,000 books is not spent reading the clock.
constexpr int kRowsBetweenMessages = 64;

// The book fields a fill copies as they are.
constexpr std::array<const char*, 15> kCopiedBookFields = {
    "RowID", "ISBN",     "SyoName", "ChoName", "SriName", "SyuName", "Price",    "ReleaseDate",
    "Memo",  "filename", "ISBNC",   "Bunrui2", "Flag",    "NDC",     "maintdate"};

void AddStoredFields(TVaskMemTable& table, int memoSize) {
    for (const DispField& column : kDispFields) {
        const int size = std::string_view(column.name) == "Memo" ? memoSize : column.size;
        TField& field = table.CreateField(column.name, column.type, size);
        if (*column.label != '\0') {
            field.SetDisplayLabel(column.label);
        }
    }
}

// Copies a value into a freshly appended row, whose fields are all null.
void CopyValue(const TField& from, TField& to) {
    if (from.IsNull()) {
        return;
    }
    switch (to.DataType()) {
    case ftString:
        to.SetAsString(from.AsString());
        break;
    case ftInteger:
        to.SetAsInteger(from.AsInteger());
        break;
    default:
        to.SetAsDateTime(from.AsDateTime());
        break;
    }
}

// Appends to `to` a copy of the current row of `from`, field by field in position.
void CopyRowByPosition(TVaskMemTable& from, TVaskMemTable& to, int fields) {
    to.Append();
    for (int i = 0; i < fields; ++i) {
        CopyValue(from.Field(i), to.Field(i));
    }
    to.Post();
}

// Field reads of the table go to one stored record while this lives.
class ReadStoredRecord {
public:
    ReadStoredRecord(TVaskMemTable& table, TVaskRecord* record)
        : table_(table), saved_(table.RecordOverride()) {
        table_.SetRecordOverride(record);
    }
    ~ReadStoredRecord() { table_.SetRecordOverride(saved_); }
    ReadStoredRecord(const ReadStoredRecord&) = delete;
    ReadStoredRecord& operator=(const ReadStoredRecord&) = delete;

private:
    TVaskMemTable& table_;
    TVaskRecord* saved_;
};

} // namespace

void DefineTableDisp(TVaskMemTable& table) {
    AddStoredFields(table, 1024);
    static_cast<TIntegerField&>(table.FieldByName("Price")).SetDisplayFormat(kPriceFormat);
    static_cast<TDateTimeField&>(table.FieldByName("maintdate")).SetDisplayFormat(kMaintDateFormat);
    table.CreateField("Order", ftString, 20, fkCalculated).SetDisplayLabel("☆");
    table.SetPersistent(false);
    // The mark depends only on the flag and the view, so computing it when a row is read is
    // enough; a fill then need not compute it again for every value it copies.
    table.SetAutoCalcFields(false);
    // Only the window's thread uses it and nothing attaches to it, as for the book tables.
    table.SetStandalone(true);
}

void DefineTableSub(TVaskMemTable& table) {
    AddStoredFields(table, kMemoWidth);
    table.SetPersistent(false);
    table.SetStandalone(true);
}

std::vector<std::string> TypicalCellTexts(std::string_view field) {
    // A date late in a month of two digits, the dearest price a book usually has.
    const TDateTime lateDate = EncodeDate(2000, 12, 28);
    constexpr double dearPrice = 99999;
    if (field == "ReleaseDateS") {
        return {ReleaseDateS(TDateTime(0)), ReleaseDateS(lateDate)};
    }
    if (field == "maintdate") {
        return {FormatDateTime(kMaintDateFormat, lateDate)};
    }
    if (field == "Price") {
        return {FormatFloat(kPriceFormat, 0), FormatFloat(kPriceFormat, dearPrice)};
    }
    if (field == "Bunrui") {
        std::vector<std::string> texts;
        for (const int isbnc : {1, 100, 79, 10000, 20000}) {
            texts.push_back(Bunrui(isbnc));
        }
        return texts;
    }
    if (field == "Order") {
        return {OrderMark(FlagOrder, ViewMode::AllBooks), OrderMark(FlagMark, ViewMode::AllBooks),
                OrderMark(FlagDelete, ViewMode::AllBooks)};
    }
    // Books carry ten digits, music and films a JAN code of thirteen.
    if (field == "ISBN") {
        return {"4000000000", "4900000000000"};
    }
    if (field == "NDC") {
        return {"913.6"};
    }
    return {};
}

DisplayTable::DisplayTable(MainData& data, MainWindowState& window) : data_(data), window_(window) {
    DefineTableDisp(TableDisp);
    DefineTableSub(TableSub);
    TableDisp.OnCalcFields = [this](TDataSet& dataSet) {
        dataSet.FieldByName("Order").SetAsString(
            OrderMark(dataSet.FieldByName("Flag").AsInteger(), data_.state.viewMode));
    };
    TableDisp.OnFilterRecord = [this](TDataSet& dataSet, bool& accept) {
        accept = AcceptDisplayRow(filter_, dataSet.FieldByName("Flag").AsInteger());
    };
    TableDisp.SetFiltered(true);
}

bool DisplayTable::WaitWindowAllows() const {
    return wait_ != nullptr && wait_->Exists() && !wait_->Cancelled();
}

bool DisplayTable::TakesRow(ViewMode viewMode, TDataSet& row, int flag) const {
    switch (viewMode) {
    case ViewMode::SearchResult:
        return MatchSearch && MatchSearch(row);
    case ViewMode::FavoriteSearch:
        return MatchFavorite && MatchFavorite(row);
    case ViewMode::PurchaseList:
        return (flag & FlagMark) != 0;
    default:
        return true;
    }
}

void DisplayTable::GridEnabled(bool enabled) {
    if (OnGridEnabled) {
        OnGridEnabled(enabled);
    }
}

bool DisplayTable::OpenForFill() {
    TableDisp.DisableControls();
    GridEnabled(false);
    if (!TableDisp.Active()) {
        TableDisp.Open();
    }
    TVaskMemTable& book = data_.tables.TableMas;
    if (!book.Active()) {
        try {
            book.Open();
        } catch (...) {
            GridEnabled(true);
            TableDisp.EnableControls();
            return false;
        }
    }
    return true;
}

std::unordered_set<int> DisplayTable::StartFill(const FillRun& run, bool append) {
    // The copy goes in row order and unfiltered, so that a new row is never moved into a
    // sorted place or hidden from the duplicate test; the sort comes at the end.
    TableDisp.SortByFields("", 0);
    if (run.dispFiltered) {
        TableDisp.SetFiltered(false);
    }
    std::unordered_set<int> shown;
    if (append) {
        const TField& rowId = TableDisp.FieldByName("RowID");
        for (TableDisp.First(); !TableDisp.Eof(); TableDisp.Next()) {
            shown.insert(rowId.AsInteger());
        }
    } else {
        TableDisp.ClearRecords();
    }
    // The purchase list tests the flag while copying instead of filtering the book table: a
    // filter left on the book table while messages run would hide books from every other
    // reader.
    if (run.bookFiltered) {
        data_.tables.TableMas.SetFiltered(false);
    }
    return shown;
}

void DisplayTable::CopyBooks(FillRun& run, bool append, const std::unordered_set<int>& shown) {
    MainState& state = data_.state;
    TVaskMemTable& book = data_.tables.TableMas;
    std::array<std::pair<const TField*, TField*>, kCopiedBookFields.size()> copied{};
    for (std::size_t i = 0; i < kCopiedBookFields.size(); ++i) {
        copied[i] = {&book.FieldByName(kCopiedBookFields[i]),
                     &TableDisp.FieldByName(kCopiedBookFields[i])};
    }
    const TField& bookRowId = book.FieldByName("RowID");
    const TField& bookFlag = book.FieldByName("Flag");
    const TField& bookIsbnc = book.FieldByName("ISBNC");
    const TField& bookRelease = book.FieldByName("ReleaseDate");
    TField& dispReleaseS = TableDisp.FieldByName("ReleaseDateS");
    TField& dispRelease = TableDisp.FieldByName("ReleaseDate");
    TField& dispBunrui = TableDisp.FieldByName("Bunrui");
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const char* name : kCopiedBookFields) {
        pairs.emplace_back(name, name);
    }
    // Copying the stored bytes spares a conversion per value and the edit cycle per row; the
    // value path stays for a book table laid out otherwise.
    const TVaskRecordCopier copier(book, TableDisp, pairs);

    book.First();
    while (book.Active() && !book.Eof() && TableDisp.Active() && !state.cancelRequested &&
           WaitWindowAllows()) {
        if (TakesRow(state.viewMode, book, bookFlag.AsInteger()) &&
            !(append && shown.count(bookRowId.AsInteger()) != 0)) {
            if (copier.Usable()) {
                TVaskRecord* row = copier.Copy(book.CurrentStoredRecord());
                TableDisp.SetKeyField(dispReleaseS, row,
                                      Variant(ReleaseDateS(bookRelease.AsDateTime())));
                // A book without a date sorts as date 0 ("未定"), not as a null, which the
                // engine would put before every date in either direction.
                if (TableDisp.Common().FieldSlot(row, dispRelease)[0] == 0) {
                    TableDisp.SetKeyField(dispRelease, row, Variant(TDateTime(0)));
                }
                TableDisp.SetKeyField(dispBunrui, row, Variant(Bunrui(bookIsbnc.AsInteger())));
                TableDisp.AppendStoredRecord(row);
            } else {
                TableDisp.Append();
                for (const auto& [from, to] : copied) {
                    CopyValue(*from, *to);
                }
                dispReleaseS.SetAsString(ReleaseDateS(bookRelease.AsDateTime()));
                if (dispRelease.IsNull()) {
                    dispRelease.SetAsDateTime(TDateTime(0));
                }
                dispBunrui.SetAsString(Bunrui(bookIsbnc.AsInteger()));
                TableDisp.Post();
            }
            ++run.added;
        }
        book.Next();
        ++run.visited;
        if (run.visited % kRowsBetweenMessages == 0) {
            if (state.ProgressDue()) {
                const int shownCount =
                    run.visited <= state.NextRowID ? state.NextRowID - run.visited : run.visited;
                state.SetProgressText(run.statusText + CountdownText(shownCount));
            }
            state.YieldAfterRecord();
        }
    }
    // Rows stored past the edit cycle reach the cursor's buffers only on a move.
    if (copier.Usable() && TableDisp.Active()) {
        TableDisp.First();
    }
}

void DisplayTable::EndFill(const FillRun& run) {
    MainState& state = data_.state;
    TVaskMemTable& book = data_.tables.TableMas;
    state.NextRowID = std::max(state.NextRowID, run.visited);
    state.SetStatusText(run.statusText);
    GridEnabled(true);
    // A row left half-copied by an error is dropped, so that nothing below posts it.
    if (TableDisp.State() == dsInsert) {
        TableDisp.Cancel();
    }
    if (book.Active() && book.Filtered() != run.bookFiltered) {
        book.SetFiltered(run.bookFiltered);
    }
    if (TableDisp.Active() && TableDisp.Filtered() != run.dispFiltered) {
        TableDisp.SetFiltered(run.dispFiltered);
    }
    TableDisp.EnableControls();
}

int DisplayTable::FillDisplay(bool append) {
    // A full disk has set the cancel flag, so the walk ends at once.
    CheckDiskSpace(data_);
    if (!OpenForFill()) {
        return 0;
    }
    FillRun run;
    run.statusText = data_.state.StatusText();
    run.bookFiltered = data_.tables.TableMas.Filtered();
    run.dispFiltered = TableDisp.Filtered();
    RunThenEnd(
        [&] {
            const std::unordered_set<int> shown = StartFill(run, append);
            CopyBooks(run, append, shown);
            if (TableDisp.Active() && TableDisp.Filtered() != run.dispFiltered) {
                TableDisp.SetFiltered(run.dispFiltered);
            }
            SortBy(-1);
            PlaceCursorOnRecentRelease();
        },
        [&] { EndFill(run); });
    return run.added;
}

void DisplayTable::NarrowDisplay() {
    MainState& state = data_.state;
    TableDisp.DisableControls();
    GridEnabled(false);
    const auto cleanUp = [&] {
        GridEnabled(true);
        if (TableSub.Active()) {
            TableSub.Close();
        }
        TableDisp.EnableControls();
    };
    RunThenEnd(
        [&] {
            if (!TableDisp.Active()) {
                TableDisp.Open();
            }
            if (!TableSub.Active()) {
                TableSub.Open();
            }
            TableSub.ClearRecords();

            const int fields = static_cast<int>(kDispFields.size());
            int visited = 0;
            TableDisp.First();
            while (TableDisp.Active() && TableSub.Active() && !TableDisp.Eof() &&
                   !state.cancelRequested) {
                bool keep = true;
                switch (state.viewMode) {
                case ViewMode::SearchResult:
                    keep = MatchSearch && MatchSearch(TableDisp);
                    break;
                case ViewMode::FavoriteSearch:
                    keep = MatchFavorite && MatchFavorite(TableDisp);
                    break;
                default:
                    break;
                }
                if (keep) {
                    CopyRowByPosition(TableDisp, TableSub, fields);
                }
                TableDisp.Next();
                if (++visited % kRowsBetweenMessages == 0) {
                    state.YieldAfterRecord();
                }
            }

            // The copy back runs to its end even after a cancel: stopping it would lose the rows
            // kept so far, which are to stay visible.
            TableDisp.SortByFields("", 0);
            TableDisp.ClearRecords();
            for (TableSub.First(); TableDisp.Active() && TableSub.Active() && !TableSub.Eof();
                 TableSub.Next()) {
                CopyRowByPosition(TableSub, TableDisp, fields);
            }

            SortBy(-1);
            PlaceCursorOnRecentRelease();
        },
        cleanUp);
}

void DisplayTable::PlaceCursorOnRecentRelease() {
    if (!TableDisp.Active()) {
        return;
    }
    TableDisp.First();
    if (TableDisp.IsEmpty()) {
        return;
    }
    const TDateTime today = data_.Today();
    for (int daysBack = 0; daysBack <= 7; ++daysBack) {
        if (daysBack > 0) {
            YieldMessages();
        }
        if (TableDisp.Locate("ReleaseDate", Variant(TDateTime(today.Value - daysBack)), 0)) {
            return;
        }
    }
}

void DisplayTable::SetViewMode(ViewMode mode) {
    data_.state.viewMode = mode;
    if (OnViewModeShown) {
        OnViewModeShown(mode, ViewModeColorsOf(mode));
    }
}

void DisplayTable::SortBy(int column) {
    MainState& state = data_.state;
    if (state.busyGrid) {
        return;
    }
    state.busyGrid = true;
    RunThenEnd(
        [&] {
            if (column >= 0 && column < static_cast<int>(kGridColumns.size())) {
                const std::string field(kGridColumns[static_cast<std::size_t>(column)].field);
                window_.SortMarker = field == window_.SortField && window_.SortMarker == 1 ? 2 : 1;
                window_.SortField = field;
            }
            // A stored name that is no field of the list (an edited settings file) would make every
            // fill fail; the list goes back to the default order instead.
            if (TableDisp.FindField(window_.SortField) == nullptr) {
                window_.SortField = "ReleaseDate";
            }
            std::string sortOn = window_.SortField;
            if (sortOn == "ReleaseDateS") {
                sortOn = "ReleaseDate";
            } else if (sortOn == "Order") {
                sortOn = "flag";
            }
            if (!TableDisp.Active()) {
                return;
            }
            TableDisp.SortByFields(sortOn, (window_.SortMarker == 1 ? 1u : 0u) | 2u);
            selectAnchor_ = TableDisp.GetBookmark();
            if (OnClearSelection) {
                OnClearSelection();
            }
        },
        [&] { state.busyGrid = false; });
}

void DisplayTable::ApplyDisplayFilter() {
    TableDisp.SetFiltered(filter_ != TitleFilter::AllTitle);
    if (TableDisp.Active()) {
        TableDisp.Refresh();
    }
}

void DisplayTable::SetDisplayFilter(TitleFilter filter) {
    filter_ = filter;
    ApplyDisplayFilter();
}

void DisplayTable::RefreshDisplay() {
    if (TableDisp.Active()) {
        TableDisp.Refresh();
    }
}

void DisplayTable::TimerRepaint() {
    if (!data_.state.busy && !data_.state.busyGrid) {
        RefreshDisplay();
    }
}

bool DisplayTable::UpdateRows(const std::function<void()>& beforeChange) {
    std::vector<TBookmark> rows;
    if (TableDisp.Active()) {
        TVaskIndex* index = TableDisp.CurrentIndex();
        rows.reserve(static_cast<std::size_t>(index->Count()));
        const bool test = TableDisp.NeedsRecordTest();
        for (TVaskRecord* record : index->References()) {
            if (!test || TableDisp.AcceptRecord(record, false)) {
                rows.push_back(TableDisp.Common().BookmarkOf(record));
            }
        }
    }
    if (rows == rows_) {
        return false;
    }
    if (beforeChange) {
        beforeChange();
    }
    rows_ = std::move(rows);
    return true;
}

std::string DisplayTable::CellText(int row, int column) {
    if (row < 0 || row >= RowCount() || column < 0 ||
        column >= static_cast<int>(kGridColumns.size()) || !TableDisp.Active()) {
        return {};
    }
    TVaskRecord* record = TableDisp.Common().BookmarkRecord(rows_[static_cast<std::size_t>(row)]);
    if (record == nullptr) {
        return {};
    }
    ReadStoredRecord read(TableDisp, record);
    const std::string_view field = kGridColumns[static_cast<std::size_t>(column)].field;
    if (field == "Order") {
        return OrderMark(TableDisp.FieldByName("Flag").AsInteger(), data_.state.viewMode);
    }
    return TableDisp.FieldByName(field).DisplayText();
}

DisplayTable::RowFacts DisplayTable::Facts(int row) {
    RowFacts facts;
    if (row < 0 || row >= RowCount() || !TableDisp.Active()) {
        return facts;
    }
    TVaskRecord* record = TableDisp.Common().BookmarkRecord(rows_[static_cast<std::size_t>(row)]);
    if (record == nullptr) {
        return facts;
    }
    ReadStoredRecord read(TableDisp, record);
    facts.flag = TableDisp.FieldByName("Flag").AsInteger();
    facts.releaseDate = TableDisp.FieldByName("ReleaseDate").AsDateTime();
    return facts;
}

int DisplayTable::RowOf(const TBookmark& bookmark) const {
    if (bookmark.Empty()) {
        return -1;
    }
    const auto it = std::find(rows_.begin(), rows_.end(), bookmark);
    return it == rows_.end() ? -1 : static_cast<int>(it - rows_.begin());
}

int DisplayTable::CurrentRow() {
    return TableDisp.Active() ? RowOf(TableDisp.GetBookmark()) : -1;
}

bool DisplayTable::GotoRow(int row) {
    if (row < 0 || row >= RowCount() || !TableDisp.Active()) {
        return false;
    }
    const TBookmark& bookmark = rows_[static_cast<std::size_t>(row)];
    if (!TableDisp.BookmarkValid(bookmark)) {
        return false;
    }
    TableDisp.GotoBookmark(bookmark);
    return true;
}

RowRange DisplayTable::ClickRow(int row, bool shift) {
    GotoRow(row);
    if (shift) {
        return ShiftClickRows(RowOf(selectAnchor_), row);
    }
    AnchorAtCurrentRow();
    return {row, row};
}

void DisplayTable::AnchorAtCurrentRow() {
    selectAnchor_ = TableDisp.Active() ? TableDisp.GetBookmark() : TBookmark{};
}

} // namespace kurofel
