/*
 * Defines the Japanese default texts declared in the header, and the one default settings object
 * shared by every conversion that is given no settings.
 */
#include "memtable/dataset/FormatSettings.h"

namespace kurofel {

namespace format_texts {
const char* const kLongDateFormat = "yyyy'年'm'月'd'日'";
const char* const kTimeAM = "午前";
const char* const kTimePM = "午後";
const std::array<const char*, 12> kMonthNames = {"1月", "2月", "3月", "4月",  "5月",  "6月",
                                                 "7月", "8月", "9月", "10月", "11月", "12月"};
const std::array<const char*, 7> kShortDayNames = {"日", "月", "火", "水", "木", "金", "土"};
const std::array<const char*, 7> kLongDayNames = {"日曜日", "月曜日", "火曜日", "水曜日",
                                                  "木曜日", "金曜日", "土曜日"};
} // namespace format_texts

// The static is built on its first call, and every later caller gets the same object.
const TFormatSettings& DefaultFormatSettings() {
    static const TFormatSettings settings;
    return settings;
}

} // namespace kurofel
