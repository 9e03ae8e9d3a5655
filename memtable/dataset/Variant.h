// A small tagged value: what a field reads and writes as AsVariant, the key values of a search
// and the values a filter expression computes with.
#pragma once

#include "common/DateTime.h"
#include "common/Exceptions.h"
#include "memtable/dataset/FormatSettings.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kurofel {

enum class TVarType { Empty, Null, Boolean, Integer, Int64, Float, Currency, Date, String, Array };

// A value that cannot be converted to the type asked for.
class EVariantError : public Exception {
public:
    using Exception::Exception;
};

class Variant {
public:
    Variant() = default; // empty
    Variant(bool value) : type_(TVarType::Boolean), value_(value) {}
    Variant(int value) : type_(TVarType::Integer), value_(std::int64_t{value}) {}
    Variant(std::int64_t value) : type_(TVarType::Int64), value_(value) {}
    Variant(double value) : type_(TVarType::Float), value_(value) {}
    Variant(TDateTime value) : type_(TVarType::Date), value_(value.Value) {}
    Variant(std::string value) : type_(TVarType::String), value_(std::move(value)) {}
    Variant(std::string_view value) : Variant(std::string(value)) {}
    Variant(const char* value) : Variant(std::string(value)) {}

    static Variant Null();
    static Variant Currency(double value);
    static Variant Array(std::vector<Variant> elements);

    TVarType Type() const { return type_; }
    bool IsEmpty() const { return type_ == TVarType::Empty; }
    bool IsNull() const { return type_ == TVarType::Null; }
    bool IsArray() const { return type_ == TVarType::Array; }
    // The elements of an array (empty for any other value).
    const std::vector<Variant>& Elements() const;

    // Conversions; an impossible one (a null, an array, a text that is no number) raises
    // EVariantError "Could not convert variant of type (...) into type (...)".
    bool AsBoolean() const;
    int AsInteger() const;
    std::int64_t AsInt64() const;
    double AsFloat() const;
    TDateTime AsDateTime(const TFormatSettings& fs = DefaultFormatSettings()) const;
    std::string AsString(const TFormatSettings& fs = DefaultFormatSettings()) const;
    // The text of a String value without a copy; null for any other kind.
    const std::string* Text() const { return std::get_if<std::string>(&value_); }

private:
    [[noreturn]] void ConvertError(TVarType to) const;

    TVarType type_ = TVarType::Empty;
    std::variant<std::monostate, bool, std::int64_t, double, std::string, std::vector<Variant>>
        value_;
};

// "Empty", "Null", "Boolean", "Integer", "Int64", "Double", "Currency", "Date", "String", "Array".
const char* VarTypeName(TVarType type);

} // namespace kurofel
