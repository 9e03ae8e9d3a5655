#include "common/Shortcut.h"

#include "common/AsciiCase.h"
#include "common/CommandLine.h"
#include "platform/FileReplace.h"
#include "platform/cp932.h"

#include <string>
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

std::string ExecLine(const std::filesystem::path& target, std::string_view arguments,
                     const std::vector<std::string>& environment) {
    std::string exec;
    if (!environment.empty()) {
        exec = "env";
        for (const std::string& variable : environment) {
            exec += ' ';
            exec += ExecArgument(variable);
        }
        exec += ' ';
    }
    exec += ExecArgument(target.string());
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
                         std::string_view description,
                         const std::vector<std::string>& environment) {
    std::string entry = "[Desktop Entry]\nType=Application\n";
    entry += "Name=" + EntryValue(name) + "\n";
    if (!description.empty()) {
        entry += "Comment=" + EntryValue(cp932::ToUtf8(description)) + "\n";
    }
    entry += "Exec=" + ExecLine(target, arguments, environment) + "\n";
    if (!workingFolder.empty()) {
        entry += "Path=" + EntryValue(workingFolder.string()) + "\n";
    }
    if (!iconFile.empty()) {
        entry += "Icon=" + EntryValue(iconFile.string()) + "\n";
    }
    return entry;
}

} // namespace

void CreateShortcut(const std::filesystem::path& target, std::string_view arguments,
                    const std::filesystem::path& workingFolder,
                    const std::filesystem::path& iconFile,
                    const std::filesystem::path& shortcutFile, std::string_view description,
                    const std::vector<std::string>& environment) {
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
    // Replaced whole, so that a desktop that watches the folder never sees half a file;
    // desktops launch only launchers that are executable.
    ReplaceFile(
        file,
        DesktopEntry(target, arguments, workingFolder, iconFile, name, description, environment),
        0755);
}

} // namespace kurofel
