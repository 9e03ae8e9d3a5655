// A field of a dataset: its name, kind and presentation, and its value in the record the dataset
// is looking at, read and written as text, number, date, Boolean or Variant. Subclasses give each
// field type its value form and text conversions.
#pragma once

#include "common/DateTime.h"
#include "memtable/dataset/FieldTypes.h"
#include "memtable/dataset/FormatSettings.h"
#include "memtable/dataset/Variant.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kurofel {

class TDataSet;

class TField {
public:
    using TFieldNotifyEvent = std::function<void(TField&)>;

    virtual ~TField() = default;
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    // Identity. Name, kind and size can change only while the dataset is closed.
    const std::string& FieldName() const { return fieldName_; }
    void SetFieldName(std::string name);
    TFieldType DataType() const { return dataType_; }
    int Size() const { return size_; }
    void SetSize(int size);
    TFieldKind FieldKind() const { return fieldKind_; }
    void SetFieldKind(TFieldKind kind);
    bool Calculated() const { return fieldKind_ == fkCalculated || fieldKind_ == fkInternalCalc; }
    // 1-based number of the field's definition while the dataset is open; 0 otherwise.
    int FieldNo() const { return fieldNo_; }
    // Position in the dataset's field list.
    int Index() const;
    // Calculated fields: start of the field (its null byte) in the calculated area.
    int Offset() const { return offset_; }
    TDataSet* DataSet() const { return dataSet_; }

    // Presentation.
    const std::string& DisplayLabel() const {
        return displayLabel_.empty() ? fieldName_ : displayLabel_;
    }
    void SetDisplayLabel(std::string label) { displayLabel_ = std::move(label); }
    const std::string& DisplayName() const { return DisplayLabel(); }
    int DisplayWidth() const { return displayWidth_ > 0 ? displayWidth_ : DefaultWidth(); }
    void SetDisplayWidth(int width) { displayWidth_ = width; }
    const std::string& EditMask() const { return editMask_; }
    void SetEditMask(std::string mask) { editMask_ = std::move(mask); }
    bool Visible() const { return visible_; }
    void SetVisible(bool visible) { visible_ = visible; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool Required() const { return required_; }
    void SetRequired(bool required) { required_ = required; }
    const std::string& DefaultExpression() const { return defaultExpression_; }
    void SetDefaultExpression(std::string text) { defaultExpression_ = std::move(text); }

    // The value in the record the dataset is looking at.
    bool IsNull() const;
    void Clear();
    std::string AsString() const { return GetAsString(); }
    void SetAsString(std::string_view value) { SetAsStringImpl(value); }
    int AsInteger() const { return GetAsInteger(); }
    void SetAsInteger(int value) { SetAsIntegerImpl(value); }
    std::int64_t AsLargeInt() const { return GetAsLargeInt(); }
    void SetAsLargeInt(std::int64_t value) { SetAsLargeIntImpl(value); }
    double AsFloat() const { return GetAsFloat(); }
    void SetAsFloat(double value) { SetAsFloatImpl(value); }
    TDateTime AsDateTime() const { return GetAsDateTime(); }
    void SetAsDateTime(TDateTime value) { SetAsDateTimeImpl(value); }
    bool AsBoolean() const { return GetAsBoolean(); }
    void SetAsBoolean(bool value) { SetAsBooleanImpl(value); }
    // Null reads as a null Variant; a null or empty Variant clears the field.
    Variant AsVariant() const;
    void SetAsVariant(const Variant& value);

    // The edit text and the display text (display formats applied); "" when null.
    std::string Text() const { return GetText(false, DefaultFormatSettings()); }
    void SetText(std::string_view text) { SetTextWith(text, DefaultFormatSettings()); }
    std::string DisplayText() const { return GetText(true, DefaultFormatSettings()); }
    // The same under explicit number and date settings (data-file layouts).
    virtual std::string GetText(bool displayText, const TFormatSettings& fs) const = 0;
    virtual void SetTextWith(std::string_view text, const TFormatSettings& fs) = 0;

    bool CanModify() const;
    bool IsIndexField() const;

    // The value form: DataSize bytes as the record store keeps them (text and a zero byte,
    // 16/32/64-bit integers, doubles, day and millisecond counts). GetData is false for null;
    // SetData with nullptr makes the field null.
    virtual int DataSize() const = 0;
    bool GetData(void* buffer) const;
    void SetData(const void* buffer);

    // Called with the field reading its new value, before the value is stored.
    TFieldNotifyEvent OnValidate;
    // Called after the value was stored.
    TFieldNotifyEvent OnChange;

protected:
    TField(TFieldType type, std::string fieldName, int size);

    virtual std::string GetAsString() const;
    virtual void SetAsStringImpl(std::string_view value);
    virtual int GetAsInteger() const;
    virtual void SetAsIntegerImpl(int value);
    virtual std::int64_t GetAsLargeInt() const;
    virtual void SetAsLargeIntImpl(std::int64_t value);
    virtual double GetAsFloat() const;
    virtual void SetAsFloatImpl(double value);
    virtual TDateTime GetAsDateTime() const;
    virtual void SetAsDateTimeImpl(TDateTime value);
    virtual bool GetAsBoolean() const;
    virtual void SetAsBooleanImpl(bool value);
    virtual Variant GetAsVariant() const = 0;
    virtual void SetVarValue(const Variant& value) = 0;
    virtual int DefaultWidth() const { return 10; }

    // SFieldAccessError.
    [[noreturn]] void AccessError(const char* typeName) const;
    // The field's conversion error with the offending text.
    [[noreturn]] void ConvertError(const char* message, std::string_view text) const;

private:
    friend class TDataSet;

    void CheckInactive() const;

    TDataSet* dataSet_ = nullptr;
    std::string fieldName_;
    TFieldType dataType_;
    TFieldKind fieldKind_ = fkData;
    int size_ = 0;
    int fieldNo_ = 0;
    int offset_ = 0;
    std::string displayLabel_;
    int displayWidth_ = 0;
    std::string editMask_;
    bool visible_ = true;
    bool readOnly_ = false;
    bool required_ = false;
    std::string defaultExpression_;
    // While OnValidate runs, reads see the value about to be stored.
    const void* validatingValue_ = nullptr;
    bool validating_ = false;
};

} // namespace kurofel
