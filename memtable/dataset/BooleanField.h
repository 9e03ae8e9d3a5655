// Boolean fields: a 16-bit value, 0 False and anything else True, shown as "True"/"False" or
// the texts of DisplayValues ("Yes;No").
#pragma once

#include "memtable/dataset/Field.h"

namespace kurofel {

class TBooleanField : public TField {
public:
    explicit TBooleanField(std::string fieldName);

    int DataSize() const override { return 2; }
    std::string GetText(bool displayText, const TFormatSettings& fs) const override;
    // Empty clears; otherwise the text must begin (case-insensitively) one of the two texts.
    void SetTextWith(std::string_view text, const TFormatSettings& fs) override;
    bool GetValue(bool& value) const;
    // "true text;false text"; empty gives "True;False".
    const std::string& DisplayValues() const { return displayValues_; }
    void SetDisplayValues(std::string values);

protected:
    std::string GetAsString() const override;
    void SetAsStringImpl(std::string_view value) override;
    bool GetAsBoolean() const override;
    void SetAsBooleanImpl(bool value) override;
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& value) override;
    int DefaultWidth() const override { return 5; }

private:
    std::string displayValues_;
    std::string trueText_ = "True";
    std::string falseText_ = "False";
};

} // namespace kurofel
