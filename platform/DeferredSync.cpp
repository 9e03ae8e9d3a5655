/*
 * Commit flushes, in one pass, the file systems of the folders a DeferredSync has collected.
 * DeferredSyncOps passes every operation straight to the inner FileOps except two. Its Sync only
 * starts the file's writeback and returns 0, and its SyncFolder records the folder in the
 * DeferredSync instead of flushing it. A writer's files are therefore durable only after that
 * DeferredSync's Commit returns 0.
 */
#include "platform/DeferredSync.h"

#include <fcntl.h>

namespace kurofel {

int DeferredSync::Commit() {
    // The folders are copied and the set cleared before the flush, so they are forgotten even when
    // it fails; the set hands each folder over once, and with none nothing is flushed.
    const std::vector<std::string> folders(folders_.begin(), folders_.end());
    folders_.clear();
    return folders.empty() ? 0 : ops_.SyncFileSystems(folders);
}

int DeferredSyncOps::OpenWrite(const std::string& path, bool append, int& fd) {
    return inner_.OpenWrite(path, append, fd);
}

int DeferredSyncOps::CreateNew(const std::string& path, unsigned mode, int& fd) {
    return inner_.CreateNew(path, mode, fd);
}

int DeferredSyncOps::CreateTemp(std::string& path, int& fd) {
    return inner_.CreateTemp(path, fd);
}

int DeferredSyncOps::SetMode(int fd, unsigned mode) {
    return inner_.SetMode(fd, mode);
}

int DeferredSyncOps::Write(int fd, std::string_view bytes) {
    return inner_.Write(fd, bytes);
}

int DeferredSyncOps::Sync(int fd) {
    // Only a hint: Commit is what makes the file durable.
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    // The result of sync_file_range is ignored, so a writer never fails at this step.
    return 0;
}

int DeferredSyncOps::Close(int fd) {
    return inner_.Close(fd);
}

int DeferredSyncOps::Unlink(const std::string& path) {
    return inner_.Unlink(path);
}

int DeferredSyncOps::Link(const std::string& from, const std::string& to) {
    return inner_.Link(from, to);
}

int DeferredSyncOps::Rename(const std::string& from, const std::string& to) {
    return inner_.Rename(from, to);
}

int DeferredSyncOps::SyncFolder(const std::string& folder) {
    // An empty folder is recorded as ".", the directory FileOps::SyncFolder would open, so both
    // spellings share one entry.
    sync_.Add(folder.empty() ? "." : folder);
    return 0;
}

int DeferredSyncOps::SyncFileSystems(const std::vector<std::string>& folders) {
    return inner_.SyncFileSystems(folders);
}

int DeferredSyncOps::ReadAll(const std::string& path, std::string& bytes) {
    return inner_.ReadAll(path, bytes);
}

int DeferredSyncOps::OpenRead(const std::string& path, int& fd, std::uint64_t& size) {
    return inner_.OpenRead(path, fd, size);
}

int DeferredSyncOps::Read(int fd, char* buffer, std::size_t count, std::size_t& got) {
    return inner_.Read(fd, buffer, count, got);
}

bool DeferredSyncOps::Exists(const std::string& path) {
    return inner_.Exists(path);
}

int DeferredSyncOps::Stamp(const std::string& path, FileStamp& stamp) {
    return inner_.Stamp(path, stamp);
}

} // namespace kurofel
