// Date-time fields: DateTime (milliseconds since 0001-01-01 as a double), Date (the day number,
// 0001-01-01 being day 1) and Time (milliseconds since midnight), read and written as TDateTime.
#pragma once

#include "memtable/dataset/Field.h"

namespace kurofel {

class TDateTimeField : public TField {
public:
    explicit TDateTimeField(std::string fieldName)
        : TDateTimeField(ftDateTime, std::move(fieldName)) {}

    int DataSize() const override { return 8; }
    // DisplayFormat for display text; otherwise the short date (Date), the long time (Time) or
    // the date with the time unless it is midnight (DateTime).
    std::string GetText(bool displayText, const TFormatSettings& fs) const override;
    void SetTextWith(std::string_view text, const TFormatSettings& fs) override;
    bool GetValue(TDateTime& value) const;
    const std::string& DisplayFormat() const { return displayFormat_; }
    void SetDisplayFormat(std::string format) { displayFormat_ = std::move(format); }
    // The value form of a Date, Time or DateTime value (8 bytes); false when it has none
    // (a day before 0001-01-01, a value out of range).
    static bool ToNative(TFieldType type, TDateTime value, std::uint8_t* buffer);

protected:
    TDateTimeField(TFieldType type, std::string fieldName);

    std::string GetAsString() const override;
    void SetAsStringImpl(std::string_view value) override;
    double GetAsFloat() const override;
    void SetAsFloatImpl(double value) override;
    TDateTime GetAsDateTime() const override;
    // A Date field keeps the day, a Time field the time of day.
    void SetAsDateTimeImpl(TDateTime value) override;
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& value) override;
    int DefaultWidth() const override { return DataType() == ftDateTime ? 18 : 10; }

private:
    std::string displayFormat_;
};

class TDateField : public TDateTimeField {
public:
    explicit TDateField(std::string fieldName) : TDateTimeField(ftDate, std::move(fieldName)) {}
};

class TTimeField : public TDateTimeField {
public:
    explicit TTimeField(std::string fieldName) : TDateTimeField(ftTime, std::move(fieldName)) {}
};

} // namespace kurofel
