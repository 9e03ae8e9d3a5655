// The import of the plug-ins' new-release file into the book table: each admitted record
// updates the book it matches (by ISBN, else by title) field by field or becomes a new book;
// the rows are renumbered and the table is written back.
#pragma once

#include <filesystem>

namespace kurofel {

class MainData;

struct ImportOutcome {
    // The file was read to its end (not cancelled, no error while merging).
    bool readToEnd = false;
    // The book table was written back to its data file.
    bool saved = false;
    int lines = 0;
    int added = 0;
    int addedOrChanged = 0;
};

// Imports `file` (normally the program folder's "KurofelMas.csv"). Runs the disk-space
// guard, waits while another operation is busy, holds the plug-in lock "KurofelPlugIn"
// while it reads. An error while merging is raised after the end step has run.
ImportOutcome ImportKurofelMas(MainData& data, const std::filesystem::path& file);

} // namespace kurofel
