// A private runtime folder for one test: XDG_RUNTIME_DIR points at a fresh temporary folder
// while the object lives, so the test never meets the locks and sockets of a real instance.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

namespace kurofel::test {

class ScopedRuntimeDir {
public:
    ScopedRuntimeDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kurofel-run-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot create a temporary runtime folder");
        }
        path_ = pattern;
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) {
            previous_ = old;
        }
        setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
    }
    ~ScopedRuntimeDir() {
        if (previous_) {
            setenv("XDG_RUNTIME_DIR", previous_->c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScopedRuntimeDir(const ScopedRuntimeDir&) = delete;
    ScopedRuntimeDir& operator=(const ScopedRuntimeDir&) = delete;

    // The value of XDG_RUNTIME_DIR; the programs' own folder is its "kurofel".
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
    std::optional<std::string> previous_;
};

} // namespace kurofel::test
