// The import of the plug-ins' new-release file into the book table: each admitted record
// updates the book it matches (by ISBN, else by title) field by field or becomes a new book;
// the rows are renumbered and the table is written back.
#pragma once

#include <filesystem>
#include <string_view>

namespace kurofel {

class MainData;

// Words sought in source URLs. Records from the first store and from the book-data provider
// fill a known book's texts only where they are empty, unless the book itself came from one
// of them; the provider's full host name also never moves a date that another source gave.
inline constexpr std::string_view kTomorivaHostWord = "tomo-riva";
inline constexpr std::string_view kBookDataDomain = "bookdata.example";
inline constexpr std::string_view kBookDataHost = "www.bookdata.example";

// Wall seconds of the import's steps, for measuring where its time goes.
struct ImportTimes {
    double load = 0;
    double merge = 0;
    double renumber = 0;
    double save = 0;
};

struct ImportOutcome {
    // The file was read to its end (not cancelled, no error while merging).
    bool readToEnd = false;
    // The book table was written back to its data file.
    bool saved = false;
    int lines = 0;
    int added = 0;
    int addedOrChanged = 0;
    ImportTimes times;
};

// Who holds the plug-in lock "KurofelPlugIn" while the file is read: the import itself, or
// the update run, which keeps it until it has also renamed the file.
enum class PlugInLock { TakenByImport, HeldByCaller };

// Imports `file` (normally the program folder's "KurofelMas.csv"). Runs the disk-space
// guard, waits while another operation is busy, holds the plug-in lock while it reads (so
// that no plug-in appends meanwhile). An error while merging is raised after the end step
// has run.
ImportOutcome ImportKurofelMas(MainData& data, const std::filesystem::path& file,
                               PlugInLock lock = PlugInLock::TakenByImport);

} // namespace kurofel
