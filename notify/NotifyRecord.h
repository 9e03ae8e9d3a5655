// What the notification after an update has delivered of the books it has not marked as
// notified yet: per book, the channels (the mail among them) that succeeded. A retried book
// runs only the channels it still lacks, so that a failing mail does not add a calendar item a
// day, and the mail that was sent does not go again when a calendar failed.
//
// The record is a small text file beside the book file, replaced whole after each commit of
// the drivers. A channel counts in it only once its work has succeeded and is durable, so
// nothing is taken for delivered that a crash can still take away; a crash after a channel's
// work and before the record's update lets that channel run once more for the books of that
// commit, and no more. A book is forgotten once a run sees it notified in the book file.
#pragma once

#include "notify/BookInfo.h"
#include "notify/NotifyChannel.h"
#include "platform/FileOps.h"

#include <cstddef>
#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace kurofel {

// In the program folder. One line per book: its key, a blank, and the digits of the kinds of
// the channels that delivered it (NotifyKind), e.g. "3f...9a 034"; CR LF after each line.
inline constexpr const char* kNotifyRecordFileName = "KurofelNtf.txt";

// The key the record keeps a book under: made as the book's calendar UIDs are, from its ISBN
// (or its title) and its release date, so that a book whose date moves counts as a new one.
std::string NotifyRecordKey(const BookInfo& book);

class NotifyRecord {
public:
    explicit NotifyRecord(std::filesystem::path file, FileOps& ops = SystemFileOps());

    // Reads the file; a missing one is an empty record, and lines of another form are left
    // out (counted in DroppedLines). Raises ENotifyError when the file cannot be read; the
    // record is empty then.
    void Load();
    // The lines of the last Load that named no book in the record's form (blank lines aside),
    // and the warning line (CP932) that says how many, empty when there were none.
    std::size_t DroppedLines() const { return droppedLines_; }
    std::string DroppedLinesWarning() const;
    bool Delivered(const std::string& key, NotifyKind kind) const;
    void SetDelivered(const std::string& key, NotifyKind kind);
    void Forget(const std::string& key);
    // Forgets every book but those of `keys`.
    void KeepOnly(const std::set<std::string>& keys);
    // Writes the record when it changed since it was read or last written; an empty record
    // removes the file. Raises ENotifyError when it could not; the change is written with the
    // next one.
    void Save();

private:
    std::filesystem::path file_;
    FileOps& ops_;
    // The kinds of each book as bits (1 << kind).
    std::map<std::string, unsigned> books_;
    bool changed_ = false;
    std::size_t droppedLines_ = 0;
};

} // namespace kurofel
