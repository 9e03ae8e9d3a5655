// Recording stand-ins for systemctl and crontab, written as small shell scripts into a
// test's temporary folder, and the environment that points the task backends at them and
// at a unit folder inside that temporary folder.
#pragma once

#include "common/DateTime.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempProgramFolder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kurofel::test {

// A local date and time to the minute.
inline TDateTime At(int year, int month, int day, int hour, int minute) {
    return TDateTime(EncodeDate(year, month, day).Value + EncodeTime(hour, minute, 0, 0).Value);
}

// Writes `text` byte for byte, making the folder first.
inline void WriteBytes(const std::filesystem::path& file, const std::string& text,
                       mode_t mode = 0644) {
    std::filesystem::create_directories(file.parent_path());
    FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr) {
        throw std::runtime_error("cannot write " + file.string());
    }
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
    ::chmod(file.c_str(), mode);
}

inline void WriteProgram(const std::filesystem::path& file, const std::string& text) {
    WriteBytes(file, text, 0755);
}

// The lines of a file, without their line breaks; none when it is missing.
inline std::vector<std::string> FileLines(const std::filesystem::path& file) {
    std::vector<std::string> lines;
    if (!std::filesystem::exists(file)) {
        return lines;
    }
    std::string text = ReadFileBytes(file);
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// True when `path` lies inside `folder`.
inline bool IsInside(const std::filesystem::path& path, const std::filesystem::path& folder) {
    const auto relative = path.lexically_normal().lexically_relative(folder.lexically_normal());
    return !relative.empty() && *relative.begin() != "..";
}

class FakeTaskTools {
public:
    // The fakes record into and keep their state in `folder`.
    explicit FakeTaskTools(const std::filesystem::path& folder)
        : folder_(folder), systemctlEnv_("KUROFEL_SYSTEMCTL", (folder / "bin/systemctl").c_str()),
          crontabEnv_("KUROFEL_CRONTAB", (folder / "bin/crontab").c_str()),
          unitDirEnv_("KUROFEL_SYSTEMD_UNIT_DIR", (folder / "units").c_str()),
          configEnv_("XDG_CONFIG_HOME", (folder / "config").c_str()) {
        const std::string dir = "dir='" + folder.string() + "'\n";
        WriteProgram(
            folder / "bin/systemctl",
            "#!/bin/sh\n" + dir +
                "printf '%s\\n' \"$*\" >> \"$dir/systemctl.log\"\n"
                "if [ -f \"$dir/systemctl.fail\" ] && "
                "[ \"$(cat \"$dir/systemctl.fail\")\" = \"$2\" ]; then\n"
                "  echo 'Failed to connect to bus: No such file or directory' >&2; exit 1\n"
                "fi\n"
                "case \"$2\" in\n"
                "enable) : > \"$dir/timer.enabled\" ;;\n"
                "disable) rm -f \"$dir/timer.enabled\" ;;\n"
                "is-enabled) [ -f \"$dir/timer.enabled\" ] || exit 1 ;;\n"
                "esac\n");
        WriteProgram(folder / "bin/crontab",
                     "#!/bin/sh\n" + dir +
                         "printf '%s\\n' \"$*\" >> \"$dir/crontab.log\"\n"
                         "case \"$1\" in\n"
                         "-l) [ -f \"$dir/crontab\" ] || { echo 'no crontab' >&2; exit 1; }\n"
                         "    cat \"$dir/crontab\" ;;\n"
                         "-) [ ! -f \"$dir/crontab.fail\" ] || exit 1\n"
                         "   cat > \"$dir/crontab\" ;;\n"
                         "*) exit 2 ;;\n"
                         "esac\n");
    }

    std::filesystem::path UnitDir() const { return folder_ / "units"; }
    std::filesystem::path SystemctlPath() const { return folder_ / "bin/systemctl"; }
    std::filesystem::path CrontabPath() const { return folder_ / "bin/crontab"; }

    // Each call's arguments, joined by blanks.
    std::vector<std::string> SystemctlCalls() const { return FileLines(folder_ / "systemctl.log"); }
    std::vector<std::string> CrontabCalls() const { return FileLines(folder_ / "crontab.log"); }

    // The next calls of `systemctl --user <verb>` exit with 1, saying why on stderr.
    void FailSystemctl(const std::string& verb) const {
        WriteBytes(folder_ / "systemctl.fail", verb + "\n");
    }
    // `crontab -` exits with 1 and installs nothing.
    void FailCrontabInstall() const { WriteBytes(folder_ / "crontab.fail", ""); }

    bool HasCrontab() const { return std::filesystem::exists(folder_ / "crontab"); }
    std::string Crontab() const { return ReadFileBytes(folder_ / "crontab"); }
    void SetCrontab(const std::string& text) const { WriteBytes(folder_ / "crontab", text); }

private:
    std::filesystem::path folder_;
    ScopedEnv systemctlEnv_;
    ScopedEnv crontabEnv_;
    ScopedEnv unitDirEnv_;
    ScopedEnv configEnv_;
};

// The program on PATH, or nothing.
inline std::optional<std::filesystem::path> FindOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= folders.size()) {
        const std::size_t end = folders.find(':', start);
        const std::string folder = folders.substr(start, end - start);
        const std::filesystem::path candidate = std::filesystem::path(folder) / program;
        if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return std::nullopt;
}

} // namespace kurofel::test
