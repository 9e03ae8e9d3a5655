// The exception classes the shared routines raise; messages are CP932 text.
#pragma once

#include <stdexcept>
#include <string>

namespace kurofel {

// A general failure with a message for the user or the log.
class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A text that cannot be read as the number or date asked for.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A file that cannot be opened, read or written.
class EInOutError : public Exception {
public:
    using Exception::Exception;
};

} // namespace kurofel
