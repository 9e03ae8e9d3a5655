/*
 * Builds the addresses of the seven shops' book pages and keeps the shop menu's order.
 * ReadShopSites (or DefaultShopSites) fills a ShopSites once. MakeShopURL then joins a shop's base
 * with an ISBN path or a keyword path, and ShopCaption names the shop and its counter.
 * CountShopUse raises one counter and decays the others in the registry's "etc" subkey, and
 * MakeShopMenu sorts the offered shops by those counters.
 */
#include "mainwindow/ShopPages.h"

#include "common/Isbn.h"
#include "common/TrimBlanks.h"
#include "plugins/core/PlugInProfile.h"
#include "plugins/core/PlugInSettings.h"
#include "settings/ProfileFile.h"
#include "settings/RegistryStore.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>

namespace kurofel {
namespace {

constexpr std::string_view kShopsSection = "Shops";
constexpr std::string_view kCounterKey = "etc";
// The longest host accepted, port included; a longer ini value or store address is refused.
constexpr std::size_t kMaxHostLength = 253;

// CP932; shop 2 is named after its host.
const std::array<const char*, kShopCount> kCaptions = {
    "Pelbo", "", "有隣堂", "紀伊国屋", "セブンアンドワイ", "Mana House", "楽天",
};

// The word for "Japanese" in CP932, percent-encoded: it tells shop 2 how the keyword is
// encoded.
constexpr std::string_view kShop2Encoding = "%93%FA%96%7B%8C%EA";

constexpr std::string_view kHttp = "http://";
constexpr std::string_view kHttps = "https://";

// The bytes UrlEncode passes through unchanged. The check is ASCII-only, so every byte of 0x80 or
// above is escaped.
bool IsUrlSafe(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
        return true;
    }
    return std::string_view("@*._-$!'()").find(static_cast<char>(c)) != std::string_view::npos;
}

// A host name with an optional port: what an ini line may put after "http://".
bool IsPlainHost(std::string_view host) {
    if (host.empty() || host.size() > kMaxHostLength) {
        return false;
    }
    const std::size_t colon = host.find(':');
    const std::string_view name = host.substr(0, colon);
    // Only the part before the first colon is the name; it may not be empty or open with a dot or
    // hyphen, so ":80" and "-a.b" are refused.
    if (name.empty() || name.front() == '.' || name.front() == '-') {
        return false;
    }
    const bool nameOk = std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '-';
    });
    if (!nameOk) {
        return false;
    }
    if (colon == std::string_view::npos) {
        return true;
    }
    // Everything after the first colon must be one to five digits: "shop.example:8080" passes,
    // while "host:" and "host:80/x" fail.
    const std::string_view port = host.substr(colon + 1);
    return !port.empty() && port.size() <= 5 &&
           std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A plug-in's store address as a shop's base: http or https with a plain host; anything
// else falls back to the plug-in's default store.
std::string StoreBase(const std::string& baseUrl, const PlugInProfile& profile) {
    for (const std::string_view scheme : {kHttp, kHttps}) {
        if (baseUrl.starts_with(scheme) &&
            IsPlainHost(std::string_view(baseUrl).substr(scheme.size()))) {
            return baseUrl;
        }
    }
    return profile.DefaultBaseURL;
}

std::string RemoveHyphens(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c != '-') {
            out += c;
        }
    }
    return out;
}

// The ISBN-10 query of each shop. Shop 5 alone wants the hyphenated form, and only shops 1 and 2
// carry an affiliate identifier.
std::string IsbnPath(int shop, const std::string& isbn10, const ShopSites& sites) {
    switch (shop) {
    case 1:
        return "/cgi-bin/srch/srch_result_book.cgi?aid=" + sites.affiliate1 +
               "&srch=2&pbrg=2&idx=3&dp=10&isbn=" + isbn10;
    case 2:
        return "/exec/obidos/ASIN/" + isbn10 + "/" + sites.affiliate2;
    case 3:
        return "/hst/MVdispatch?isbn_cd=" + isbn10;
    case 4:
        return "/guest/cgi-bin/wshosea.cgi?W-ISBN=" + isbn10;
    case 5:
        return "/books/search_result/?code=" + HyphenateIsbn(isbn10);
    case 6:
        return "/book/product.jsp?sku=B" + isbn10;
    case 7:
        return "/Btitles?KEY=" + isbn10;
    default:
        return {};
    }
}

std::string KeywordPath(int shop, std::string_view keyword, const ShopSites& sites) {
    // Blanks are trimmed before encoding for shops 2 to 7; shop 1 and the default encode the
    // keyword as given.
    const std::string key = UrlEncode(TrimBlanks(keyword));
    switch (shop) {
    case 1:
        return "/cgi-bin/srch/srch_result_book.cgi?aid=" + sites.affiliate1 +
               "&idx=3&srch=1&kywd=" + UrlEncode(keyword);
    case 2:
        return "/exec/obidos/external-search?mode=books-jp&keyword=" + key +
               "&tag=" + sites.affiliate2 + "&encoding-string-jp=" + std::string(kShop2Encoding);
    case 3:
        return "/hst/MVdispatch?free=" + key;
    case 4:
        return "/guest/cgi-bin/wshosea.cgi?KEYWORD=" + key;
    case 5:
        return "/books/search_result/?fromKeywordSearch=true&kword_in=" + key +
               "&ctgy=books&oop=on";
    case 6:
        return "/book/findresults.jsp?f_title1=" + key;
    case 7:
        return "/Btitles?KEY=" + key;
    // Reached only for a number that is no shop; MakeShopURL joins it to shop 1's base.
    default:
        return "/cgi-bin/srch/srch_result_book.cgi?aid=" + sites.affiliate1 +
               "&srch=1&kywd=" + UrlEncode(keyword);
    }
}

