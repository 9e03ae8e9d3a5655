// The per-user folder of the program's own settings outside the program folder: the
// registry stand-in and the password file live there.
#pragma once

#include <filesystem>

namespace kurofel {

// $XDG_CONFIG_HOME/Dorncrest/Kurofel (~/.config when XDG_CONFIG_HOME is not set); empty when
// no home folder can be found.
std::filesystem::path KurofelConfigDir();

} // namespace kurofel
