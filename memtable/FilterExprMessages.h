// The messages of filter expressions: the parser's (Japanese, as the dataset layer's) and the
// evaluator's (English, as the table engine's).
#pragma once

namespace kurofel::msg {

// The parser (raised as EDatabaseError).
inline constexpr const char* SFilterNullCompare =
    "NULL は '=' または '<>' 以外と組み合わせることはできません";
inline constexpr const char* SFilterUnterminatedString = "文字列定数が閉じられていません";
inline constexpr const char* SFilterUnexpectedEnd = "フィルタ式が途中で終わっています";
inline constexpr const char* SFilterUnexpectedToken = "フィルタ式の '%s' の位置が正しくありません";
inline constexpr const char* SFilterMissingParen = "フィルタ式に ')' がありません";
inline constexpr const char* SFilterInvalidChar = "フィルタ式に使えない文字 '%s' があります";
inline constexpr const char* SFilterTooComplex = "フィルタ式が複雑すぎます";
inline constexpr const char* SFilterTooManyValues = "リストに指定できる値は 51 個までです";

// The evaluator (raised as EMemTableError).
inline constexpr const char* SUnknownOperator = "Unknown operator (%d)";
inline constexpr const char* SUnknownFieldType = "Unknown fieldtype (%d)";
inline constexpr const char* SOperatorNotSupported = "Operator not supported (%d).";
inline constexpr const char* SInvalidFunctionParameter =
    "Invalid or missing parameter for function %s";
inline constexpr const char* SInvalidFunctionName = "Invalid function name %s";
inline constexpr const char* SFilterDivisionByZero = "Division by zero";

} // namespace kurofel::msg
