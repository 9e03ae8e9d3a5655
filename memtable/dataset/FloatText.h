// Numbers as text for field values: display formats such as "#,##0;-#,##0;n/a", the general
// form of a floating value, currency amounts, and the reading of numeric texts.
#pragma once

#include "memtable/dataset/FormatSettings.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kurofel {

// Formats by a picture of up to three sections "positive;negative;zero": "0" a digit always
// shown, "#" a digit shown when significant, "." the decimal point, "," thousands separators,
// quoted texts ('...' or "...") and any other character as they stand. A negative value with an
// empty or missing negative section gets a leading "-"; a zero section applies to a value that
// rounds to zero. An empty picture gives the general form; exponent pictures ("0.0E+00") are not
// read as such.
std::string FormatFloat(std::string_view format, double value,
                        const TFormatSettings& fs = DefaultFormatSettings());

// The general form: up to 15 significant digits, scientific ("1.5E-7") only for very small or
// large values.
std::string FloatToStr(double value, const TFormatSettings& fs = DefaultFormatSettings());

// A currency amount with the settings' symbol, decimals and positive/negative formats.
std::string CurrToStr(double value, const TFormatSettings& fs = DefaultFormatSettings());

// Blanks around the number are allowed; no thousands separators.
bool TryStrToFloat(std::string_view text, double& value,
                   const TFormatSettings& fs = DefaultFormatSettings());
// An optionally signed decimal whole number, blanks around it allowed.
bool TryStrToInt64(std::string_view text, std::int64_t& value);

} // namespace kurofel
