/*
 * Defines the parser's message texts declared in the header. The too-many-values text states the
 * same limit as kFilterListSlots, so the two must change together.
 */
#include "memtable/filter/FilterExprMessages.h"

namespace kurofel::msg {

const char* const SFilterNullCompare = "NULL は '=' または '<>' 以外と組み合わせることはできません";
const char* const SFilterUnterminatedString = "文字列定数が閉じられていません";
const char* const SFilterUnexpectedEnd = "フィルタ式が途中で終わっています";
const char* const SFilterUnexpectedToken = "フィルタ式の '%s' の位置が正しくありません";
const char* const SFilterMissingParen = "フィルタ式に ')' がありません";
const char* const SFilterInvalidChar = "フィルタ式に使えない文字 '%s' があります";
const char* const SFilterTooComplex = "フィルタ式が複雑すぎます";
const char* const SFilterTooManyValues = "リストに指定できる値は 51 個までです";

} // namespace kurofel::msg
