/*
 * Carries out the main window's book commands on the display table: opening details windows for
 * the current or selected rows, acting on a grid double-click, opening addresses, and writing the
 * shown list as an HTML page for printing. Window and shop actions go through callback members set
 * by the owner, such as OpenViewForm, OpenSourcePage and ShopURL, and each is skipped when unset.
 * Long runs set a MainState busy flag and yield after each record. Their clean-up is passed to
 * RunThenEnd as its second function, which restores the flags and re-enables the table.
 */
#include "mainwindow/BookViewCommands.h"

#include "common/AsciiCase.h"
#include "common/EndStep.h"
#include "common/Exceptions.h"
#include "common/Folders.h"
#include "common/MarkupText.h"
#include "common/NumberText.h"
#include "common/PrivateFolderError.h"
#include "common/zNString.h"
#include "database/MainData.h"
#include "database/UpdateRun.h"
#include "mainwindow/DisplayRules.h"
#include "mainwindow/DisplayTable.h"
#include "mainwindow/UrlSlot.h"
#include "mainwindow/zHtmlTable.h"
#include "platform/cp932.h"
#include "settings/SetupConfig.h"

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

namespace kurofel {

const char* const kCannotCreateFileText = "ファイルを作成できません";
const char* const kHtmlListTitle = "新刊一覧表";
const char* const kFirstShopCaption = "Pelbo";

namespace {

// An empty path means no cache folder is known. PrintListFolder turns that into an error, and
// ClearPrintListFolder into doing nothing.
std::filesystem::path PrintListPlace() {
    const std::string cache = GetSpecialFolder(SpecialFolder::CacheHome);
    return cache.empty() ? std::filesystem::path()
                         : std::filesystem::path(cache) / "kurofel" / "print";
}

// Columns a printed page has no room for; the first column is printed whatever it is.
constexpr std::array<std::string_view, 5> kUnprintedFields = {"ndc", "filename", "bunrui",
                                                              "bunrui2", "memo"};

// A colour of the settings (0x00BBGGRR) as HTML writes it.
std::string HtmlColor(int color) {
    // Room for seven characters and the terminator. For example, 0x0000FF gives "#FF0000", because
    // the lowest byte becomes the first pair.
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", color & 0xFF, (color >> 8) & 0xFF,
                  (color >> 16) & 0xFF);
    return text;
}

// A value from the list as page text: made ASCII where it can be first, since that can turn
// a full-width "<" into markup.
std::string PageText(std::string_view value) {
    return EscapeMarkup(NormalizeWidth(value));
}

} // namespace

BookViewCommands::BookViewCommands(MainData& data, DisplayTable& display, RegistryStore& registry)
    : data_(data), display_(display), registry_(registry) {}

BookViewCommands::ShopItem BookViewCommands::FirstShop() const {
    // Without a FirstShopItem callback, the first shop is shop 1 with the built-in caption.
    return FirstShopItem ? FirstShopItem() : ShopItem{1, kFirstShopCaption};
}

std::string BookViewCommands::ViewShopURL(const BookDetails& book) const {
    // The result is empty when no ShopURL callback is set; otherwise the first shop's number
    // selects the address.
    return ShopURL ? ShopURL(FirstShop().shop, book.BookISBN, book.BookTitle) : std::string();
}

bool BookViewCommands::AskConnect() {
    // The question is asked only when the setting is checked; otherwise the connection goes ahead
    // without asking.
    return !data_.setup.Checked("QonConnect_Checked") || data_.ui.AskYesNo(kAskConnectText);
}

void BookViewCommands::OpenBookUrl(std::string_view url) {
    if (url.empty()) {
        return;
    }
    // A non-web address is logged and not opened. A web address is handed to the slot as UTF-8,
    // because book texts are CP932.
    if (!IsWebUrl(url)) {
        data_.LogLine(NotWebAddressLine(url));
        return;
    }
    if (urlSlot != nullptr) {
        urlSlot->SetURL(cp932::ToUtf8(url));
    }
}

