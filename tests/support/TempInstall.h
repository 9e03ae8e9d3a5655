// A private folder of program files for one test: the program alone, linked (or copied) into a
// temporary folder, so that the plug-ins built beside it stay out of the test. The folder is
// removed afterwards.
#pragma once

#include <filesystem>

namespace kurofel::test {

class TempInstall {
public:
    // `program`: the built program to install.
    explicit TempInstall(const std::filesystem::path& program);
    ~TempInstall();
    TempInstall(const TempInstall&) = delete;
    TempInstall& operator=(const TempInstall&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // The installed program; it finds itself in Path().
    const std::filesystem::path& Program() const { return program_; }

private:
    std::filesystem::path path_;
    std::filesystem::path program_;
};

} // namespace kurofel::test
