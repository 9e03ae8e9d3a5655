// Many new files made durable together. A flush per file costs a commit of the file system's
// journal, milliseconds each, which for thousands of small item files outweighs all their other
// work. Writers that make one file per item therefore write through DeferredSyncOps, which
// leaves out the flush of each file and of its folder and remembers the folder instead; Commit
// then flushes every file system those folders lie on at once. Until Commit has returned 0,
// nothing written that way may be taken for durable.
#pragma once

#include "platform/FileOps.h"

#include <set>
#include <string>

namespace kurofel {

class DeferredSync {
public:
    // `ops` flushes the file systems at the commit.
    explicit DeferredSync(FileOps& ops = SystemFileOps()) : ops_(ops) {}

    // A folder whose new or replaced files, and their names, are to be made durable.
    void Add(const std::string& folder) { folders_.insert(folder); }
    bool Empty() const { return folders_.empty(); }
    // Flushes the file system of each folder (FileOps::SyncFileSystems). 0, or the errno
    // value of the first failure; the folders are forgotten either way.
    int Commit();

private:
    FileOps& ops_;
    std::set<std::string> folders_;
};

// `inner`'s operations, but a file's flush only starts its writing (so that Commit has less
// to wait for), and a folder's flush is left to `sync`.
class DeferredSyncOps : public FileOps {
public:
    DeferredSyncOps(FileOps& inner, DeferredSync& sync) : inner_(inner), sync_(sync) {}

    int OpenWrite(const std::string& path, bool append, int& fd) override;
    int CreateNew(const std::string& path, unsigned mode, int& fd) override;
    int CreateTemp(std::string& path, int& fd) override;
    int SetMode(int fd, unsigned mode) override;
    int Write(int fd, std::string_view bytes) override;
    int Sync(int fd) override;
    int Close(int fd) override;
    int Unlink(const std::string& path) override;
    int Link(const std::string& from, const std::string& to) override;
    int Rename(const std::string& from, const std::string& to) override;
    int SyncFolder(const std::string& folder) override;
    int SyncFileSystems(const std::vector<std::string>& folders) override;
    int ReadAll(const std::string& path, std::string& bytes) override;
    int OpenRead(const std::string& path, int& fd, std::uint64_t& size) override;
    int Read(int fd, char* buffer, std::size_t count, std::size_t& got) override;
    bool Exists(const std::string& path) override;
    int Stamp(const std::string& path, FileStamp& stamp) override;

private:
    FileOps& inner_;
    DeferredSync& sync_;
};

} // namespace kurofel
