// The messages of the dataset layer (fields, states, conversions), in one place. They are the
// system's own texts: shown and logged as they stand.
#pragma once

namespace kurofel::msg {

inline constexpr const char* SDataSetClosed =
    "データセットは閉じているため, この操作は実行できません";
inline constexpr const char* SDataSetOpen =
    "データセットは開いているため, この操作は実行できません";
inline constexpr const char* SDataSetEmpty = "データセットが空のため, この操作は実行できません";
inline constexpr const char* SDataSetReadOnly = "読み出し専用のデータセットは変更できません";
inline constexpr const char* SNotEditing = "Dataset is not in edit mode.";
inline constexpr const char* SRecordNotFound = "レコードが見つかりません";
inline constexpr const char* SFieldNotFound = "項目 '%s' が見つかりません";
inline constexpr const char* SDuplicateFieldName = "項目名 '%s' が重複しています";
inline constexpr const char* SFieldNameMissing = "項目名がありません";
inline constexpr const char* SFieldDefNotFound = "項目 '%s' の定義が見つかりません";
// Takes the field name, then the form the value was requested in.
inline constexpr const char* SFieldAccessError = "項目 '%s' の値は %s として扱えません";
// Takes the rejected text, then the field name; the float, date-time and boolean messages below
// use the same order.
inline constexpr const char* SInvalidIntegerValue = "'%s' は項目 '%s' に適した整数値ではありません";
inline constexpr const char* SInvalidFloatValue =
    "'%s' は項目 '%s' に適した浮動小数点数ではありません";
inline constexpr const char* SInvalidDateTimeValue =
    "'%s' は項目 '%s' に適した日付時刻ではありません";
inline constexpr const char* SInvalidBoolValue = "'%s' は項目 '%s' に適した論理値ではありません";
// Takes the value, the field name, then the lower and upper bounds, all as text.
inline constexpr const char* SFieldRangeError =
    "%s は項目 '%s' の範囲 (%s から %s まで) を外れています";
// This message and the two after it take only the rejected text and name no field.
inline constexpr const char* SInvalidInteger = "'%s' は有効な整数値ではありません";
inline constexpr const char* SInvalidFloat = "'%s' は有効な浮動小数点数ではありません";
inline constexpr const char* SInvalidDateTime = "'%s' は有効な日付時刻ではありません";
// Takes the field name, then the size as an integer.
inline constexpr const char* SInvalidFieldSize = "項目 '%s' のサイズ %d は使用できません";
inline constexpr const char* SFieldTypeNotAvailable = "項目 '%s' の型 %s は使用できません";
// Takes the source type name, then the target type name.
inline constexpr const char* SVariantConvert =
    "Could not convert variant of type (%s) into type (%s)";

} // namespace kurofel::msg
