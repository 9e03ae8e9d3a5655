// The program folder: where the data, Kurofel.ini and the log live.
#pragma once

#include <filesystem>

namespace kurofel {

// KUROFEL_HOME when it is set and not empty (made absolute against the current folder),
// else the folder of the running executable; empty when neither can be found.
std::filesystem::path ProgramDir();

} // namespace kurofel
