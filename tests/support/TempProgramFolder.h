// A private temporary program folder for one test: KUROFEL_HOME points at it
// while the object lives, and the folder is removed afterwards.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kurofel::test {

class TempProgramFolder {
public:
    TempProgramFolder();
    ~TempProgramFolder();
    TempProgramFolder(const TempProgramFolder&) = delete;
    TempProgramFolder& operator=(const TempProgramFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

    // Writes or reads a file inside the folder, byte for byte.
    void WriteFile(std::string_view name, std::string_view bytes) const;
    std::string ReadFile(std::string_view name) const;
    bool Exists(std::string_view name) const;
    // Lists a plug-in that runs and adds nothing, for an update that is to complete without
    // new records.
    void WriteIdlePlugIn() const;

private:
    std::filesystem::path path_;
    std::optional<std::string> previousHome_;
};

// Writes a plug-in that runs and adds nothing into the plug-in folder of `programFolder`.
void WriteIdlePlugIn(const std::filesystem::path& programFolder);

// Reads a whole file as bytes; throws when it cannot be opened.
std::string ReadFileBytes(const std::filesystem::path& file);

// The names of the entries of a folder, sorted.
std::vector<std::string> FolderEntries(const std::filesystem::path& folder);

} // namespace kurofel::test
