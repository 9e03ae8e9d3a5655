/*
 * Implements the Variant's named constructors and its conversions. Each As method switches on
 * type_ and reads the matching alternative of value_. Integer and Int64 share the int64_t
 * alternative; Float, Currency and Date share the double one. A case that cannot convert breaks
 * out of the switch and reaches ConvertError. ConvertError throws EVariantError with both type
 * names from VarTypeName and never returns. Empty converts to zero, false or an empty text, while
 * Null and Array never convert.
 */
#include "memtable/dataset/Variant.h"

#include "memtable/dataset/DataSetMessages.h"
#include "memtable/dataset/DatabaseError.h"
#include "memtable/dataset/DateTimeText.h"
#include "memtable/dataset/FloatText.h"
#include "memtable/dataset/NameText.h"

#include <cmath>
#include <limits>

namespace kurofel {
const char* VarTypeName(TVarType type) {
    switch (type) {
    case TVarType::Empty:
        return "Empty";
    case TVarType::Null:
        return "Null";
    case TVarType::Boolean:
        return "Boolean";
    case TVarType::Integer:
        return "Integer";
    case TVarType::Int64:
        return "Int64";
    case TVarType::Float:
        // Float values are reported under the name "Double".
        return "Double";
    case TVarType::Currency:
        return "Currency";
    case TVarType::Date:
        return "Date";
    case TVarType::String:
        return "String";
    case TVarType::Array:
        return "Array";
    }
    // Reached only for a value outside the enumerators listed.
    return "Unknown";
}

Variant Variant::Null() {
    Variant v;
    v.type_ = TVarType::Null;
    return v;
}

Variant Variant::Currency(double value) {
    // Builds on the double constructor, so value_ holds the amount and only the tag changes.
    Variant v(value);
    v.type_ = TVarType::Currency;
    return v;
}

Variant Variant::Array(std::vector<Variant> elements) {
    Variant v;
    v.type_ = TVarType::Array;
    v.value_ = std::move(elements);
    return v;
}

const std::vector<Variant>& Variant::Elements() const {
    // The static empty vector lets a non-array return a reference that stays valid.
    static const std::vector<Variant> none;
    const auto* elements = std::get_if<std::vector<Variant>>(&value_);
    return elements != nullptr ? *elements : none;
}

void Variant::ConvertError(TVarType to) const {
    throw EVariantError(FormatMessage(msg::SVariantConvert, VarTypeName(type_), VarTypeName(to)));
}

bool Variant::AsBoolean() const {
    switch (type_) {
    case TVarType::Empty:
        return false;
    case TVarType::Boolean:
        return std::get<bool>(value_);
    case TVarType::Integer:
    case TVarType::Int64:
        return std::get<std::int64_t>(value_) != 0;
    case TVarType::Float:
    case TVarType::Currency:
    case TVarType::Date:
        return std::get<double>(value_) != 0;
    case TVarType::String: {
        const std::string& s = std::get<std::string>(value_);
        // The words are checked before any number. "0" gives false through the number branch, and
        // "abc" raises the error.
        if (SameName(s, "True")) {
            return true;
        }
        if (SameName(s, "False")) {
            return false;
        }
        double number = 0;
        if (TryStrToFloat(s, number)) {
            return number != 0;
        }
        break;
    }
    default:
        break;
    }
    ConvertError(TVarType::Boolean);
}

std::int64_t Variant::AsInt64() const {
    switch (type_) {
    case TVarType::Empty:
        return 0;
    case TVarType::Boolean:
        // Boolean true converts to -1 here and in AsFloat.
        return std::get<bool>(value_) ? -1 : 0;
    case TVarType::Integer:
    case TVarType::Int64:
        return std::get<std::int64_t>(value_);
    case TVarType::Float:
    case TVarType::Currency:
    case TVarType::Date: {
        // nearbyint uses the current rounding mode; under the default, 2.5 gives 2 and 3.5 gives
        // 4. The ±9.2e18 bound keeps the cast inside the int64 range, and NaN fails both tests and
        // falls to the error.
        const double d = std::nearbyint(std::get<double>(value_));
        if (d >= -9.2e18 && d <= 9.2e18) {
            return static_cast<std::int64_t>(d);
        }
        break;
    }
    case TVarType::String: {
        const std::string& s = std::get<std::string>(value_);
        std::int64_t whole = 0;
        // The whole-number parse comes first, so large values keep precision a double would lose.
        // "2.5" fails it and becomes 2 through the float parse.
        if (TryStrToInt64(s, whole)) {
            return whole;
        }
        double number = 0;
        if (TryStrToFloat(s, number) && std::fabs(number) <= 9.2e18) {
            return static_cast<std::int64_t>(std::nearbyint(number));
        }
        break;
    }
    default:
        break;
    }
    ConvertError(type_ == TVarType::Int64 ? TVarType::Int64 : TVarType::Integer);
}

int Variant::AsInteger() const {
    const std::int64_t v = AsInt64();
    // Narrows AsInt64's result. An Int64 of 5000000000 raises the Integer conversion error.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
        ConvertError(TVarType::Integer);
    }
    return static_cast<int>(v);
}

double Variant::AsFloat() const {
    switch (type_) {
    case TVarType::Empty:
        return 0;
    case TVarType::Boolean:
        return std::get<bool>(value_) ? -1 : 0;
    case TVarType::Integer:
    case TVarType::Int64:
        return static_cast<double>(std::get<std::int64_t>(value_));
    case TVarType::Float:
    case TVarType::Currency:
    case TVarType::Date:
        return std::get<double>(value_);
    case TVarType::String: {
        double number = 0;
        if (TryStrToFloat(std::get<std::string>(value_), number)) {
            return number;
        }
        break;
    }
    default:
        break;
    }
    ConvertError(TVarType::Float);
}

TDateTime Variant::AsDateTime(const TFormatSettings& fs) const {
    // Text is parsed with the date formats of fs. A failed parse raises at once without a numeric
    // attempt.
    if (type_ == TVarType::String) {
        TDateTime value;
        if (TryStrToDateTime(std::get<std::string>(value_), value, fs)) {
            return value;
        }
        ConvertError(TVarType::Date);
    }
    // Checked here so the error names Date as the target rather than Float.
    if (type_ == TVarType::Null || type_ == TVarType::Array) {
        ConvertError(TVarType::Date);
    }
    // Any other type's numeric value becomes the date value. Empty gives 0 and Boolean true gives
    // -1.
    return TDateTime(AsFloat());
}

std::string Variant::AsString(const TFormatSettings& fs) const {
    switch (type_) {
    case TVarType::Empty:
        return std::string();
    case TVarType::Boolean:
        return std::get<bool>(value_) ? "True" : "False";
    case TVarType::Integer:
    case TVarType::Int64:
        return std::to_string(std::get<std::int64_t>(value_));
    case TVarType::Float:
    case TVarType::Currency:
        // Currency is formatted exactly like Float, using fs.
        return FloatToStr(std::get<double>(value_), fs);
    case TVarType::Date:
        return DateTimeToStr(TDateTime(std::get<double>(value_)), fs);
    case TVarType::String:
        return std::get<std::string>(value_);
    default:
        break;
    }
    // Null and Array arrive here.
    ConvertError(TVarType::String);
}

} // namespace kurofel
