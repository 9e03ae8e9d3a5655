// File operations for tests: the system's own, except that one chosen step of a file
// replacement fails.
#pragma once

#include "platform/FileReplace.h"

#include <string>
#include <string_view>

namespace kurofel::test {

// The chosen step fails with the chosen error, and a folder flush with `folderError` unless it
// is 0; a failing write first writes half its bytes, as a disk that fills up does.
class FailingFileOps : public FileOps {
public:
    FailingFileOps(ReplaceStep step, int error, int folderError = 0)
        : step_(step), error_(error), folderError_(folderError) {}

    int CreateTemp(std::string& path, int& fd) override {
        return step_ == ReplaceStep::Create ? error_ : FileOps::CreateTemp(path, fd);
    }
    int SetMode(int fd, unsigned mode) override {
        return step_ == ReplaceStep::Mode ? error_ : FileOps::SetMode(fd, mode);
    }
    int Write(int fd, std::string_view bytes) override {
        if (step_ == ReplaceStep::Write) {
            FileOps::Write(fd, bytes.substr(0, bytes.size() / 2));
            return error_;
        }
        return FileOps::Write(fd, bytes);
    }
    int Sync(int fd) override { return step_ == ReplaceStep::Sync ? error_ : FileOps::Sync(fd); }
    int Close(int fd) override {
        const int closed = FileOps::Close(fd);
        return step_ == ReplaceStep::Close ? error_ : closed;
    }
    int Rename(const std::string& from, const std::string& to) override {
        return step_ == ReplaceStep::Rename ? error_ : FileOps::Rename(from, to);
    }
    int SyncFolder(const std::string& folder) override {
        return folderError_ != 0 ? folderError_ : FileOps::SyncFolder(folder);
    }

private:
    ReplaceStep step_;
    int error_;
    int folderError_;
};

} // namespace kurofel::test
