// The error classes of the dataset layer and the table engine, and the helpers that raise them
// with a message from DataSetMessages.h or MemTableMessages.h.
#pragma once

#include "common/Exceptions.h"

#include <string>

namespace kurofel {

// An error of the dataset layer: closed dataset, missing field, wrong state, bad value.
class EDatabaseError : public Exception {
public:
    using Exception::Exception;
};

// An error of the memory table engine (English texts).
class EMemTableError : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
};

// Ends an operation silently (an error event asked to abort); callers do not report it.
class EAbort : public Exception {
public:
    EAbort() : Exception("Operation aborted") {}
};

// printf-style formatting of a message (texts are CP932 bytes, "%s" takes them as they are).
std::string FormatMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

[[noreturn]] void DatabaseError(const std::string& message);
[[noreturn]] void MemTableError(const std::string& message);

} // namespace kurofel
