// The messages of the data-file layouts and of the save and load cycle.
#pragma once

namespace kurofel::msg {

extern const char* const SInvalidImage;
extern const char* const SInvalidPropertyValue;
extern const char* const SReadError;
extern const char* const SWriteError;
extern const char* const SFCreateError;
extern const char* const SFOpenError;
inline constexpr const char* SUnknownFieldType = "Unknown field type (%s)";
inline constexpr const char* SUnknownCsvFieldType = "Unknown field type (%s) in CSV file. (%s)";
inline constexpr const char* SCsvDeltas = "Saving deltas is supported only in binary format.";
inline constexpr const char* SSaveStepFailed = "Saving %s failed at %s: %s";
inline constexpr const char* SFolderFlushFailed =
    "%s was saved, but flushing its folder failed: %s";
inline constexpr const char* SWriteBackRefused =
    "%s was not loaded completely; it is not written back.";
inline constexpr const char* SMissingField = "Field '%s' not found in %s";
inline constexpr const char* SInvalidDefinition = "Invalid field definition (%s)";

} // namespace kurofel::msg
