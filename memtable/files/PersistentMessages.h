// The messages of the data-file layouts and of the save and load cycle.
#pragma once

namespace kurofel::msg {

extern const char* const SInvalidImage;
extern const char* const SInvalidPropertyValue;
extern const char* const SReadError;
extern const char* const SWriteError;
extern const char* const SFCreateError;
extern const char* const SFOpenError;
// The engine's own layout errors keep the wording the engine has always raised them with.
inline constexpr const char* SUnknownFieldType = "Unknown field type (%s)";
inline constexpr const char* SUnknownCsvFieldType = "Unknown field type (%s) in CSV file. (%s)";
inline constexpr const char* SCsvDeltas = "Saving deltas is supported only in binary format.";
// The step (one of the four below) and the system's reason; the saving table names the file.
extern const char* const SSaveStepFailed;
extern const char* const SStepRemoveKeptCopy;
extern const char* const SStepCopyToKeptCopy;
extern const char* const SStepRenameKeptCopy;
extern const char* const SStepRenameNewFile;
extern const char* const SFolderFlushFailed;
extern const char* const SWriteBackRefused;
extern const char* const SInvalidDefinition;

} // namespace kurofel::msg
