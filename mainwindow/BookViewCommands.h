// The commands that show one book beyond the list: the details windows (ShowBookView), the
// double click on a book, which runs the action the user takes most, and the printable HTML
// list of the current view, which goes to the browser.
#pragma once

#include "mainwindow/BookDetails.h"
#include "mainwindow/UseCounters.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kurofel {

class DisplayTable;
class MainData;
class RegistryStore;
class UrlSlot;

// The error of a printable list that could not be written.
extern const char* const kCannotCreateFileText;
// The log line of a URL from book data that is not opened, followed by the URL.
// The caption of shop 1, the first shop until the shop menu is built.
extern const char* const kFirstShopCaption;
// The printable list's page title.
extern const char* const kHtmlListTitle;
// The printable list's file in its folder.
inline constexpr const char* kHtmlListFileName = "tempfile.html";

// The folder of the printable list, $XDG_CACHE_HOME/kurofel/print (mode 0700, made when
// missing; EInOutError when it cannot be). The page outlives the run, so that a browser
// that reloads it still finds it; the next start empties the folder.
std::filesystem::path PrintListFolder();
// Removes the pages an earlier run left in PrintListFolder; a missing folder is no error.
void ClearPrintListFolder();

class BookViewCommands {
public:
    BookViewCommands(MainData& data, DisplayTable& display, RegistryStore& registry);
    BookViewCommands(const BookViewCommands&) = delete;
    BookViewCommands& operator=(const BookViewCommands&) = delete;

    // The window's side. Opens a details window with `book`; false when all its places are
    // taken.
    std::function<bool(const BookDetails& book)> OpenViewForm;
    // The source page and the first shop page of the current book, for the double click.
    std::function<void()> OpenSourcePage;
    std::function<void()> OpenFirstShopPage;
    // Switches the print command off while the list is written, and on again.
    std::function<void(bool enabled)> OnPrintCommandEnabled;
    // Where the printable list and the pages of book addresses go to be opened; none, the
    // list is written only.
    UrlSlot* urlSlot = nullptr;

    // The first item of the shop menu, the most used shop; unset, shop 1.
    struct ShopItem {
        int shop = 1;
        std::string caption; // CP932
    };
    std::function<ShopItem()> FirstShopItem;
    ShopItem FirstShop() const;
    // The page of a book (ISBN and title, CP932) at a shop, as the shop menu opens it; unset,
    // there is none.
    std::function<std::string(int shop, std::string_view isbn, std::string_view title)> ShopURL;
    // The details window's shop page of `book`: the first shop's, the page the shop menu
    // opens for the same book. Empty when there is none.
    std::string ViewShopURL(const BookDetails& book) const;

    // The question before going on line when the settings ask for it; true to go on.
    bool AskConnect();
    // Hands a URL from book data (CP932) to the URL slot when it is http or https; anything
    // else is logged and left alone.
    void OpenBookUrl(std::string_view url);

    // A details window for each of `selectedRows` (grid rows, in the order the user selected
    // them; the current row stays where it was), or for the current row when none is
    // selected; then raises the details window's counter. Refused (false) while a loading
    // command or a grid operation runs, and for a book with neither ISBN nor title.
    bool ShowBookView(const std::vector<int>& selectedRows);

    // A double click on the current book: the action the counters choose, which it runs.
    // Nothing without a current book.
    std::optional<DoubleClickAction> GridDoubleClick();

    // Writes the current view as an HTML table, the grid's columns in `columnOrder` (indexes
    // into kGridColumns as the grid shows them, the first always kept, the category, NDC and
    // memo columns left out after it), into `folder`/tempfile.html, and hands the file to the
    // URL slot. False when refused: no list, or a loading command runs. A file that cannot be
    // written raises EInOutError with kCannotCreateFileText.
    bool PrintListAsHtml(const std::vector<int>& columnOrder, const std::filesystem::path& folder);

private:
    std::vector<int> KeptColumns(const std::vector<int>& columnOrder) const;

    MainData& data_;
    DisplayTable& display_;
    RegistryStore& registry_;
};

} // namespace kurofel
