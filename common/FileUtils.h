// Whole-file helpers: deleting a folder tree, the size of a file and a byte-wise
// comparison of two files.
#pragma once

#include <string>

namespace kurofel {

// Removes `folder` with everything in it and tells whether the folder itself could be
// removed. Symbolic links are never followed: a link inside the tree is removed as a
// link, and a link given as `folder` is left alone (false). A name that is empty or
// blank after trimming, or that names the root folder, is refused: true, nothing
// deleted. Failures on single entries are ignored.
bool DeleteDirTree(const std::string& folder);

// The size of a regular file in bytes; -1 when it is missing, not a regular file or
// cannot be opened, 0 when its size cannot be read.
double FileSizeOf(const std::string& fileName);

// True when both regular files exist and hold the same bytes; false when either is
// missing. A file that exists but cannot be opened or read raises EInOutError.
bool SameFileBytes(const std::string& fileName1, const std::string& fileName2);

} // namespace kurofel
