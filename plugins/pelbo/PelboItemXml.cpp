#include "plugins/pelbo/PelboItemXml.h"

#include "common/Cp932Find.h"
#include "common/DateText.h"
#include "common/NumberText.h"
#include "common/TrimBlanks.h"
#include "common/zNString.h"
#include "platform/cp932.h"
#include "plugins/core/PageCopy.h"
#include "plugins/pelbo/PelboNumRefs.h"

#include <algorithm>
#include <array>

namespace kurofel {
namespace {

constexpr std::array<std::string_view, 12> kIgnoredTags{
    "IMAGEURLSMALL", "IMAGEURLLARGE", "AVAILABILITY", "CATALOG", "AUTHORS", "OURPRICE",
    "REQUEST",       "ARGS",          "DETAILS",      "?XML",    "ARG",     "",
};

std::string OneLine(std::string_view text) {
    std::string flat;
    for (char c : text) {
        if (c == '\r' || c == '\n' || c == '\t') {
            c = ' ';
        }
        if (c == ' ' && !flat.empty() && flat.back() == ' ') {
            continue;
        }
        flat.push_back(c);
    }
    return flat;
}

// Co-authors are joined as the first store's pages join them, so that the import, which
// drops every blank, still keeps them apart. Each name is made half-width where it can be
// on its own: the separator must stay full-width.
constexpr std::string_view kAuthorSeparator = "／";

void AddAuthor(std::string& authors, std::string_view name) {
    const std::string narrow = NormalizeWidth(name);
    const std::string_view normal = TrimBlanks(narrow);
    if (normal.empty()) {
        return;
    }
    if (!authors.empty()) {
        authors += kAuthorSeparator;
    }
    authors += normal;
}

int PriceOf(std::string_view text) {
    return StrToIntDef(ReplaceCp932(ReplaceCp932(text, "\\", ""), ",", ""), 0);
}

std::string FinishTitle(std::string_view title) {
    std::string t = TrimZen(ReplaceCp932(HanToZen(title), "（", "　"));
    t = TrimZen(ReplaceCp932(t, "）", "　"));
    return NormalizeWidth(t);
}

} // namespace

std::string PelboXmlText(std::string_view raw) {
    // The references above 255 go first: what they give holds no "&", so no reference
    // is decoded twice, as "&amp;#12354;" would be the other way round.
    return cp932::FromUtf8(DecodeCharRefs(DecodeNumRefs(OneLine(raw), NumRefRange::AboveLatin1)));
}

TDateTime PelboReleaseDate(std::string_view text) {
    if (FindCp932(text, "旬") == std::string_view::npos) {
        // A text that gives no date is "not announced", as in the import: the reader's
        // 1970-01-01 would have the book deleted as old.
        TDateTime date{0};
        if (!TryStrToDateEx(TrimBlanks(ReplaceCp932(text, ".", "/")), date,
                            DateDialect::SecondPlugin)) {
            return TDateTime{0};
        }
        return date;
    }
    const auto yearMark = FindCp932(text, "年");
    const auto monthMark =
        yearMark == std::string_view::npos ? yearMark : FindCp932(text, "月", yearMark);
    if (monthMark == std::string_view::npos) {
        return TDateTime{0};
    }
    const int year = StrToIntDef(TrimBlanks(text.substr(0, yearMark)), 0);
    const std::size_t monthStart = yearMark + std::string_view("年").size();
    const int month = StrToIntDef(TrimBlanks(text.substr(monthStart, monthMark - monthStart)), 0);
    int day = 0;
    if (FindCp932(text, "上旬") != std::string_view::npos) {
        day = 8;
    } else if (FindCp932(text, "中旬") != std::string_view::npos) {
        day = 18;
    } else if (FindCp932(text, "下旬") != std::string_view::npos) {
        day = 28;
    }
    TDateTime date{0};
    if (!TryEncodeDate(year, month, day, date)) {
        return TDateTime{0};
    }
    return date;
}

bool PelboItemDocumentWhole(const std::vector<std::string>& lines,
                            const std::vector<THTMLItem>& items) {
    std::string root;
    for (const auto& element : items) {
        const auto* tag = std::get_if<THTMLTag>(&element);
        if (tag != nullptr && !tag->Name.empty() && tag->Name.find_first_of("?!/") != 0) {
            root = tag->Name;
            break;
        }
    }
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (line->find_first_not_of(" \t\r\n") != std::string::npos) {
            return !root.empty() && EndsWithClosingTag(*line, root);
        }
    }
    return false;
}

PelboItem AnalyzeItemXml(const std::vector<THTMLItem>& items, const PelboHeadings& headings,
                         int categoryCode, const std::string& itemUrl) {
    PelboItem item;
    KurofelMasRecord& record = item.Record;
    record.Series = headings.Series;
    record.Publisher = headings.Publisher;
    record.CategoryCode = categoryCode;
    record.SourceURL = itemUrl;

    std::string currentTag;
    for (const auto& element : items) {
        if (const auto* tag = std::get_if<THTMLTag>(&element)) {
            currentTag = tag->Name.starts_with("/") ? std::string() : tag->Name;
            continue;
        }
        const std::string text = PelboXmlText(std::get<THTMLText>(element).Raw);
        if (text.empty() || currentTag == "BIBID") {
            continue;
        }
        if (currentTag == "ISBN") {
            record.ISBN = text;
        } else if (currentTag == "PRODUCTNAME") {
            record.Title = text;
        } else if (currentTag == "PRODUCTSERIESNAME") {
            record.Series = text;
        } else if (currentTag == "AUTHOR") {
            AddAuthor(record.Author, text);
        } else if (currentTag == "RELEASEDATE") {
            record.ReleaseDate = PelboReleaseDate(text);
        } else if (currentTag == "MANUFACTURER") {
            record.Publisher = text;
        } else if (currentTag == "LISTPRICE") {
            record.Price = PriceOf(text);
        } else if (std::find(kIgnoredTags.begin(), kIgnoredTags.end(), currentTag) ==
                   kIgnoredTags.end()) {
            item.UnknownTags.push_back(currentTag);
        }
    }

    if (!(record.ISBN.size() == 10 && record.ISBN.front() == '4')) {
        record.ISBN.clear();
    }
    record.Title = FinishTitle(record.Title);
    record.Memo = NormalizeWidth(record.Memo);
    // Series and publisher keep the widths they are written with: they name an imprint
    // ("ガンガンＸコミックス") the way its publisher spells it.
    return item;
}

} // namespace kurofel
