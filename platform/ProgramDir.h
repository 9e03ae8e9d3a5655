// The program's two folders. The program folder holds what the user owns: the data, Kurofel.ini,
// the log, the backups and the calendar files. The folder of the program files holds what comes
// with the program: the plug-in programs in plug-in/ and the help pages in help/. They are the
// same folder unless KUROFEL_HOME names another program folder.
#pragma once

#include <filesystem>

namespace kurofel {

// KUROFEL_HOME when it is set and not empty (made absolute against the current folder),
// else the folder of the running executable; empty when neither can be found.
std::filesystem::path ProgramDir();

// Makes a relative KUROFEL_HOME absolute against the current folder, in this process's
// environment: the programs it starts run in other folders and read the variable again. Call
// at start, before any thread is started.
void SettleProgramDir();

// The folder of the program files: the running executable's folder, or for a plug-in, which
// runs from the main program's plug-in/ folder, that folder's parent. Empty when the
// executable cannot be found.
std::filesystem::path ProgramFilesDir();

// ProgramFilesDir() for an executable in `executableFolder`.
std::filesystem::path ProgramFilesDirOf(const std::filesystem::path& executableFolder);

} // namespace kurofel
