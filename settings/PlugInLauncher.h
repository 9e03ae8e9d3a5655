// The plug-in programs of the "plug-in" folders: which files the folders offer, which
// names read from Kurofel.ini may be trusted as such files, and how a plug-in is started
// (a program itself, a script through the interpreter its "#!...!#" header names, any
// other file through the opener). No shell is involved anywhere.
#pragma once

#include "common/RunProgram.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kurofel {

// The program folder's "plug-in" folder, which the program makes and moves program files
// dropped into the program folder to.
std::filesystem::path PlugInDir();

// The folders that offer plug-ins, in the order a name is looked for: PlugInDir(), then the
// "plug-in" folder of the program files when that is another folder (KUROFEL_HOME names a
// program folder of its own). A name found in both is the first folder's.
std::vector<std::filesystem::path> PlugInDirs();

// Whether `name` (CP932) can only name a file directly inside the plug-in folder: not
// empty, not "." or "..", no "/" and no control bytes. Names read from Kurofel.ini are
// data and pass this test before they become a path.
bool IsPlainPlugInName(std::string_view name);

// The path of plug-in `name` in the first of PlugInDirs() that holds it as a regular file, or
// in PlugInDir() when none does; empty when the name is not plain.
std::filesystem::path PlugInPath(std::string_view name);

// Whether plug-in `name` is a plain name of a regular file in a plug-in folder.
bool PlugInFileExists(std::string_view name);

// The names (CP932) of the regular files in the plug-in folders, each name once, sorted by
// name. Hidden files (a leading "."), backup files (a trailing "~") and names that CP932
// cannot hold are left out. Empty when no folder holds one.
std::vector<std::string> ListPlugInFiles();

// Starts plug-in `name` with the arguments `args` (CP932) in its plug-in folder and returns
// at once: the settings mode. False when it could not be started. A file that goes to the
// opener is opened without the arguments: the opener takes the document alone.
bool StartPlugIn(std::string_view name, const std::vector<std::string>& args);

// Starts plug-in `name` without arguments and returns when it has ended, letting window
// events run meanwhile: the update run. A program or script runs in the program folder, a
// file opened through the opener in the plug-in folder. Not started when it could not be
// started; the exit code of a file given to the opener is 0, since the opener's own status
// says nothing about the plug-in.
RunResult RunPlugInAndWait(std::string_view name);

} // namespace kurofel
