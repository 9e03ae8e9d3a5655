// Starting other programs and opening documents and URLs with their associated
// program, with or without waiting for the process to end. Programs get an argv array,
// never a shell command line; the waits let window events run every 100 ms.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kurofel {

// A program file: a regular file with an execute bit or the ELF magic. Anything else
// is a document for the opener.
bool IsProgramFile(const std::filesystem::path& file);

// The variable that names, to a program RunAndWait starts, the descriptor where it may write
// one line on why it failed (CP932, as everything the programs exchange).
inline constexpr const char* kReasonFdVariable = "KUROFEL_REASON_FD";

// How a waited-for program ended.
struct RunResult {
    bool started = false; // false: it could not be started at all, and nothing was waited for
    int exitCode = -1;    // its exit code, or 128 + the signal that ended it
    int signal = 0;       // the signal that ended it, 0 when it exited
    // The first line it wrote to the descriptor kReasonFdVariable names, as ShownCp932Line
    // shows it in a few hundred bytes; empty when it wrote none.
    std::string reason;
};

// Starts argv[0] with the arguments argv in the caller's current folder and returns at
// once; false when it could not be started.
bool RunProgram(const std::vector<std::string>& argv);

// Starts argv[0] in the program folder (the caller's current folder when that cannot be
// found) and returns when it has ended. There is no
// time-out: the caller's Cancel button stays usable through the event hook. The program may
// say why it failed through the descriptor that kReasonFdVariable names.
RunResult RunAndWait(const std::vector<std::string>& argv);

// Turns a document path or URL into the command that opens it; the default gives
// {"xdg-open", target}. Tests and desktops without xdg-open install their own; an
// empty function puts the default back.
using ShellOpener = std::function<std::vector<std::string>(const std::string& target)>;
void SetShellOpener(ShellOpener opener);

// Runs a program file itself (a regular file with an execute bit or the ELF magic),
// anything else through the opener, in the file's folder, and returns when that
// process has ended. A URL goes to the opener in the caller's current folder.
RunResult ShellExecuteWait(const std::string& fileName);

// Opens a document or URL through the opener, in the document's folder, without waiting;
// false when the opener could not be started.
bool ShellOpen(const std::string& target);

} // namespace kurofel
