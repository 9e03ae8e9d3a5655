/*
 * Defines the texts that the header declares as extern, so every user shares one definition of
 * each; the %s and %d marks are printf-style placeholders that a caller fills in order.
 */
#include "memtable/dataset/DataSetMessages.h"

namespace kurofel::msg {

const char* const SDataSetClosed = "データセットは閉じているため, この操作は実行できません";
const char* const SDataSetOpen = "データセットは開いているため, この操作は実行できません";
const char* const SDataSetEmpty = "データセットが空のため, この操作は実行できません";
const char* const SDataSetReadOnly = "読み出し専用のデータセットは変更できません";
const char* const SRecordNotFound = "レコードが見つかりません";
// Takes one argument, the field name.
const char* const SFieldNotFound = "項目 '%s' が見つかりません";
const char* const SDuplicateFieldName = "項目名 '%s' が重複しています";
const char* const SFieldNameMissing = "項目名がありません";
const char* const SFieldDefNotFound = "項目 '%s' の定義が見つかりません";
// Takes the field name, then the name of the type the value cannot be read as.
const char* const SFieldAccessError = "項目 '%s' の値は %s として扱えません";
// Takes the rejected text first and the field name second, as do the three messages after it.
const char* const SInvalidIntegerValue = "'%s' は項目 '%s' に適した整数値ではありません";
const char* const SInvalidFloatValue = "'%s' は項目 '%s' に適した浮動小数点数ではありません";
const char* const SInvalidDateTimeValue = "'%s' は項目 '%s' に適した日付時刻ではありません";
const char* const SInvalidBoolValue = "'%s' は項目 '%s' に適した論理値ではありません";
// Takes four strings in order: the value, the field name, the lower bound and the upper bound.
const char* const SFieldRangeError = "%s は項目 '%s' の範囲 (%s から %s まで) を外れています";
const char* const SInvalidInteger = "'%s' は有効な整数値ではありません";
const char* const SInvalidFloat = "'%s' は有効な浮動小数点数ではありません";
const char* const SInvalidDateTime = "'%s' は有効な日付時刻ではありません";
// Takes the field name as %s and the size as an int for %d.
const char* const SInvalidFieldSize = "項目 '%s' のサイズ %d は使用できません";
const char* const SFieldTypeNotAvailable = "項目 '%s' の型 %s は使用できません";

} // namespace kurofel::msg
