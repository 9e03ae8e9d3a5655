/*
 * Expands the ten book macros of a notification template and formats the date, price and weekday
 * values they stand for.
 */
#include "notify/ReplaceMacros.h"

#include "common/EndStep.h"
#include "common/NumberText.h"
#include "regexp/AWKStr.h"

#include <array>
#include <cmath>

namespace kurofel {

namespace {

constexpr const char* kUndatedText = "発売日未定";
constexpr const char* kUnpricedText = "価格未定";
constexpr std::array<const char*, 7> kWeekdayNames = {"日", "月", "火", "水", "木", "金", "土"};

// The width of the price: at least six characters, padded with blanks on the left.
constexpr int kPriceWidth = 6;

} // namespace

// Day 0 (1899-12-30) was a Saturday.
const char* WeekdayName(TDateTime date) {
    const long long day = static_cast<long long>(std::floor(date.Value));
    // The offset of 6 maps day 0 to index 6, Saturday, and day 1 to index 0, Sunday; the second
    // modulo keeps dates before day 0 in range, e.g. day -1 gives ((-1+6)%7+7)%7 = 5, Friday.
    return kWeekdayNames[static_cast<std::size_t>(((day + 6) % 7 + 7) % 7)];
}

std::string MacroReleaseDate(TDateTime date) {
    // A zero date is the marker for no release date.
    if (date.Value == 0) {
        return kUndatedText;
    }
    int year = 0;
    int month = 0;
    int day = 0;
    DecodeDate(date, year, month, day);
    const int shortYear = year % 100;
    // The year is cut to two digits and a single digit is zero-padded, so 2005 gives "05年".
    std::string text = shortYear < 10 ? "0" : "";
    text += std::to_string(shortYear) + "年" + std::to_string(month) + "月" + std::to_string(day) +
            "日(" + WeekdayName(date) + ")";
    return text;
}

std::string MacroPrice(int price) {
    return price == 0 ? std::string(kUnpricedText) : FormatCountN(price, kPriceWidth);
}

std::string ReplaceMacros(TAWKStr& awk, std::string_view text, const BookInfo& book) {
    const std::array<std::pair<const char*, std::string>, 10> macros = {{
        {"%タイトル", book.Syoname},
        {"%著者名", book.Choname},
        {"%出版社名", book.Syuname},
        {"%シリーズ名", book.Sriname},
        {"%発売日", MacroReleaseDate(book.ReleaseDate)},
        {"%価格", MacroPrice(book.Price)},
        {"%ISBNコード", book.ISBN},
        {"%メモ", book.Memo},
        {"%分類", book.Bunrui},
        {"%URL", book.URL},
    }};
    std::string result(text);
    // The fuzzy switch is saved here and restored by the second function given to RunThenEnd.
    const bool fuzzy = awk.UseFuzzyCharDic();
    RunThenEnd(
        [&] {
            awk.SetUseFuzzyCharDic(false);
            for (const auto& [macro, value] : macros) {
                awk.SetRegExp(macro);
                int start = 0;
                int length = 0;
                // Match reports a hit with a positive result and a 1-based start, hence start - 1;
                // only the first hit of each macro is replaced.
                if (awk.Match(result, start, length) > 0) {
                    result.replace(static_cast<std::size_t>(start - 1),
                                   static_cast<std::size_t>(length), value);
                }
            }
        },
        [&] { awk.SetUseFuzzyCharDic(fuzzy); });
    return result;
}

} // namespace kurofel