bool BookViewCommands::ShowBookView(const std::vector<int>& selectedRows) {
    MainState& state = data_.state;
    TVaskMemTable& disp = display_.TableDisp;
    // Refuses while either busy flag is set, when there is no table or no current row, and for a
    // row with neither an ISBN nor a title.
    if (state.busy || state.busyGrid || !disp.Active() || display_.CurrentRow() < 0) {
        return false;
    }
    if (disp.FieldByName("ISBN").AsString().empty() &&
        disp.FieldByName("Syoname").AsString().empty()) {
        return false;
    }
    const auto open = [&] {
        if (OpenViewForm) {
            OpenViewForm(ReadBookDetails(disp));
        }
    };
    // busyGrid stays set for the whole run, so a nested call made while yielding is refused by the
    // check above. The end function clears it.
    state.busyGrid = true;
    RunThenEnd(
        [&] {
            // Without a selection only the current row opens. With a selection, each row the table
            // can move to gets its own window, and the current row is restored afterwards.
            if (selectedRows.empty()) {
                open();
                return;
            }
            const int current = display_.CurrentRow();
            for (const int row : selectedRows) {
                if (display_.GotoRow(row)) {
                    open();
                }
                // Yields after each selected row, whether or not the table could move to it.
                state.YieldAfterRecord();
            }
            display_.GotoRow(current);
        },
        [&] { state.busyGrid = false; });
    // Counted once per command, however many windows it opened.
    IncMenuCount(registry_, kViewBookCounter);
    return true;
}

std::optional<DoubleClickAction> BookViewCommands::GridDoubleClick() {
    TVaskMemTable& disp = display_.TableDisp;
    if (!disp.Active() || display_.CurrentRow() < 0) {
        return std::nullopt;
    }
    // The choice depends on the registry setting and on whether the row has a source address and
    // an ISBN.
    const DoubleClickAction action =
        ChooseDoubleClickAction(registry_, !disp.FieldByName("filename").AsString().empty(),
                                !disp.FieldByName("ISBN").AsString().empty());
    switch (action) {
    case DoubleClickAction::ViewBook:
        // Goes through the same refusals as the menu command; whether it opened anything is not
        // used.
        ShowBookView({});
        break;
    case DoubleClickAction::ViewHP:
        if (OpenSourcePage) {
            OpenSourcePage();
        }
        break;
    case DoubleClickAction::ViewShop:
        if (OpenFirstShopPage) {
            OpenFirstShopPage();
        }
        break;
    }
    return action;
}

std::vector<int> BookViewCommands::KeptColumns(const std::vector<int>& columnOrder) const {
    std::vector<int> kept;
    for (const int column : columnOrder) {
        // Column numbers outside the grid are dropped without notice.
        if (column < 0 || column >= static_cast<int>(kGridColumns.size())) {
            continue;
        }
        const std::string_view field = kGridColumns[static_cast<std::size_t>(column)].field;
        bool unprinted = false;
        for (const std::string_view name : kUnprintedFields) {
            unprinted = unprinted || EqualsNoCase(field, name);
        }
        // The first kept column stays even if it is unprinted, so a page has a column whenever any
        // valid one is given. For example, an order starting with the memo column keeps it and
        // then drops every later unprinted column. Names match regardless of ASCII case.
        if (kept.empty() || !unprinted) {
            kept.push_back(column);
        }
    }
    return kept;
}

std::filesystem::path PrintListFolder() {
    const std::filesystem::path folder = PrintListPlace();
    // With no cache folder known, there is nowhere to write, so the function throws instead of
    // returning an empty path.
    if (folder.empty()) {
        throw EInOutError(kCannotCreateFileText);
    }
    RequirePrivateFolder(folder);
    return folder;
}

void ClearPrintListFolder() {
    const std::filesystem::path folder = PrintListPlace();
    if (folder.empty()) {
        return;
    }
    // Errors go into error instead of being thrown: a missing folder gives an empty loop, and
    // files that cannot be removed stay. Only regular files directly in the folder are removed.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.is_regular_file(error)) {
            std::filesystem::remove(entry.path(), error);
        }
    }
}

