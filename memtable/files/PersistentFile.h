// Whole-file writes and reads of the data-file layouts, and the replacement of a table's data
// file by a new one so that at every instant the file is either the complete old or the
// complete new content.
#pragma once

#include <string>
#include <string_view>

namespace kurofel {

class FileOps;

// A data file written piece by piece, so that a large table need not be held whole in memory:
// created (or opened at its end) on construction, each piece written as it comes, and flushed
// to disk and closed by Finish. Failures raise EMemTableError as WriteWholeFile describes; a
// file left unfinished is closed without its flush.
class TDataFileWriter {
public:
    TDataFileWriter(const std::string& path, bool append, FileOps* ops = nullptr);
    ~TDataFileWriter();
    TDataFileWriter(const TDataFileWriter&) = delete;
    TDataFileWriter& operator=(const TDataFileWriter&) = delete;

    void Write(std::string_view bytes);
    void Finish();

private:
    // Closes the file after a failed step and raises SWriteError with the system's reason.
    [[noreturn]] void Failed(int error);

    FileOps& fs_;
    int fd_ = -1;
};

// Creates (or appends to) the file, writes the bytes, flushes them to disk and closes it; any
// failure raises EMemTableError (SFCreateError when it cannot be created, SWriteError for a
// failed write, flush or close, each followed by ": " and the system's reason).
void WriteWholeFile(const std::string& path, const std::string& bytes, bool append,
                    FileOps* ops = nullptr);
// SFOpenError when the file cannot be read.
std::string ReadWholeFile(const std::string& path, FileOps* ops = nullptr);

// F with its extension (from the last point of the name part) replaced; a name without one
// gets the extension appended.
std::string ChangeFileExt(const std::string& path, const std::string& ext);

// Moves a completely written temporary file over the data file: with a kept copy wanted and
// the data file present, the old copy is removed and the data file linked to its name (copied,
// flushed and renamed where links fail); then the temporary file is renamed over the data file
// and the folder flushed. A failed step up to the rename raises EMemTableError naming the step;
// the temporary file is then still there, and a partly written copy of the kept file is not.
// Once the rename is done the new file is in place: a failed folder flush is returned as its
// errno value (0 when flushed) for the caller to report, not raised.
[[nodiscard]] int ReplaceDataFile(const std::string& temp, const std::string& file,
                                  const std::string* backup, FileOps* ops = nullptr);

} // namespace kurofel
