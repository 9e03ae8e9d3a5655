/*
 * Implements the piecewise data-file writer, whole-file read and write, extension change and the
 * replacement of a data file, all over a FileOps (the system's when none is given).
 * TDataFileWriter opens in its constructor, appends with Write, and flushes then closes in Finish;
 * every failure raises EMemTableError. ReplaceDataFile first makes the kept copy, by hard link or
 * else through a flushed side file renamed into place, and only then moves the temporary file over
 * the data file, so a failure before that move leaves the data file as it was.
 */
#include "memtable/files/PersistentFile.h"

#include "common/SystemErrorText.h"
#include "memtable/dataset/DatabaseError.h"
#include "memtable/files/PersistentMessages.h"
#include "platform/FileReplace.h"

#include <cerrno>

namespace kurofel {

namespace {

// A null ops selects SystemFileOps(), so callers and tests can pass their own file operations or
// none.
FileOps& OpsOr(FileOps* ops) {
    return ops != nullptr ? *ops : SystemFileOps();
}

// The saving table names the file in front of it.
[[noreturn]] void StepFailed(const char* step, int error) {
    MemTableError(FormatMessage(msg::SSaveStepFailed, step, SystemErrorText(error).c_str()));
}

// The platform's text and, after it, the system's reason.
[[noreturn]] void FailedWith(const std::string& text, int error) {
    MemTableError(text + ": " + SystemErrorText(error));
}

} // namespace

TDataFileWriter::TDataFileWriter(const std::string& path, bool append, FileOps* ops)
    : fs_(OpsOr(ops)) {
    if (const int error = fs_.OpenWrite(path, append, fd_); error != 0) {
        fd_ = -1;
        FailedWith(FormatMessage(msg::SFCreateError, path.c_str()), error);
    }
}

// Finish clears fd_ before closing, so only a file left unfinished is closed here, without its
// flush, and the close result is not checked.
TDataFileWriter::~TDataFileWriter() {
    if (fd_ >= 0) {
        fs_.Close(fd_);
    }
}

void TDataFileWriter::Failed(int error) {
    // The close result is ignored: the write failure is the error reported.
    fs_.Close(fd_);
    fd_ = -1;
    FailedWith(msg::SWriteError, error);
}

void TDataFileWriter::Write(std::string_view bytes) {
    if (const int error = fs_.Write(fd_, bytes); error != 0) {
        Failed(error);
    }
}

void TDataFileWriter::Finish() {
    // The flush comes before the close so the bytes are on disk once Finish returns; fd_ is
    // cleared before Close so a raised close error leaves the destructor nothing to close again.
    if (const int error = fs_.Sync(fd_); error != 0) {
        Failed(error);
    }
    const int fd = fd_;
    fd_ = -1;
    // A failed close can mean lost data on some file systems; it is not taken for success.
    if (const int error = fs_.Close(fd); error != 0) {
        FailedWith(msg::SWriteError, error);
    }
}

void WriteWholeFile(const std::string& path, const std::string& bytes, bool append, FileOps* ops) {
    // If Write or Finish raises, the writer's destructor closes the descriptor unflushed.
    TDataFileWriter file(path, append, ops);
    file.Write(bytes);
    file.Finish();
}

std::string ReadWholeFile(const std::string& path, FileOps* ops) {
    std::string bytes;
    // Any nonzero result from ReadAll gives the same error, naming only the path.
    if (OpsOr(ops).ReadAll(path, bytes) != 0) {
        MemTableError(FormatMessage(msg::SFOpenError, path.c_str()));
    }
    return bytes;
}

std::string ChangeFileExt(const std::string& path, const std::string& ext) {
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind('.');
    // Example: "dir.v2/data" with ".bak" has its last dot before the name part, so it becomes
    // "dir.v2/data.bak"; "dir/data.csv" becomes "dir/data.bak"; a name starting with a dot, such
    // as ".cfg", is replaced whole.
    if (dot == std::string::npos || dot < nameStart) {
        return path + ext;
    }
    return path.substr(0, dot) + ext;
}

int ReplaceDataFile(const std::string& temp, const std::string& file, const std::string* backup,
                    FileOps* ops) {
    FileOps& fs = OpsOr(ops);
    // A save with no data file yet skips the kept copy and goes straight to the move.
    if (backup != nullptr && fs.Exists(file)) {
        // A missing old kept copy (ENOENT) is expected; the name must be free for the link.
        if (const int error = fs.Unlink(*backup); error != 0 && error != ENOENT) {
            StepFailed(msg::SStepRemoveKeptCopy, error);
        }
        // Any link failure, not only a missing link feature, takes the copy path.
        if (fs.Link(file, *backup) != 0) {
            // File systems without hard links get a flushed copy under a side name first, so
            // the kept copy is never half written.
            std::string bytes;
            if (const int error = fs.ReadAll(file, bytes); error != 0) {
                StepFailed(msg::SStepCopyToKeptCopy, error);
            }
            const std::string side = *backup + ".$$$";
            try {
                WriteWholeFile(side, bytes, false, &fs);
            } catch (const std::exception&) {
                fs.Unlink(side);
                // The exception carries no errno, so the copy step is reported with EIO.
                StepFailed(msg::SStepCopyToKeptCopy, EIO);
            }
            if (const int error = fs.Rename(side, *backup); error != 0) {
                fs.Unlink(side);
                StepFailed(msg::SStepRenameKeptCopy, error);
            }
        }
    }
    // Runs only after the kept copy is complete, so the old content survives under the kept name
    // before the data file changes.
    const ReplaceResult moved = MoveIntoPlace(temp, file, fs);
    if (!moved.Ok()) {
        StepFailed(msg::SStepRenameNewFile, moved.error);
    }
    // Nonzero here means the new file is in place but its folder was not flushed.
    return moved.folderError;
}

} // namespace kurofel
