#include "common/Shortcut.h"

#include "common/AsciiCase.h"
#include "common/CommandLine.h"
#include "common/FileUtils.h"
#include "platform/Fd.h"
#include "platform/cp932.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kurofel {
namespace {

constexpr std::string_view kExtension = ".desktop";

// One argument of an Exec line: quoted when it holds a reserved character, with ",
// `, $ and \ escaped inside the quotes.
std::string ExecArgument(std::string_view argument) {
    constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
    if (!argument.empty() && argument.find_first_of(kReserved) == std::string_view::npos) {
        return std::string(argument);
    }
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted + '"';
}

// A value as a desktop entry string: escapes for backslash and line breaks, "\s" for a
// leading blank the reader would otherwise drop; other control characters cannot be
// written and are left out.
std::string EntryValue(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == ' ' && i == 0) {
            out += "\\s";
        } else if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) {
            out += c;
        }
    }
    return out;
}

std::string ExecLine(const std::filesystem::path& target, std::string_view arguments) {
    std::string exec = ExecArgument(target.string());
    for (const std::string& argument : SplitArguments(cp932::ToUtf8(arguments))) {
        exec += ' ';
        exec += ExecArgument(argument);
    }
    // "%" starts a field code everywhere in the line, quoted or not.
    std::string escaped;
    for (char c : exec) {
        escaped += c;
        if (c == '%') {
            escaped += '%';
        }
    }
    return EntryValue(escaped);
}

std::string DesktopEntry(const std::filesystem::path& target, std::string_view arguments,
                         const std::filesystem::path& workingFolder,
                         const std::filesystem::path& iconFile, std::string_view name,
                         std::string_view description) {
    std::string entry = "[Desktop Entry]\nType=Application\n";
    entry += "Name=" + EntryValue(name) + "\n";
    if (!description.empty()) {
        entry += "Comment=" + EntryValue(cp932::ToUtf8(description)) + "\n";
    }
    entry += "Exec=" + ExecLine(target, arguments) + "\n";
    if (!workingFolder.empty()) {
        entry += "Path=" + EntryValue(workingFolder.string()) + "\n";
    }
    if (!iconFile.empty()) {
        entry += "Icon=" + EntryValue(iconFile.string()) + "\n";
    }
    return entry;
}

// Through a temporary file beside the shortcut and a rename, so that a desktop that
// watches the folder never sees half a file.
void ReplaceFile(const std::filesystem::path& file, std::string_view bytes) {
    std::string temporary = TempSiblingPattern(file);
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        return;
    }
    // Desktops launch only launchers that are executable.
    const bool written = ::fchmod(fd, 0755) == 0 && WriteAll(fd, bytes) == 0 && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temporary.c_str(), file.c_str()) != 0) {
        ::unlink(temporary.c_str());
    }
}

} // namespace

void CreateShortcut(const std::filesystem::path& target, std::string_view arguments,
                    const std::filesystem::path& workingFolder,
                    const std::filesystem::path& iconFile,
                    const std::filesystem::path& shortcutFile, std::string_view description) {
    std::filesystem::path file = shortcutFile;
    std::string name = file.filename().string();
    if (EndsWithNoCase(name, kExtension)) {
        name.resize(name.size() - kExtension.size());
    } else {
        file += kExtension;
    }
    if (name.empty()) {
        name = cp932::ToUtf8(description);
    }
    ReplaceFile(file, DesktopEntry(target, arguments, workingFolder, iconFile, name, description));
}

} // namespace kurofel
