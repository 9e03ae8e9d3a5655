#include "platform/FileReplace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <set>
#include <string_view>
#include <vector>

namespace kurofel {
namespace {

// The file system stamps files from the coarse clock, so a file written after this reading
// never carries an earlier time.
struct timespec CoarseNow() {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return now;
}

// Read while the program is loaded, before any of its code writes a file.
const struct timespec kProcessStart = CoarseNow();

bool Earlier(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// The six characters mkstemp puts in place of "XXXXXX".
constexpr std::size_t kTempSuffixSize = 6;

bool IsTempSuffix(std::string_view text) {
    if (text.size() != kTempSuffixSize) {
        return false;
    }
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) {
            return false;
        }
    }
    return true;
}

// Whether `name` is one that TempSiblingPattern makes: ".<name>.kurofel-tmp.XXXXXX" with a
// name of at least one byte.
bool IsMarkedTempName(std::string_view name) {
    const std::size_t tail = kTempMark.size() + kTempSuffixSize;
    return name.size() > tail + 1 && name.front() == '.' &&
           name.substr(name.size() - tail, kTempMark.size()) == kTempMark &&
           IsTempSuffix(name.substr(name.size() - kTempSuffixSize));
}

std::filesystem::path FolderOfFile(const std::filesystem::path& file) {
    return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

// The sweep runs once per folder: later leftovers are this process's own, and it removes those
// itself. The same folder written as "a/b/", "a//b" or "a/./b" is swept once.
void RemoveStaleTempFilesOnce(const std::filesystem::path& file, FileOps& ops) {
    static std::mutex mutex;
    static std::set<std::string, std::less<>> swept;
    const std::filesystem::path folder = FolderOfFile(file);
    std::string key = folder.lexically_normal().string();
    while (key.size() > 1 && key.back() == '/') {
        key.pop_back();
    }
    {
        const std::lock_guard lock(mutex);
        if (!swept.insert(key).second) {
            return;
        }
    }
    RemoveStaleTempFiles(folder, kProcessStart, ops);
}

ReplaceResult Failed(ReplaceStep step, int error) {
    ReplaceResult result;
    result.failed = step;
    result.error = error;
    return result;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Writes, flushes and closes an open file. The first failure is the one reported; a failed
// close can mean lost data on some file systems, so it is not taken for success either.
ReplaceResult FinishFile(FileOps& ops, int fd, std::string_view bytes) {
    ReplaceResult result;
    if (const int error = ops.Write(fd, bytes); error != 0) {
        result = Failed(ReplaceStep::Write, error);
    } else if (const int synced = ops.Sync(fd); synced != 0) {
        result = Failed(ReplaceStep::Sync, synced);
    }
    if (const int error = ops.Close(fd); error != 0 && result.Ok()) {
        result = Failed(ReplaceStep::Close, error);
    }
    return result;
}

} // namespace

std::string TempSiblingPattern(const std::filesystem::path& file) {
    // A file name holds at most 255 bytes; the mark must fit beside a long one.
    constexpr std::size_t kMaxNameBytes = 255;
    constexpr std::size_t kMaxKeptBytes = kMaxNameBytes - 1 - kTempMark.size() - kTempSuffixSize;
    std::string kept = file.filename().string();
    if (kept.size() > kMaxKeptBytes) {
        std::size_t cut = kMaxKeptBytes;
        // Not inside a UTF-8 sequence: the name stays readable in a listing.
        while (cut > 1 && (static_cast<unsigned char>(kept[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        kept.resize(cut);
    }
    std::string name = ".";
    name += kept;
    name += kTempMark;
    name += "XXXXXX";
    return (FolderOfFile(file) / name).string();
}

int CreateTempSibling(const std::filesystem::path& file, std::string& temp, int& fd, FileOps& ops) {
    RemoveStaleTempFilesOnce(file, ops);
    temp = TempSiblingPattern(file);
    return ops.CreateTemp(temp, fd);
}

struct timespec ProcessStartTime() {
    return kProcessStart;
}

void RemoveStaleTempFiles(const std::filesystem::path& folder, const struct timespec& before,
                          FileOps& ops) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    const uid_t self = ::geteuid();
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        struct stat info {};
        if (IsMarkedTempName(name) &&
            ::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode) && info.st_uid == self && Earlier(info.st_mtim, before)) {
            stale.emplace_back(name);
        }
    }
    ::closedir(dir);
    for (const std::string& name : stale) {
        ops.Unlink((folder / name).string());
    }
}

ReplaceResult MoveIntoPlace(const std::string& temp, const std::string& file, FileOps& ops) {
    if (const int error = ops.Rename(temp, file); error != 0) {
        return Failed(ReplaceStep::Rename, error);
    }
    ReplaceResult result;
    result.folderError = ops.SyncFolder(FolderOf(file));
    return result;
}

namespace {

// Writes `bytes` into a new temporary file beside `file` (`temp` becomes its name), flushed and
// closed; a temporary file that failed is removed again.
ReplaceResult WriteTempSibling(const std::filesystem::path& file, std::string_view bytes,
                               unsigned mode, FileOps& ops, std::string& temp) {
    int fd = -1;
    if (const int error = CreateTempSibling(file, temp, fd, ops); error != 0) {
        return Failed(ReplaceStep::Create, error);
    }
    ReplaceResult result;
    if (const int error = ops.SetMode(fd, mode); error != 0) {
        ops.Close(fd);
        result = Failed(ReplaceStep::Mode, error);
    } else {
        result = FinishFile(ops, fd, bytes);
    }
    if (!result.Ok()) {
        ops.Unlink(temp);
    }
    return result;
}

} // namespace

ReplaceResult ReplaceFile(const std::filesystem::path& file, std::string_view bytes, unsigned mode,
                          FileOps& ops) {
    std::string temp;
    ReplaceResult result = WriteTempSibling(file, bytes, mode, ops, temp);
    if (result.Ok()) {
        result = MoveIntoPlace(temp, file.string(), ops);
        if (!result.Ok()) {
            ops.Unlink(temp);
        }
    }
    return result;
}

ReplaceResult CreateNewFile(const std::filesystem::path& file, std::string_view bytes,
                            unsigned mode, FileOps& ops) {
    std::string temp;
    ReplaceResult result = WriteTempSibling(file, bytes, mode, ops, temp);
    if (!result.Ok()) {
        return result;
    }
    const int error = ops.Link(temp, file.string());
    ops.Unlink(temp);
    if (error != 0) {
        return Failed(ReplaceStep::Link, error);
    }
    result.folderError = ops.SyncFolder(FolderOf(file.string()));
    return result;
}

} // namespace kurofel
