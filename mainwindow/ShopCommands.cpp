/*
 * Opens web pages from the main window: a shop page for the current book, the book's own source
 * page, a second-shop search built from the search bar, and the help page. MakeShopMenu copies the
 * menu captions into window_.ShopList, FirstShop maps the first caption back to a shop number, and
 * OpenShopPage counts use by caption. The page commands return false while busy or when the
 * connection question is declined. Otherwise OnBook holds busyGrid, runs the body on the display's
 * current row and counts the menu use. Each URL reaches jump_ as UTF-8.
 */
#include "mainwindow/ShopCommands.h"

#include "common/EndStep.h"
#include "common/TrimBlanks.h"
#include "database/MainData.h"
#include "database/UpdateRun.h"
#include "mainwindow/DisplayTable.h"
#include "mainwindow/JumpHomepage.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/SearchBar.h"
#include "mainwindow/UrlSlot.h"
#include "mainwindow/WindowCommands.h"
#include "platform/ProgramDir.h"
#include "platform/cp932.h"
#include "settings/RegistryStore.h"

#include <algorithm>

namespace kurofel {

ShopCommands::ShopCommands(MainData& data, DisplayTable& display, MainWindowState& window,
                           RegistryStore& registry, TJumpHomepage& jump, bool startedWithArgument)
    : sites(DefaultShopSites()), data_(data), display_(display), window_(window),
      registry_(registry), jump_(jump), startedWithArgument_(startedWithArgument) {}

void ShopCommands::ReadSites() {
    sites = ReadShopSites(data_.ProgramDir());
}

std::vector<ShopMenuItem> ShopCommands::MakeShopMenu() {
    std::vector<ShopMenuItem> items = kurofel::MakeShopMenu(registry_, sites);
    window_.ShopList.clear();
    for (const ShopMenuItem& item : items) {
        window_.ShopList.push_back(item.caption);
    }
    return items;
}

// Falls back to shop 1 when the list is empty or its first caption names none of shops
// 1..kShopCount.
ShopMenuItem ShopCommands::FirstShop() const {
    if (window_.ShopList.empty()) {
        return {1, ShopCaption(1, sites)};
    }
    const std::string& caption = window_.ShopList.front();
    for (int shop = 1; shop <= kShopCount; ++shop) {
        if (ShopCaption(shop, sites) == caption) {
            return {shop, caption};
        }
    }
    return {1, ShopCaption(1, sites)};
}

bool ShopCommands::Refused() const {
    return data_.state.busy || data_.state.busyGrid;
}

// Declines only when the setting asks first and the answer is no.
bool ShopCommands::Declined() const {
    return data_.setup.Checked("QonConnect_Checked") && !data_.ui.AskYesNo(kAskConnectText);
}

// With exactly one selected row the display moves to it; otherwise the current row is used. An
// empty or closed table skips the body, but the end step still clears busyGrid and counts the use.
void ShopCommands::OnBook(const std::vector<int>& selectedRows, std::string_view counter,
                          const std::function<void(TVaskMemTable& book)>& body) {
    MainState& state = data_.state;
    state.busyGrid = true;
    RunThenEnd(
        [&] {
            if (selectedRows.size() == 1) {
                display_.GotoRow(selectedRows.front());
            }
            TVaskMemTable& table = display_.TableDisp;
            if (table.Active() && table.RecordCount() > 0) {
                body(table);
            }
        },
        [&] {
            state.busyGrid = false;
            if (IncMenuCount) {
                IncMenuCount(counter);
            }
        });
}

bool ShopCommands::OpenShopPage(int shop, std::string_view caption,
                                const std::vector<int>& selectedRows) {
    if (Refused()) {
        return false;
    }
    // The use is counted before the question, so a declined page still counts.
    CountShopUse(registry_, window_.ShopList, caption);
    if (Declined()) {
        return false;
    }
    OnBook(selectedRows, "ViewShop", [&](TVaskMemTable& book) {
        const std::string url = ShopURL(shop, book.FieldByName("ISBN").AsString(),
                                        book.FieldByName("Syoname").AsString());
        if (!url.empty()) {
            jump_.SetURL(cp932::ToUtf8(url));
        }
    });
    return true;
}

bool ShopCommands::OpenSourcePage(const std::vector<int>& selectedRows) {
    // A start with an argument opens the source page without the connection question.
    if (Refused() || (!startedWithArgument_ && Declined())) {
        return false;
    }
    OnBook(selectedRows, "ViewHP", [&](TVaskMemTable& book) {
        const std::string url = book.FieldByName("filename").AsString();
        if (url.empty()) {
            return;
        }
        // A value that is not a web address is logged instead of opened.
        if (!IsWebUrl(url)) {
            data_.LogLine(NotWebAddressLine(url));
            return;
        }
        jump_.SetURL(cp932::ToUtf8(url));
    });
    return true;
}

void ShopCommands::ActionFindAmazon(const SearchBar& bar) {
    // Example: an empty keyword, title "X" and an empty author give " X " and, once trimmed, "X"
    // for shop 2 with the ISBN box's text.
    const std::string keyword(TrimBlanks(bar.ComboKeyword.text + " " + bar.ComboSyoname.text + " " +
                                         bar.ComboChoname.text));
    const std::string url = ShopURL(2, bar.ComboISBN.text, keyword);
    if (!url.empty()) {
        jump_.SetURL(cp932::ToUtf8(url));
    }
}

std::string ShopCommands::FindAmazonCaption() const {
    return SecondShopCaption() + "で探す";
}

std::string ShopCommands::FindAmazonHint() const {
    return "検索欄の条件で " + SecondShopCaption() + " の本を探します";
}

void ShopCommands::OpenHelp() {
    jump_.SetURL(HelpPagePath(ProgramFilesDir()).string());
}

} // namespace kurofel