// Keeps a counter within 0..kMaxShopUseCount, so its text in the menu key is at most six digits.
int Clamped(long long count) {
    return static_cast<int>(std::clamp<long long>(count, 0, kMaxShopUseCount));
}

} // namespace

// A blank becomes "+" before the safe check. Each other unsafe byte is split into its high and low
// nibble, so byte 0xE9 becomes "%E9".
std::string UrlEncode(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == ' ') {
            out += '+';
        } else if (IsUrlSafe(c)) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

ShopSites DefaultShopSites() {
    ShopSites sites;
    // Only the two plug-in stores get a site; the other five bases stay empty, so those shops are
    // not offered.
    sites.base[0] = PelboProfile().DefaultBaseURL;
    sites.base[2] = TomorivaProfile().DefaultBaseURL;
    return sites;
}

ShopSites ReadShopSites(const std::filesystem::path& programDir) {
    ShopSites sites = DefaultShopSites();
    sites.base[0] =
        StoreBase(TPlugInSettings(programDir, PelboProfile()).BaseURL(), PelboProfile());
    sites.base[2] =
        StoreBase(TPlugInSettings(programDir, TomorivaProfile()).BaseURL(), TomorivaProfile());
    const ProfileFile ini(SettingsFilePath(programDir));
    // Shops 1 and 3 keep the plug-in stores; no ini host is read for them.
    for (int shop = 1; shop <= kShopCount; ++shop) {
        if (shop == 1 || shop == 3) {
            continue;
        }
        const std::string host = ini.ReadString(kShopsSection, "Host" + std::to_string(shop), "");
        if (IsPlainHost(host)) {
            sites.base[static_cast<std::size_t>(shop - 1)] = std::string(kHttp) + host;
        }
    }
    return sites;
}

bool ShopOffered(int shop, const ShopSites& sites) {
    return shop >= 1 && shop <= kShopCount &&
           !sites.base[static_cast<std::size_t>(shop - 1)].empty();
}

std::string ShopCaption(int shop, const ShopSites& sites) {
    if (shop < 1 || shop > kShopCount) {
        return {};
    }
    if (shop == 2) {
        std::string_view base = sites.base[1];
        for (const std::string_view scheme : {kHttp, kHttps}) {
            if (base.starts_with(scheme)) {
                base.remove_prefix(scheme.size());
            }
        }
        return std::string(base);
    }
    return kCaptions[static_cast<std::size_t>(shop - 1)];
}

std::string MakeShopURL(std::string_view isbn, std::string_view keyword, int shop,
                        const ShopSites& sites) {
    // Hyphens are removed first and blanks trimmed after, then the text is converted. Anything
    // that does not come out as ten characters is treated as no ISBN.
    const std::string isbn10 = Isbn13ToIsbn10(TrimBlanks(RemoveHyphens(isbn)));
    const bool known = shop >= 1 && shop <= kShopCount;
    if (known && !ShopOffered(shop, sites)) {
        return {};
    }
    // An unknown number falls back to shop 1's base, which serves only the keyword search below;
    // for an ISBN it gives no address.
    const std::string& base = sites.base[known ? static_cast<std::size_t>(shop - 1) : 0];
    if (isbn10.size() == 10) {
        return known ? base + IsbnPath(shop, isbn10, sites) : std::string();
    }
    return base + KeywordPath(shop, keyword, sites);
}

int GetShopUseCount(const RegistryStore& registry, std::string_view caption) {
    try {
        // A missing value counts as 0, and a stored value out of range is clamped.
        return Clamped(registry.ReadInteger(kCounterKey, caption).value_or(0));
    } catch (const std::exception&) {
        return 0;
    }
}

void CountShopUse(RegistryStore& registry, const std::vector<std::string>& shopList,
                  std::string_view caption) {
    try {
        RegistryChanges changes;
        for (const std::string& name : shopList) {
            const long long count = GetShopUseCount(registry, name);
            // Worked numbers: the used shop goes from 15 to 16, while another at 15 becomes
            // (135+5)/10 = 14, one at 25 becomes 23 and one at 0 stays 0. Apply runs last, so a
            // failure while building the changes writes nothing.
            const long long next = name == caption ? count + 1 : (count * 9 + 5) / 10;
            changes.WriteInteger(kCounterKey, name, Clamped(next));
        }
        registry.Apply(changes);
    } catch (const std::exception&) {
        // A counter that cannot be written only leaves the menu order as it was.
    }
}

std::vector<ShopMenuItem> MakeShopMenu(const RegistryStore& registry, const ShopSites& sites) {
    std::vector<std::string> keys;
    for (int shop = 1; shop <= kShopCount; ++shop) {
        if (!ShopOffered(shop, sites)) {
            continue;
        }
        const std::string caption = ShopCaption(shop, sites);
        // Sixteen bytes hold the eight digits and the terminator, since both numbers are kept
        // within their widths.
        char key[16];
        // The key is the inverted count in six digits, the shop in two, then the caption. Shop 3
        // used 12 times gives "99998703" and sorts before shop 1 used 5 times ("99999401"), so
        // more use comes first and ties go by shop number.
        std::snprintf(key, sizeof key, "%6.6d%2.2d",
                      kMaxShopUseCount - GetShopUseCount(registry, caption), shop);
        keys.push_back(key + caption);
    }
    std::sort(keys.begin(), keys.end());
    std::vector<ShopMenuItem> items;
    for (const std::string& key : keys) {
        // The shop number is read back from the two digits at offset 6, and the caption from the
        // rest.
        items.push_back({std::stoi(key.substr(6, 2)), key.substr(8)});
    }
    return items;
}

} // namespace kurofel
