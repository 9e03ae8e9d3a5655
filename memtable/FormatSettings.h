// The number and date settings that the text forms of field values follow. Every conversion
// takes them explicitly, so a data-file layout can use its own without touching anyone else's.
#pragma once

#include <array>
#include <string>

namespace kurofel {

struct TFormatSettings {
    char DateSeparator = '/';
    char TimeSeparator = ':';
    char ThousandSeparator = ',';
    char DecimalSeparator = '.';
    std::string ShortDateFormat = "yyyy/mm/dd";
    std::string LongDateFormat = "yyyy'年'm'月'd'日'";
    std::string ShortTimeFormat = "h:mm";
    std::string LongTimeFormat = "h:mm:ss";
    std::string TimeAMString = "午前";
    std::string TimePMString = "午後";
    std::string CurrencyString = "\\";
    int CurrencyFormat = 0; // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
    int NegCurrFormat = 1;  // 0 "($1)", 1 "-$1", 2 "$-1", 3 "$1-", others as 1
    int CurrencyDecimals = 0;
    // A two-digit year is taken within 50 years before or after today.
    int TwoDigitYearCenturyWindow = 50;
    std::array<std::string, 12> ShortMonthNames = {"1月", "2月", "3月", "4月",  "5月",  "6月",
                                                   "7月", "8月", "9月", "10月", "11月", "12月"};
    std::array<std::string, 12> LongMonthNames = ShortMonthNames;
    std::array<std::string, 7> ShortDayNames = {"日", "月", "火", "水", "木", "金", "土"};
    std::array<std::string, 7> LongDayNames = {"日曜日", "月曜日", "火曜日", "水曜日",
                                               "木曜日", "金曜日", "土曜日"};
};

// The settings of the system: Japanese dates ("yyyy/mm/dd", "h:mm:ss"), "," and ".".
const TFormatSettings& DefaultFormatSettings();

} // namespace kurofel
