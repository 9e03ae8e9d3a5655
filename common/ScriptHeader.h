// What a script plug-in says about itself in its first lines: the interpreter command
// of a "#!...!#" line, and product name, version and author from comment lines such as
// "# MyTool", "# ver 1.20", "# by Someone".
#pragma once

#include "common/VersionInfo.h"

#include <filesystem>
#include <string>

namespace kurofel {

// Which lines count as header comments: "#" lines (not "#!") in the main program; the
// first plug-in also takes "'" lines and lines that begin with "rem" in any case.
enum class ScriptComments { Hash, HashQuoteRem };

// Fills ProductName, FileVersion and LegalCopyright, each only while still empty, from
// the header lines among the first 10 lines; stops once all three are filled. A file
// that cannot be read changes nothing.
void ReadScriptVersionInfo(const std::filesystem::path& file, TVersionInfoRec& rec,
                           ScriptComments comments = ScriptComments::Hash);

// The trimmed text after "#!" in the first line, up to "!#" or the end of the line;
// empty when the first line has no "#!" or the file cannot be read.
std::string ReadScriptTitle(const std::filesystem::path& file);

} // namespace kurofel
