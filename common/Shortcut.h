// A desktop shortcut to a program: a freedesktop ".desktop" launcher file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kurofel {

// Writes `shortcutFile` (".desktop" appended unless its name already ends so, in any
// case) as a launcher of `target` with `arguments` in `workingFolder`. The launcher's
// name is the shortcut's file name without ".desktop"; `description` becomes its
// comment. `arguments` and `description` are CP932; `arguments` splits at blanks, and a
// double-quoted run stays one argument. `environment` ("NAME=value" entries, native) is set
// for `target` through env(1), since a launcher has no field of its own for it. The file is
// replaced whole or not at all; a failure to write it is ignored, as the caller has nothing
// to offer but a retry.
void CreateShortcut(const std::filesystem::path& target, std::string_view arguments,
                    const std::filesystem::path& workingFolder,
                    const std::filesystem::path& iconFile,
                    const std::filesystem::path& shortcutFile, std::string_view description,
                    const std::vector<std::string>& environment = {});

} // namespace kurofel
