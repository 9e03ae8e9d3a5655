// The messages of the data-file layouts and of the save and load cycle.
#pragma once

namespace kurofel::msg {

inline constexpr const char* SInvalidImage = "不正なイメージ リスト";
inline constexpr const char* SInvalidPropertyValue = "不正なプロパティの値です";
inline constexpr const char* SReadError = "ストリームからの読み込みエラー";
inline constexpr const char* SWriteError = "ストリームへの書き込みエラー";
// Takes the file's name, as does the open error below.
inline constexpr const char* SFCreateError = "ファイル %s を作成できません";
inline constexpr const char* SFOpenError = "ファイル %s は開けません";
inline constexpr const char* SUnknownFieldType = "Unknown field type (%s)";
// Takes the unknown type text, then one more text.
inline constexpr const char* SUnknownCsvFieldType = "Unknown field type (%s) in CSV file. (%s)";
inline constexpr const char* SCsvDeltas = "Saving deltas is supported only in binary format.";
// Takes what was being saved, the step it failed at and the error text.
inline constexpr const char* SSaveStepFailed = "Saving %s failed at %s: %s";
// Takes the saved item and the error text; the save itself succeeded.
inline constexpr const char* SFolderFlushFailed =
    "%s was saved, but flushing its folder failed: %s";
inline constexpr const char* SWriteBackRefused =
    "%s was not loaded completely; it is not written back.";
// Takes the field name, then where it was looked for.
inline constexpr const char* SMissingField = "Field '%s' not found in %s";
inline constexpr const char* SInvalidDefinition = "Invalid field definition (%s)";

} // namespace kurofel::msg
