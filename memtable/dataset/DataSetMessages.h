// The messages of the dataset layer (fields, states, conversions), in one place. They are the
// system's own texts: shown and logged as they stand.
#pragma once

namespace kurofel::msg {

extern const char* const SDataSetClosed;
extern const char* const SDataSetOpen;
extern const char* const SDataSetEmpty;
extern const char* const SDataSetReadOnly;
inline constexpr const char* SNotEditing = "Dataset is not in edit mode.";
extern const char* const SRecordNotFound;
extern const char* const SFieldNotFound;
extern const char* const SDuplicateFieldName;
extern const char* const SFieldNameMissing;
extern const char* const SFieldDefNotFound;
extern const char* const SFieldAccessError;
extern const char* const SInvalidIntegerValue;
extern const char* const SInvalidFloatValue;
extern const char* const SInvalidDateTimeValue;
extern const char* const SInvalidBoolValue;
extern const char* const SFieldRangeError;
extern const char* const SInvalidInteger;
extern const char* const SInvalidFloat;
extern const char* const SInvalidDateTime;
extern const char* const SInvalidFieldSize;
extern const char* const SFieldTypeNotAvailable;
inline constexpr const char* SVariantConvert =
    "Could not convert variant of type (%s) into type (%s)";

} // namespace kurofel::msg
