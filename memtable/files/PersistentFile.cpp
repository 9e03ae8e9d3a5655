#include "memtable/files/PersistentFile.h"

#include "common/SystemErrorText.h"
#include "memtable/dataset/DatabaseError.h"
#include "memtable/files/PersistentMessages.h"
#include "platform/FileReplace.h"

#include <cerrno>

namespace kurofel {

namespace {

FileOps& OpsOr(FileOps* ops) {
    return ops != nullptr ? *ops : SystemFileOps();
}

[[noreturn]] void StepFailed(const std::string& file, const char* step, int error) {
    MemTableError(
        FormatMessage(msg::SSaveStepFailed, file.c_str(), step, SystemErrorText(error).c_str()));
}

} // namespace

TDataFileWriter::TDataFileWriter(const std::string& path, bool append, FileOps* ops)
    : fs_(OpsOr(ops)) {
    if (fs_.OpenWrite(path, append, fd_) != 0) {
        fd_ = -1;
        MemTableError(FormatMessage(msg::SFCreateError, path.c_str()));
    }
}

TDataFileWriter::~TDataFileWriter() {
    if (fd_ >= 0) {
        fs_.Close(fd_);
    }
}

void TDataFileWriter::Failed() {
    fs_.Close(fd_);
    fd_ = -1;
    MemTableError(msg::SWriteError);
}

void TDataFileWriter::Write(std::string_view bytes) {
    if (fs_.Write(fd_, bytes) != 0) {
        Failed();
    }
}

void TDataFileWriter::Finish() {
    if (fs_.Sync(fd_) != 0) {
        Failed();
    }
    const int fd = fd_;
    fd_ = -1;
    // A failed close can mean lost data on some file systems; it is not taken for success.
    if (fs_.Close(fd) != 0) {
        MemTableError(msg::SWriteError);
    }
}

void WriteWholeFile(const std::string& path, const std::string& bytes, bool append, FileOps* ops) {
    TDataFileWriter file(path, append, ops);
    file.Write(bytes);
    file.Finish();
}

std::string ReadWholeFile(const std::string& path, FileOps* ops) {
    std::string bytes;
    if (OpsOr(ops).ReadAll(path, bytes) != 0) {
        MemTableError(FormatMessage(msg::SFOpenError, path.c_str()));
    }
    return bytes;
}

std::string ChangeFileExt(const std::string& path, const std::string& ext) {
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < nameStart) {
        return path + ext;
    }
    return path.substr(0, dot) + ext;
}

int ReplaceDataFile(const std::string& temp, const std::string& file, const std::string* backup,
                    FileOps* ops) {
    FileOps& fs = OpsOr(ops);
    if (backup != nullptr && fs.Exists(file)) {
        if (const int error = fs.Unlink(*backup); error != 0 && error != ENOENT) {
            StepFailed(file, msg::SStepRemoveKeptCopy, error);
        }
        if (fs.Link(file, *backup) != 0) {
            // File systems without hard links get a flushed copy under a side name first, so
            // the kept copy is never half written.
            std::string bytes;
            if (const int error = fs.ReadAll(file, bytes); error != 0) {
                StepFailed(file, msg::SStepCopyToKeptCopy, error);
            }
            const std::string side = *backup + ".$$$";
            try {
                WriteWholeFile(side, bytes, false, &fs);
            } catch (const std::exception&) {
                fs.Unlink(side);
                StepFailed(file, msg::SStepCopyToKeptCopy, EIO);
            }
            if (const int error = fs.Rename(side, *backup); error != 0) {
                fs.Unlink(side);
                StepFailed(file, msg::SStepRenameKeptCopy, error);
            }
        }
    }
    const ReplaceResult moved = MoveIntoPlace(temp, file, fs);
    if (!moved.Ok()) {
        StepFailed(file, msg::SStepRenameNewFile, moved.error);
    }
    return moved.folderError;
}

} // namespace kurofel
