// The pruning after each update: books released long enough ago leave the book table, and
// rows of the previous format's flag table whose book is gone leave that table.
#pragma once

namespace kurofel {

class MainData;
class TVaskMemTable;

extern const char* const kDeletingBooksText;
extern const char* const kBooksDeletedText;

// Makes the table hold what its file holds: kept as it is when it is open and neither it nor
// its file changed since its last load or save, else closed (written when changed) and
// loaded again. False when the file does not load (the table is then closed).
bool LoadAsFileHolds(TVaskMemTable& table);

// Deletes every book whose release date (its maintdate when it has none) lies DataDeleteDays
// days ago or earlier (100 when that setting is no number), then writes and closes the book
// table; when nothing was deleted it stays open, loaded as its file holds it.
// Nothing when the disk is full or cancelRequested is set; a cancel stops at the next row
// and the rows found until then are deleted. An error is raised after the end step.
void DeleteOldBooks(MainData& data);

// Deletes the flag rows whose key (an ISBN when it begins with "4", else a title) names no
// book any more, then writes and closes the flag table; the book table, which this does not
// change, stays open as DeleteOldBooks leaves it. Same guard, cancel and error rules.
void PurgeFlags(MainData& data);

} // namespace kurofel
