// Number fields: Integer, Smallint, Word, AutoInc (32-bit and 16-bit whole numbers), Largeint,
// Float and Currency, with display and edit formats such as "#,##0;-#,##0;n/a".
#pragma once

#include "memtable/dataset/Field.h"

namespace kurofel {

class TNumericField : public TField {
public:
    const std::string& DisplayFormat() const { return displayFormat_; }
    void SetDisplayFormat(std::string format) { displayFormat_ = std::move(format); }
    const std::string& EditFormat() const { return editFormat_; }
    void SetEditFormat(std::string format) { editFormat_ = std::move(format); }

protected:
    using TField::TField;
    // The display format for display text, and also for edit text when no edit format is set.
    const std::string& FormatFor(bool displayText) const {
        return displayText || editFormat_.empty() ? displayFormat_ : editFormat_;
    }
    // A whole number as text: decimal, or by the format that applies.
    std::string WholeText(std::int64_t value, bool displayText, const TFormatSettings& fs) const;
    // The whole number a text gives; false for a blank text (the field is then cleared).
    // Any other text raises the integer conversion error.
    bool ReadWhole(std::string_view text, std::int64_t& value) const;
    // A floating value rounded to a whole number (half to even), or the conversion error.
    std::int64_t RoundWhole(double value) const;

private:
    std::string displayFormat_;
    std::string editFormat_;
};

// Integer (and AutoInc) fields: 32-bit; Smallint and Word fields: 16-bit, kept in their range.
class TIntegerField : public TNumericField {
public:
    explicit TIntegerField(std::string fieldName)
        : TIntegerField(ftInteger, std::move(fieldName)) {}

    int DataSize() const override;
    std::string GetText(bool displayText, const TFormatSettings& fs) const override;
    void SetTextWith(std::string_view text, const TFormatSettings& fs) override;
    bool GetValue(int& value) const;
    // Bounds checked on every write; both 0 means the type's own range.
    int MinValue() const { return minValue_; }
    void SetMinValue(int value) { minValue_ = value; }
    int MaxValue() const { return maxValue_; }
    void SetMaxValue(int value) { maxValue_ = value; }

protected:
    TIntegerField(TFieldType type, std::string fieldName);

    std::string GetAsString() const override;
    void SetAsStringImpl(std::string_view value) override;
    int GetAsInteger() const override;
    void SetAsIntegerImpl(int value) override;
    std::int64_t GetAsLargeInt() const override;
    void SetAsLargeIntImpl(std::int64_t value) override;
    double GetAsFloat() const override;
    void SetAsFloatImpl(double value) override;
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& value) override;

private:
    void Range(std::int64_t& low, std::int64_t& high) const;

    int minValue_ = 0;
    int maxValue_ = 0;
};

class TSmallintField : public TIntegerField {
public:
    explicit TSmallintField(std::string fieldName)
        : TIntegerField(ftSmallint, std::move(fieldName)) {}
};

class TWordField : public TIntegerField {
public:
    explicit TWordField(std::string fieldName) : TIntegerField(ftWord, std::move(fieldName)) {}
};

class TAutoIncField : public TIntegerField {
public:
    explicit TAutoIncField(std::string fieldName)
        : TIntegerField(ftAutoInc, std::move(fieldName)) {}
};

class TLargeintField : public TNumericField {
public:
    explicit TLargeintField(std::string fieldName);

    int DataSize() const override { return 8; }
    std::string GetText(bool displayText, const TFormatSettings& fs) const override;
    void SetTextWith(std::string_view text, const TFormatSettings& fs) override;
    bool GetValue(std::int64_t& value) const;

protected:
    std::string GetAsString() const override;
    void SetAsStringImpl(std::string_view value) override;
    int GetAsInteger() const override;
    void SetAsIntegerImpl(int value) override;
    std::int64_t GetAsLargeInt() const override;
    void SetAsLargeIntImpl(std::int64_t value) override;
    double GetAsFloat() const override;
    void SetAsFloatImpl(double value) override;
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& value) override;
    int DefaultWidth() const override { return 15; }
};

// Float fields; Currency fields are Float fields shown as amounts of money.
class TFloatField : public TNumericField {
public:
    explicit TFloatField(std::string fieldName) : TFloatField(ftFloat, std::move(fieldName)) {}

    int DataSize() const override { return 8; }
    std::string GetText(bool displayText, const TFormatSettings& fs) const override;
    void SetTextWith(std::string_view text, const TFormatSettings& fs) override;
    bool GetValue(double& value) const;
    bool Currency() const { return currency_; }
    void SetCurrency(bool value) { currency_ = value; }

protected:
    TFloatField(TFieldType type, std::string fieldName);

    std::string GetAsString() const override;
    void SetAsStringImpl(std::string_view value) override;
    int GetAsInteger() const override;
    void SetAsIntegerImpl(int value) override;
    std::int64_t GetAsLargeInt() const override;
    void SetAsLargeIntImpl(std::int64_t value) override;
    double GetAsFloat() const override;
    void SetAsFloatImpl(double value) override;
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& value) override;

private:
    bool currency_ = false;
};

class TCurrencyField : public TFloatField {
public:
    explicit TCurrencyField(std::string fieldName);
};

} // namespace kurofel
