// The per-user folder of the program's own settings outside the program folder: the
// registry stand-in and the password file live there.
#pragma once

#include <filesystem>

namespace kurofel {

// $XDG_CONFIG_HOME/Dorncrest/Kurofel (~/.config when XDG_CONFIG_HOME is not set); empty when
// no home folder can be found.
std::filesystem::path KurofelConfigDir();

// Makes `folder` and each missing folder above it with mode 0700, and narrows `folder` to
// 0700 when it was there with a wider mode. Raises EInOutError when a level cannot be made
// or is not a folder, or `folder` cannot be narrowed (a link in its place, another owner).
void MakePrivateFolder(const std::filesystem::path& folder);

} // namespace kurofel
