/*
 * Finds plug-in files by plain CP932 names in the program's plug-in folder and, when it is another
 * folder, in the program files' one; it lists them and starts them. CommandFor decides how a file
 * starts: a program file runs by itself, a script with a header title runs through the interpreter
 * named there, and any other regular file goes to the opener. StartPlugIn returns at once and
 * leaves the child to be collected when it ends, while RunPlugInAndWait waits for the result.
 * Names are converted between CP932 and the native encoding at each of these boundaries.
 */
#include "settings/PlugInLauncher.h"

#include "common/RunProgram.h"
#include "common/ScriptHeader.h"
#include "platform/ProgramDir.h"
#include "platform/Spawn.h"
#include "platform/cp932.h"

#include <algorithm>
#include <map>
#include <optional>
#include <system_error>

namespace kurofel {

namespace fs = std::filesystem;

namespace {

bool IsRegularFile(const fs::path& file) {
    std::error_code ec;
    return fs::is_regular_file(file, ec);
}

// How one plug-in file is started: `argv` for a program or a script's interpreter;
// empty when the file goes to the opener.
struct PlugInCommand {
    fs::path file;
    std::vector<std::string> argv;
};

// The header's command split on blanks. A relative interpreter path is taken in the
// script's plug-in folder, the folder the plug-ins have always been started from.
std::vector<std::string> InterpreterArgv(std::string_view title, const fs::path& folder) {
    std::vector<std::string> argv;
    std::size_t pos = 0;
    while (pos < title.size()) {
        if (static_cast<unsigned char>(title[pos]) <= ' ') {
            ++pos;
            continue;
        }
        std::size_t end = pos;
        while (end < title.size() && static_cast<unsigned char>(title[end]) > ' ') {
            ++end;
        }
        argv.push_back(cp932::ToUtf8(title.substr(pos, end - pos)));
        pos = end;
    }
    if (!argv.empty() && argv.front().find('/') != std::string::npos &&
        fs::path(argv.front()).is_relative()) {
        argv.front() = (folder / argv.front()).lexically_normal().string();
    }
    return argv;
}

std::optional<PlugInCommand> CommandFor(std::string_view name,
                                        const std::vector<std::string>& args) {
    PlugInCommand command{PlugInPath(name), {}};
    // PlugInPath returns a path even when no folder holds the file, so this regular-file test is
    // what turns away a missing name.
    if (command.file.empty() || !IsRegularFile(command.file)) {
        return std::nullopt;
    }
    if (IsProgramFile(command.file)) {
        command.argv.push_back(command.file.string());
    } else if (const std::string title = ReadScriptTitle(command.file); !title.empty()) {
        command.argv = InterpreterArgv(title, command.file.parent_path());
        command.argv.push_back(command.file.string());
    } else {
        // A file for the opener returns with an empty argv before the arguments are added.
        return command;
    }
    for (const auto& arg : args) {
        command.argv.push_back(cp932::ToUtf8(arg));
    }
    return command;
}

bool SameFolder(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    const bool same = fs::equivalent(a, b, ec);
    // When either folder cannot be examined, the two are compared as normalized path text instead.
    return ec ? a.lexically_normal() == b.lexically_normal() : same;
}

} // namespace

fs::path PlugInDir() {
    return ProgramDir() / "plug-in";
}

std::vector<fs::path> PlugInDirs() {
    std::vector<fs::path> dirs{PlugInDir()};
    const fs::path files = ProgramFilesDir();
    // The second folder is added only when it is not the first, so the same folder is never
    // searched or listed twice.
    if (!files.empty() && !SameFolder(files / "plug-in", dirs.front())) {
        dirs.push_back(files / "plug-in");
    }
    return dirs;
}

bool IsPlainPlugInName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    // "/" (0x2F) is never the second byte of a double-byte character, so a byte test
    // finds every separator.
    return std::none_of(name.begin(), name.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b == 0x7F || b == '/';
    });
}

fs::path PlugInPath(std::string_view name) {
    if (!IsPlainPlugInName(name)) {
        return {};
    }
    const std::string native = cp932::ToUtf8(name);
    for (const fs::path& dir : PlugInDirs()) {
        if (IsRegularFile(dir / native)) {
            return dir / native;
        }
    }
    // A name found nowhere still gets a path in the first folder; callers test that path for a
    // regular file.
    return PlugInDir() / native;
}

bool PlugInFileExists(std::string_view name) {
    const auto file = PlugInPath(name);
    return !file.empty() && IsRegularFile(file);
}

std::vector<std::string> ListPlugInFiles() {
    // Keyed by native name, the map keeps the first folder's entry when a name appears in both and
    // yields the names sorted by their native bytes.
    std::map<std::string, std::string> found; // native name -> CP932 name
    for (const fs::path& dir : PlugInDirs()) {
        std::error_code ec;
        fs::directory_iterator it(dir, ec);
        // An error opening or advancing a folder ends that folder's listing without raising, so a
        // missing folder adds nothing.
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            const std::string native = it->path().filename().string();
            if (native.starts_with('.') || native.ends_with('~') || !IsRegularFile(it->path())) {
                continue;
            }
            // Kurofel.ini holds CP932: a name that does not come back the same could never
            // be found again.
            std::string name = cp932::FromUtf8(native);
            if (cp932::ToUtf8(name) != native || !IsPlainPlugInName(name)) {
                continue;
            }
            found.emplace(native, std::move(name));
        }
    }
    std::vector<std::string> names;
    names.reserve(found.size());
    for (auto& entry : found) {
        names.push_back(std::move(entry.second));
    }
    return names;
}

bool StartPlugIn(std::string_view name, const std::vector<std::string>& args) {
    const auto command = CommandFor(name, args);
    if (!command) {
        return false;
    }
    if (command->argv.empty()) {
        return ShellOpen(command->file.string());
    }
    const pid_t pid = SpawnProcess(command->argv, command->file.parent_path());
    CollectWhenEnded(pid);
    // Success is judged only by a positive process id.
    return pid > 0;
}

RunResult RunPlugInAndWait(std::string_view name) {
    const auto command = CommandFor(name, {});
    if (!command) {
        return {};
    }
    if (command->argv.empty()) {
        // Only whether the opener started is passed on; the exit code and the rest stay zero or
        // empty.
        return {ShellExecuteWait(command->file.string()).started, 0, 0, {}};
    }
    return RunAndWait(command->argv);
}

} // namespace kurofel
