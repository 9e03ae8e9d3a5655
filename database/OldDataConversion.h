// The one-time conversion of the previous data format at start-up: the old book file with its
// flag table becomes the book table (in the conversion window), and the old favourites file is
// added to the favourites table. Each old file goes once its rows are safely in the new file.
#pragma once

#include <functional>
#include <string>

namespace kurofel {

class MainData;
class TDataSet;
class TVaskMemTable;

extern const char* const kConvertingMasterText;
extern const char* const kNumberingRowsText;
extern const char* const kConversionEndText;

// A count as the format "%5.0n" followed by the counter word for items formats it: thousands
// separated by "," (whatever the locale), no decimals, right-aligned in five characters, then
// that counter word.
std::string FormatCount(int count);

// Whether the flag table lists the book (key: its ISBN when that begins with "4", else its
// SyoName; exact match). The flag table must be open; its cursor moves.
bool IsFlaggedBook(TVaskMemTable& flagTable, const TDataSet& book);

// When the old book file exists: shows the conversion window and waits, letting window events
// run, until it is gone or cancelRequested is set. When the old favourites file exists: adds
// its rows to the favourites file, all or none, and deletes it once they are written; an
// error leaves both files as they were and passes on. Nothing when ActionExit is disabled.
void ConvertOldData(MainData& data);

// Converts the old book file: every old row becomes a book with FlagInfo, FlagDelete added
// when the old flag table lists it, RowID 1 to n. The rows go into a fresh table that replaces
// the book file only once it is complete; the old book file and the flag file are deleted
// then. After an error the book file stays as it was, the old files are set aside as
// "<name>.bad-yyyymmdd-hhnnss" (logged) and the error passes on. `showProgress` gets the text
// of the progress label (CP932).
void ConvertMaster(MainData& data, const std::function<void(const std::string&)>& showProgress);

} // namespace kurofel
