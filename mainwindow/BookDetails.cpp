/*
 * Prepares what the book details window needs: the book's texts from the display table, the
 * addresses of the shop searches, and where each cascaded window goes. ReadBookDetails reads every
 * field by name from the data set's current row, so the caller must first move the table to the
 * wanted book. ViewShopURL chooses between two address sets by the length of the ISBN it gets: a
 * ten-character ISBN leads to each shop's ISBN lookup, anything else to a search on the title.
 * DefaultViewShopSites builds its sites once and hands out the same object on every call.
 */
#include "mainwindow/BookDetails.h"

#include "common/Isbn.h"
#include "common/NumberText.h"
#include "common/TrimBlanks.h"
#include "common/zNString.h"
#include "mainwindow/ShopPages.h"
#include "memtable/dataset/DataSet.h"
#include "memtable/dataset/DateTimeText.h"
#include "memtable/dataset/Field.h"

#include <algorithm>
#include <cstdio>

namespace kurofel {

const char* const kShopButtonHintEnd = "ホームページを開く";

namespace {

std::string Text(TDataSet& disp, std::string_view field) {
    return disp.FieldByName(field).AsString();
}

} // namespace

BookDetails ReadBookDetails(TDataSet& disp) {
    BookDetails book;
    const std::string title = Text(disp, "Syoname");
    const std::string isbn = Text(disp, "ISBN");
    book.caption = title;
    book.SourceURL = Text(disp, "filename");
    // BookISBN is only trimmed, while EditISBN below hyphenates the untrimmed value of the same
    // field.
    book.BookISBN = std::string(TrimBlanks(isbn));
    book.BookTitle = TrimZen(title);
    book.EditISBN = "ISBN" + HyphenateIsbn(isbn);
    book.EditSyoname = title;
    book.EditSriName = Text(disp, "Sriname");
    book.EditChoname = Text(disp, "Choname");
    book.EditSyuname = Text(disp, "Syuname");

    book.LabelISBNC = "分類　" + Text(disp, "Bunrui");
    if (const std::string genre = Text(disp, "Bunrui2"); !genre.empty()) {
        book.LabelISBNC += " / " + genre;
    }
    const TDateTime release = disp.FieldByName("ReleaseDate").AsDateTime();
    // A date value of zero or below counts as no date, so the release is shown as undecided.
    book.LabelRelease = release.Value > 0
                            ? "発売日 " + FormatDateTime("yyyy\"年\"m\"月\"d\"日\"", release)
                            : std::string("発売日 未定");
    const int price = disp.FieldByName("Price").AsInteger();
    // Prices below 1, including 0, show as undecided.
    book.LabelPrice =
        price >= 1 ? "価格 " + FormatCountN(price, 6) + "円" : std::string("価格 未定");
    const std::string ndc = Text(disp, "NDC");
    // An empty NDC leaves the bare heading, with no trailing blank.
    book.LabelNDC = ndc.empty() ? std::string("NDC") : "NDC " + ndc;
    book.Memo = Text(disp, "Memo");
    return book;
}

const ViewShopSites& DefaultViewShopSites() {
    // The lambda runs once, at the first call, under the language's static initialisation. Slot 0
    // of base stays empty so that shop numbers index it directly.
    static const ViewShopSites sites = [] {
        ViewShopSites made;
        for (std::size_t shop = 1; shop < made.base.size(); ++shop) {
            made.base[shop] = "http://shop" + std::to_string(shop) + ".example";
        }
        made.shop6Search = "http://search.shop6.example";
        made.shop5Path = "/servlet/search";
        // GCC 12 takes the inlined copy of this literal into the string for a memcpy whose
        // source and target may overlap, which they cannot (a known false -Wrestrict of its
        // optimiser).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
        made.shop5Code = "0";
#pragma GCC diagnostic pop
        return made;
    }();
    return sites;
}

std::string ViewShopURL(std::string_view isbn, std::string_view title, int shop,
                        const ViewShopSites& sites) {
    const std::string isbnText(isbn);
    const std::string key = UrlEncode(title);
    // The cases below use shops 1 to 7, so base needs at least eight entries.
    const auto base = [&](int n) { return sites.base[static_cast<std::size_t>(n)]; };
    // Built before the switches because it is also the fallback of the keyword branch.
    const std::string shop1Keyword = base(1) +
                                     "/cgi-bin/srch/srch_result_book.cgi?aid=" + sites.affiliate1 +
                                     "&srch=1&kywd=" + key;
    // Only a ten-character ISBN reaches the ISBN lookups; a thirteen-digit or empty one falls
    // through to the title search. Here an unknown shop number yields an empty address.
    if (isbn.size() == 10) {
        switch (shop) {
        case 1:
            return base(1) + "/cgi-bin/srch/srch_result_book.cgi?aid=" + sites.affiliate1 +
                   "&srch=2&pbrg=2&idx=2&dp=10&isbn=" + isbnText;
        case 2:
            return base(2) + "/exec/obidos/ASIN/" + isbnText + "/" + sites.affiliate2;
        case 3:
            return base(3) + "/cec/cstage?ecaction=bcssearch&query_type=BS_ISBN&isbn=" + isbnText;
        case 4:
            return base(4) + "/guest/cgi-bin/wshosea.cgi?W-ISBN=" + isbnText;
        case 5:
            return base(5) + sites.shop5Path + "?CID=" + sites.shop5Code +
                   "&access_method=isbn_cd&input_data=" + HyphenateIsbn(isbn);
        case 6:
            return base(6) + "/webmall/book_detail.asp?shocode=" + isbnText;
        case 7:
            return base(7) + "/Btitles?KEY=" + isbnText;
        default:
            return {};
        }
    }
    // Shops 3 and 5 have no keyword case, so they, shop 1 and any other number get the shop-1
    // keyword address.
    switch (shop) {
    case 2:
        return base(2) + "/exec/obidos/external-search?mode=books-jp&keyword=" + key +
               "&tag=" + sites.affiliate2 + "&encoding-string-jp=%93%FA%96%7B%8C%EA";
    case 4:
        return base(4) + "/guest/cgi-bin/wshosea.cgi?KEYWORD=" + key;
    case 6:
        return sites.shop6Search +
               "/search97cgi/s97_cgi.exe?Action=FilterSearch&ResultTemplate=result.hts&sch=" + key +
               "&select1=all1&select2=all2&select4=&InputText1=" + key;
    case 7:
        return base(7) + "/Btitles?KEY=" + key;
    default:
        return shop1Keyword;
    }
}

// Example with kCascadeStep 16, a 1000×800 screen and a 400×300 window. Slot 3 steps 48 and gives
// (348, 298) from the screen's corner, which fits. Slot 20 steps 320, so left is 620 and 620 + 400
// passes 1000, which makes it restart. roomSteps is then min(600, 500) / 16 = 31, and the place is
// 20 % 32 × 16 = (320, 320).
WindowPlace CascadePlace(int slot, const ScreenArea& screen, int windowWidth, int windowHeight) {
    const int step = slot * kCascadeStep;
    const int left = (screen.width - windowWidth) / 2 + step;
    const int top = (screen.height - windowHeight) / 2 + step;
    if (left + windowWidth <= screen.width && top + windowHeight <= screen.height) {
        return {screen.left + left, screen.top + top};
    }
    const int roomSteps =
        std::min(screen.width - windowWidth, screen.height - windowHeight) / kCascadeStep;
    // If the window is larger than the screen, the room is negative and is clamped to 0, so every
    // slot lands on the top left corner. The modulo keeps each restarted place within the room.
    const int again = slot % (std::max(roomSteps, 0) + 1) * kCascadeStep;
    return {screen.left + again, screen.top + again};
}

} // namespace kurofel
