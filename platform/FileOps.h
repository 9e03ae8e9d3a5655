// The file operations that the saves and loads of files go through. Tests replace them to make
// any single step fail; the default set calls the operating system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kurofel {

// What tells one version of a file from another without reading it: a replacement by rename
// changes the inode, a rewrite in place the size or the modification time.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t mtimeSeconds = 0;
    std::int64_t mtimeNanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
};

class FileOps {
public:
    virtual ~FileOps() = default;
    // Each returns 0 on success, else an errno value. Handles are file descriptors.
    // Creates (or truncates, or with append opens at the end) a file for writing; a symbolic
    // link in the last component is refused.
    virtual int OpenWrite(const std::string& path, bool append, int& fd);
    // Creates a file that must not exist yet (EEXIST when it does, whatever it is) with
    // permission bits `mode` (less the umask) and opens it for writing.
    virtual int CreateNew(const std::string& path, unsigned mode, int& fd);
    // Creates a new file from a mkstemp pattern (which becomes the file's name) with mode 0600
    // and opens it for writing.
    virtual int CreateTemp(std::string& path, int& fd);
    // Sets the permission bits of an open file.
    virtual int SetMode(int fd, unsigned mode);
    virtual int Write(int fd, std::string_view bytes);
    virtual int Sync(int fd);
    virtual int Close(int fd);
    virtual int Unlink(const std::string& path);
    virtual int Link(const std::string& from, const std::string& to);
    virtual int Rename(const std::string& from, const std::string& to);
    // Makes the folder's entries (renames, links) durable.
    virtual int SyncFolder(const std::string& folder);
    // Makes everything written on the file systems that hold these folders durable (file
    // data, file and folder entries: syncfs), each file system once.
    virtual int SyncFileSystems(const std::vector<std::string>& folders);
    // Reads a whole file; ENOENT when missing.
    virtual int ReadAll(const std::string& path, std::string& bytes);
    // Opens a file for reading and tells its size; ENOENT when missing.
    virtual int OpenRead(const std::string& path, int& fd, std::uint64_t& size);
    // Reads up to `count` bytes at the file's position; `got` is 0 at its end.
    virtual int Read(int fd, char* buffer, std::size_t count, std::size_t& got);
    virtual bool Exists(const std::string& path);
    // The stamp of the file the path names (a symbolic link itself, not its target).
    virtual int Stamp(const std::string& path, FileStamp& stamp);
};

// The operating system's operations.
FileOps& SystemFileOps();

} // namespace kurofel
