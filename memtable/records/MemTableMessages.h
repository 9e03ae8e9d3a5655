// The messages of the memory table engine (raised as EMemTableError), in one place. They are
// the system's own texts: shown and logged as they stand.
#pragma once

namespace kurofel::msg {

inline constexpr const char* SNoFields = "There must be at least one field";
inline constexpr const char* SUnsupportedFieldDef = "Fielddef %s (%s) Datatype %d not supported.)";
inline constexpr const char* SBookmarkCounterRange =
    "Bookmark counter is out of range. Please close and reopen table.";
inline constexpr const char* SInvalidLocale = "Invalid locale. %d";
inline constexpr const char* SInvalidRecord = "Invalid record ";
inline constexpr const char* SInvalidArgument = "Invalid argument.";
inline constexpr const char* STableMustBeClosed = "Table must be closed for this operation.";
inline constexpr const char* SChildrenAttached = "Children are attached to this table.";
inline constexpr const char* STransactionVersioning =
    "Transactioning requires multiversion versioning.";
inline constexpr const char* SCannotIndexOnField = "Can't index on field %s";
inline constexpr const char* SDuplicateIndexValue = "Duplicate index value. Operation aborted.";
inline constexpr const char* SMissingIndexDefNames = "Missing Name or FieldNames in IndexDef!";
inline constexpr const char* SFieldReadOnly = "Field %s is read only";
inline constexpr const char* SBookmarkNotFound = "Bookmark %d not found.";
inline constexpr const char* SInvalidDimensionCount =
    "Values variant array has invalid dimension count";
inline constexpr const char* SMoreFieldsThanValues = "More fields than values";
inline constexpr const char* SDeltaHandlerNotAssigned =
    "Delta handler is not assigned to any memorytables.";

// Features that no table of the program uses and that this engine does not provide.
inline constexpr const char* SVersioningNotAvailable = "Versioning is not available.";
inline constexpr const char* SAttachNotAvailable = "Attaching tables is not available.";
inline constexpr const char* SMasterDetailNotAvailable = "Master/detail links are not available.";

} // namespace kurofel::msg
