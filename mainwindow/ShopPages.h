// The seven online shops the main window opens a book's page at: where each one lives, the
// address of its search page for a book, the counters of how often each is used and the shop
// menu ordered by them.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kurofel {

class RegistryStore;

inline constexpr int kShopCount = 7;
// A counter never leaves this range, so that the menu's sort key keeps its width.
inline constexpr int kMaxShopUseCount = 999999;

// Every byte but ASCII letters, digits and @ * . _ - $ ! ' ( ) as "%" and two upper-case
// hexadecimal digits; a blank as "+". CP932 text is thus sent byte by byte.
std::string UrlEncode(std::string_view bytes);

// Where the shops live: for each shop "http://" and its host (a port may follow), no slash
// at the end, or empty for a shop without a site; and the affiliate identifiers that shops
// 1 and 2 put into their addresses.
struct ShopSites {
    std::array<std::string, kShopCount> base;
    std::string affiliate1;
    std::string affiliate2;
};

// The sites as the program folder's Kurofel.ini gives them: shops 1 and 3 are the stores
// the two plug-ins read (their BaseURL); shops 2 and 4-7 have no site of their own, so
// none is offered, until section "Shops" names its host ("Host2", ...). A host that is no
// plain host name (with an optional port) is not taken. Affiliate identifiers are empty.
ShopSites ReadShopSites(const std::filesystem::path& programDir);
// The same without a settings file: the plug-ins' default stores only.
ShopSites DefaultShopSites();

// Whether shop `shop` has a site: only such a shop is offered (in the shop menu, on the
// details window's button, for the second shop's search).
bool ShopOffered(int shop, const ShopSites& sites);

// The shop's caption in CP932; it also names the shop's use counter. Shop 2 is called
// after its host (empty without one). Empty for a number that is no shop.
std::string ShopCaption(int shop, const ShopSites& sites);

// The address of shop `shop`'s search page for a book: by its ISBN when that is (or holds)
// an ISBN-10, else by `keyword` (CP932). A shop that is not offered gives no address; a
// number that is no shop gives none for an ISBN and shop 1's plain keyword search for a
// keyword.
std::string MakeShopURL(std::string_view isbn, std::string_view keyword, int shop,
                        const ShopSites& sites);

// The use counter of the shop named `caption` in subkey "etc" of the registry store; 0 when
// it is missing or cannot be read.
int GetShopUseCount(const RegistryStore& registry, std::string_view caption);
// One use of the shop named `caption`: its counter + 1, every other counter of `shopList`
// x 0.9 rounded half up, all kept within 0..kMaxShopUseCount and written at once. A caption
// outside the list gains no counter. Errors of the store are ignored.
void CountShopUse(RegistryStore& registry, const std::vector<std::string>& shopList,
                  std::string_view caption);

struct ShopMenuItem {
    int shop;
    std::string caption;
};

// The offered shops in menu order: the most used first, equal counts in shop-number order.
std::vector<ShopMenuItem> MakeShopMenu(const RegistryStore& registry, const ShopSites& sites);

} // namespace kurofel
