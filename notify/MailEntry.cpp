#include "notify/MailEntry.h"

#include "common/ControlBytes.h"
#include "notify/ReplaceMacros.h"

#include <initializer_list>

namespace kurofel {

const char* const kMailEntryEnd = "end>";

namespace {

// A store page's ESC would switch the character set of the ISO-2022-JP body for the rest of
// the mail: control characters of a value are dropped, as in the calendar files, except the
// tab and the line ends, which the split below turns into lines of their own.
BookInfo WithoutControls(BookInfo book) {
    for (std::string* value : {&book.ISBN, &book.Syoname, &book.Choname, &book.Sriname,
                               &book.Syuname, &book.Memo, &book.URL, &book.Bunrui}) {
        *value = FilterControlBytes(*value, "\t\r\n");
    }
    return book;
}

} // namespace

std::vector<std::string> SplitTextLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
        if (text[end] == '\r' && start < text.size() && text[start] == '\n') {
            ++start;
        }
    }
    return lines;
}

void AddMailEntry(std::vector<std::string>& mailBody, TAWKStr& awk,
                  const std::vector<std::string>& mailTemplate, const BookInfo& book) {
    std::string joined;
    for (std::size_t i = 0; i < mailTemplate.size(); ++i) {
        if (i > 0) {
            joined += "\r\n";
        }
        joined += mailTemplate[i];
    }
    const std::vector<std::string> lines =
        SplitTextLines(ReplaceMacros(awk, joined, WithoutControls(book)));
    if (lines.empty()) {
        return;
    }
    mailBody.insert(mailBody.end(), lines.begin(), lines.end());
    mailBody.emplace_back(kMailEntryEnd);
}

} // namespace kurofel
