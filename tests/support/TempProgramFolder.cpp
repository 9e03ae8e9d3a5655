/*
 * Gives a test its own program folder. The constructor creates a uniquely named folder under the
 * system temporary directory and points KUROFEL_HOME at it. The destructor restores the caller's
 * value, or unsets it, and deletes the folder with its contents. Helpers write and read files
 * relative to the folder, put a do-nothing shell plug-in into it, and list a folder's entry names
 * in sorted order.
 */
#include "tests/support/TempProgramFolder.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace kurofel::test {

TempProgramFolder::TempProgramFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kurofel-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so `pattern` then names the folder it created.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary program folder");
    }
    path_ = pattern;
    // previousHome_ stays empty when the variable was unset, which the destructor tells apart from
    // a value that is an empty string.
    if (const char* old = std::getenv("KUROFEL_HOME")) {
        previousHome_ = old;
    }
    setenv("KUROFEL_HOME", path_.c_str(), 1);
}

TempProgramFolder::~TempProgramFolder() {
    if (previousHome_) {
        setenv("KUROFEL_HOME", previousHome_->c_str(), 1);
    } else {
        unsetenv("KUROFEL_HOME");
    }
    // Errors go into `ec` and are ignored: a destructor must not throw, and a folder that is
    // already gone needs no removal.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void TempProgramFolder::WriteFile(std::string_view name, std::string_view bytes) const {
    const auto file = path_ / name;
    // Creates any subfolders that `name` contains, e.g. "a/b.txt" creates "a".
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

void TempProgramFolder::WriteIdlePlugIn() const {
    test::WriteIdlePlugIn(path_);
}

void WriteIdlePlugIn(const std::filesystem::path& programFolder) {
    const auto plugIn = programFolder / "plug-in" / "idle";
    std::filesystem::create_directories(plugIn.parent_path());
    std::ofstream out(plugIn, std::ios::binary | std::ios::trunc);
    out << "#!/bin/sh\nexit 0\n";
    // The stream is closed before the check, so a failed flush on close also shows in its state.
    out.close();
    if (!out) {
        throw std::runtime_error("cannot write " + plugIn.string());
    }
    // owner_all gives the owner read, write and execute and clears every other bit, so the script
    // can be run.
    std::filesystem::permissions(plugIn, std::filesystem::perms::owner_all);
}

std::string TempProgramFolder::ReadFile(std::string_view name) const {
    return ReadFileBytes(path_ / name);
}

bool TempProgramFolder::Exists(std::string_view name) const {
    return std::filesystem::exists(path_ / name);
}

std::string ReadFileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + file.string());
    }
    // Reads to the end of the file with no newline conversion.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> FolderEntries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator yields entries in no set order and never yields "." or "..". Sorting lets
    // a test compare against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace kurofel::test
