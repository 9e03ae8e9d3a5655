// Sets or removes one environment variable for the life of the object and puts
// the old value back afterwards.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <optional>
#include <string>

namespace kurofel::test {

class ScopedEnv {
public:
    // nullopt (or a null pointer) removes the variable.
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            previous_ = old;
        }
        Set(value);
    }
    ScopedEnv(const char* name, const char* value)
        : ScopedEnv(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt) {}
    ScopedEnv(const char* name, std::nullptr_t) : ScopedEnv(name, std::optional<std::string>()) {}
    ~ScopedEnv() { Set(previous_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void Set(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name_, value->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

    const char* name_;
    std::optional<std::string> previous_;
};

} // namespace kurofel::test
