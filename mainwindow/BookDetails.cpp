#include "mainwindow/BookDetails.h"

#include "common/Isbn.h"
#include "common/NumberText.h"
#include "common/TrimBlanks.h"
#include "common/zNString.h"
#include "memtable/dataset/DataSet.h"
#include "memtable/dataset/DateTimeText.h"
#include "memtable/dataset/Field.h"

#include <algorithm>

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
    book.LabelRelease = release.Value > 0
                            ? "発売日 " + FormatDateTime("yyyy\"年\"m\"月\"d\"日\"", release)
                            : std::string("発売日 未定");
    const int price = disp.FieldByName("Price").AsInteger();
    book.LabelPrice =
        price >= 1 ? "価格 " + FormatCountN(price, 6) + "円" : std::string("価格 未定");
    const std::string ndc = Text(disp, "NDC");
    book.LabelNDC = ndc.empty() ? std::string("NDC") : "NDC " + ndc;
    book.Memo = Text(disp, "Memo");
    return book;
}

WindowPlace CascadePlace(int slot, const ScreenArea& screen, int windowWidth, int windowHeight) {
    const int step = slot * kCascadeStep;
    const int left = (screen.width - windowWidth) / 2 + step;
    const int top = (screen.height - windowHeight) / 2 + step;
    if (left + windowWidth <= screen.width && top + windowHeight <= screen.height) {
        return {screen.left + left, screen.top + top};
    }
    const int roomSteps =
        std::min(screen.width - windowWidth, screen.height - windowHeight) / kCascadeStep;
    const int again = slot % (std::max(roomSteps, 0) + 1) * kCascadeStep;
    return {screen.left + again, screen.top + again};
}

} // namespace kurofel
