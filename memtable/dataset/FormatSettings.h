// The number and date settings that the text forms of field values follow. Every conversion
// takes them explicitly, so a data-file layout can use its own without touching anyone else's.
#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace kurofel {

// The Japanese texts among the defaults below. They live in a core unit so that their bytes are
// CP932 wherever the settings are built.
namespace format_texts {
extern const char* const kLongDateFormat;
extern const char* const kTimeAM;
extern const char* const kTimePM;
extern const std::array<const char*, 12> kMonthNames;
extern const std::array<const char*, 7> kShortDayNames;
extern const std::array<const char*, 7> kLongDayNames;

template <std::size_t N>
std::array<std::string, N> ToStrings(const std::array<const char*, N>& texts) {
    std::array<std::string, N> out;
    for (std::size_t i = 0; i < N; ++i) {
        out[i] = texts[i];
    }
    return out;
}
} // namespace format_texts

struct TFormatSettings {
    char DateSeparator = '/';
    char TimeSeparator = ':';
    char ThousandSeparator = ',';
    char DecimalSeparator = '.';
    std::string ShortDateFormat = "yyyy/mm/dd";
    std::string LongDateFormat = format_texts::kLongDateFormat;
    std::string ShortTimeFormat = "h:mm";
    std::string LongTimeFormat = "h:mm:ss";
    std::string TimeAMString = format_texts::kTimeAM;
    std::string TimePMString = format_texts::kTimePM;
    std::string CurrencyString = "\\";
    int CurrencyFormat = 0; // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
    int NegCurrFormat = 1;  // 0 "($1)", 1 "-$1", 2 "$-1", 3 "$1-", others as 1
    int CurrencyDecimals = 0;
    // A two-digit year is taken within 50 years before or after today.
    int TwoDigitYearCenturyWindow = 50;
    std::array<std::string, 12> ShortMonthNames =
        format_texts::ToStrings(format_texts::kMonthNames);
    std::array<std::string, 12> LongMonthNames = ShortMonthNames;
    std::array<std::string, 7> ShortDayNames =
        format_texts::ToStrings(format_texts::kShortDayNames);
    std::array<std::string, 7> LongDayNames = format_texts::ToStrings(format_texts::kLongDayNames);
};

// The settings of the system: Japanese dates ("yyyy/mm/dd", "h:mm:ss"), "," and ".".
const TFormatSettings& DefaultFormatSettings();

} // namespace kurofel
