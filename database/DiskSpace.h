// The disk-space guard that every operation changing data or filling the list runs first:
// too little room for another copy of the book file cancels the operation and closes the
// window before a data file can be written half-way onto a full disk.
#pragma once

namespace kurofel {

class MainData;

// The message of a full disk, in the log, the status line and (not in an automatic run) a
// message box.
extern const char* const kDiskFullText;

// True when the free bytes of the book file's folder are at least 2.5 times the book
// file's size (a missing file always passes). Otherwise logs and shows the fact, sets
// cancelRequested and allowCloseWhileBusy, asks the window to close and returns false.
bool CheckDiskSpace(MainData& data);

} // namespace kurofel
