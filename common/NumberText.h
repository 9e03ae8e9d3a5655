// Numbers read from page, CSV and typed texts: prices and counts written with
// thousands separators, and the plain whole-number reading that the date and
// ISBN routines share.
#pragma once

#include <string>
#include <string_view>

namespace kurofel {

// An optionally signed decimal whole number that fits an int; any other text
// (empty, blanks, "12abc", "$1F", too many digits) gives def.
int StrToIntDef(std::string_view text, int def);

// The text trimmed of characters below code 33 and stripped of every ",",
// read as a decimal float with "." as the decimal point (sign, digits,
// fraction and exponent only, whatever the locale); def when that fails.
double StrToFloatNoComma(std::string_view text, double def);

// The untrimmed text stripped of every "," and read as by StrToIntDef.
int StrToIntNoComma(std::string_view text, int def);

// A whole number with "," between groups of three digits, right-aligned in `width`
// characters (the status texts' "%5.0n" and "%9.0n"); never from the locale.
std::string FormatCountN(long long value, int width);

} // namespace kurofel