bool BookViewCommands::PrintListAsHtml(const std::vector<int>& columnOrder,
                                       const std::filesystem::path& folder) {
    MainState& state = data_.state;
    TVaskMemTable& disp = display_.TableDisp;
    if (!disp.Active() || state.busy) {
        return false;
    }
    const auto enable = [&](bool enabled) {
        if (display_.OnGridEnabled) {
            display_.OnGridEnabled(enabled);
        }
        if (OnPrintCommandEnabled) {
            OnPrintCommandEnabled(enabled);
        }
    };
    // The busy flag, the disabled commands and the disabled controls are each undone in the end
    // function below.
    state.busy = true;
    enable(false);
    disp.DisableControls();
    RunThenEnd(
        [&] {
            const SetupConfig& setup = data_.setup;
            const std::vector<int> columns = KeptColumns(columnOrder);
            const std::filesystem::path file = folder / kHtmlListFileName;
            TzHtmlTable table;
            table.ColumnWidthScale = TzHtmlScale::zPixel;
            table.bgcolorHeader = "#cccccc";
            table.Title = kHtmlListTitle;
            // An empty folder is treated like a file that cannot be created.
            if (folder.empty() || !table.OpenHtml(file)) {
                throw EInOutError(kCannotCreateFileText);
            }
            // The column count is set before the cells are filled. Cells is indexed by position
            // within columns, not by the grid's column number.
            table.SetColNum(static_cast<int>(columns.size()));
            table.bgcolorOdd = HtmlColor(setup.OddColorValue());
            table.bgcolorEve = HtmlColor(setup.EveColorValue(0xFFFFFF));
            const std::string fontStart = "<FONT color=\"" + HtmlColor(setup.ColorValue(2)) + "\">";

            for (std::size_t i = 0; i < columns.size(); ++i) {
                const TField* field =
                    disp.FindField(kGridColumns[static_cast<std::size_t>(columns[i])].field);
                // A column whose field is not in the table gets an empty heading in row 0.
                table.Cells[i] = field == nullptr ? std::string() : PageText(field->DisplayLabel());
            }
            table.WriteRow(0);

            // Data rows are written as row + 1 because row 0 is the heading; rows the table cannot
            // move to are skipped.
            for (int row = 0; row < display_.RowCount(); ++row) {
                if (!display_.GotoRow(row)) {
                    continue;
                }
                table.ClearCells();
                for (std::size_t i = 0; i < columns.size(); ++i) {
                    const int column = columns[i];
                    const std::string_view field =
                        kGridColumns[static_cast<std::size_t>(column)].field;
                    // The grid right-aligns its one number column.
                    const bool number = field == "Price";
                    // Price is formatted from its integer value instead of being taken from the
                    // grid's cell text.
                    const std::string value =
                        number ? FormatCountN(disp.FieldByName(field).AsInteger(), 6)
                               : display_.CellText(row, column);
                    if (number) {
                        table.NumberFormatLocal[i] = "<p ALIGN=\"RIGHT\">";
                    }
                    // Only the first column links to the book's source page, and only when that
                    // address is a web address. The other columns are wrapped in the font colour
                    // built above.
                    if (i == 0) {
                        const std::string url = disp.FieldByName("filename").AsString();
                        table.Cells[i] = IsWebUrl(url) ? "<a href=\"" + PageText(url) + "\">" +
                                                             PageText(value) + "</a>"
                                                       : PageText(value);
                    } else {
                        table.Cells[i] = fontStart + PageText(value) + "</FONT>";
                    }
                }
                table.WriteRow(row + 1);
                state.YieldAfterRecord();
            }
            // WriteRow(-1) ends the table. A failed close throws like a failed open, and the page
            // is then not handed on.
            table.WriteRow(-1);
            if (!table.CloseHtml()) {
                throw EInOutError(kCannotCreateFileText);
            }
            if (urlSlot != nullptr) {
                // The finished page is offered to the slot as a local file path, not as a web
                // address.
                urlSlot->SetURL(file.string());
            }
        },
        [&] {
            enable(true);
            state.busy = false;
            disp.EnableControls();
        });
    return true;
}

} // namespace kurofel
