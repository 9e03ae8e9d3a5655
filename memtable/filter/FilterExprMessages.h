// The messages of filter expressions: the parser's (Japanese, as the dataset layer's) and the
// evaluator's (English, as the table engine's).
#pragma once

namespace kurofel::msg {

// The parser (raised as EDatabaseError).
extern const char* const SFilterNullCompare;
extern const char* const SFilterUnterminatedString;
extern const char* const SFilterUnexpectedEnd;
extern const char* const SFilterUnexpectedToken;
extern const char* const SFilterMissingParen;
extern const char* const SFilterInvalidChar;
extern const char* const SFilterTooComplex;
extern const char* const SFilterTooManyValues;

// The evaluator (raised as EMemTableError).
inline constexpr const char* SUnknownOperator = "Unknown operator (%d)";
inline constexpr const char* SUnknownFilterFieldType = "Unknown fieldtype (%d)";
inline constexpr const char* SOperatorNotSupported = "Operator not supported (%d).";
inline constexpr const char* SInvalidFunctionParameter =
    "Invalid or missing parameter for function %s";
inline constexpr const char* SInvalidFunctionName = "Invalid function name %s";
inline constexpr const char* SFilterDivisionByZero = "Division by zero";

} // namespace kurofel::msg
