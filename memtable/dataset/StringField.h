// Text fields (String, FixedChar): CP932 text of at most Size bytes, stored with a zero byte.
#pragma once

#include "memtable/dataset/Field.h"

namespace kurofel {

class TStringField : public TField {
public:
    explicit TStringField(std::string fieldName, int size = 20, TFieldType type = ftString);

    int DataSize() const override { return Size() + 1; }
    std::string GetText(bool displayText, const TFormatSettings& fs) const override;
    void SetTextWith(std::string_view text, const TFormatSettings& fs) override;
    // The value; false (value untouched) when null.
    bool GetValue(std::string& value) const;

protected:
    std::string GetAsString() const override;
    // A text longer than Size bytes keeps its first Size bytes, stepped back to a whole
    // character.
    void SetAsStringImpl(std::string_view value) override;
    int GetAsInteger() const override;
    void SetAsIntegerImpl(int value) override;
    std::int64_t GetAsLargeInt() const override;
    void SetAsLargeIntImpl(std::int64_t value) override;
    double GetAsFloat() const override;
    void SetAsFloatImpl(double value) override;
    TDateTime GetAsDateTime() const override;
    void SetAsDateTimeImpl(TDateTime value) override;
    // True when the text begins with T, t, Y or y.
    bool GetAsBoolean() const override;
    void SetAsBooleanImpl(bool value) override;
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& value) override;
    int DefaultWidth() const override { return Size(); }
};

} // namespace kurofel
