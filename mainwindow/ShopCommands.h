// The commands that open a book's pages from the main window: its source page, its page at
// one of the shops, the second shop's search with the search bar, and the help page. They
// only put an address into the URL worker's slot; the shop menu and its counters live here.
#pragma once

#include "mainwindow/ShopPages.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kurofel {

class DisplayTable;
class MainData;
class RegistryStore;
class SearchBar;
class TJumpHomepage;
class TVaskMemTable;
struct MainWindowState;

class ShopCommands {
public:
    ShopCommands(MainData& data, DisplayTable& display, MainWindowState& window,
                 RegistryStore& registry, TJumpHomepage& jump, bool startedWithArgument);

    // Where the shops live; ReadSites takes them from the program folder's Kurofel.ini.
    ShopSites sites;
    void ReadSites();

    // Raises a use counter of the double-click actions ("ViewHP", "ViewShop"); unset, the
    // counters are left alone.
    std::function<void(std::string_view name)> IncMenuCount;

    // The offered shops in menu order; the window's ShopList follows it.
    std::vector<ShopMenuItem> MakeShopMenu();
    // The shop the menu offers first (the most used).
    ShopMenuItem FirstShop() const;
    // The page of a book (ISBN and title, CP932) at shop `shop`, the same wherever it is
    // opened from; empty for a shop that is not offered.
    std::string ShopURL(int shop, std::string_view isbn, std::string_view title) const {
        return MakeShopURL(isbn, title, shop, sites);
    }
    // Empty when the second shop is not offered, and with it its search.
    std::string SecondShopCaption() const { return ShopCaption(2, sites); }
    // CP932: the caption and the hint of the second shop's search, which name the shop.
    std::string FindAmazonCaption() const;
    std::string FindAmazonHint() const;

    // `selectedRows` are the grid's selected rows; with exactly one the display table moves
    // to it, otherwise the current row counts. Both are refused (false, nothing done) while
    // an operation runs, and end when the on-line question is declined.
    bool OpenShopPage(int shop, std::string_view caption, const std::vector<int>& selectedRows);
    bool OpenSourcePage(const std::vector<int>& selectedRows);
    // The second shop's search with the ISBN box, or with the keyword, title and author boxes;
    // nothing when that shop is not offered.
    void ActionFindAmazon(const SearchBar& bar);
    // The help page of the program folder.
    void OpenHelp();

private:
    bool Refused() const;
    bool Declined() const;
    // Runs `body` on the current book (after a move to the single selected row) with the
    // grid held, then raises the double-click counter `counter`, also after an error or when
    // the list is empty.
    void OnBook(const std::vector<int>& selectedRows, std::string_view counter,
                const std::function<void(TVaskMemTable& book)>& body);

    MainData& data_;
    DisplayTable& display_;
    MainWindowState& window_;
    RegistryStore& registry_;
    TJumpHomepage& jump_;
    const bool startedWithArgument_;
};

} // namespace kurofel
