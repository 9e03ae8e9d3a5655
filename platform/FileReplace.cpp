#include "platform/FileReplace.h"

namespace kurofel {
namespace {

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
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    std::string name = ".";
    name += file.filename().string();
    name += ".XXXXXX";
    return (folder / name).string();
}

ReplaceResult MoveIntoPlace(const std::string& temp, const std::string& file, FileOps& ops) {
    if (const int error = ops.Rename(temp, file); error != 0) {
        return Failed(ReplaceStep::Rename, error);
    }
    ReplaceResult result;
    result.folderError = ops.SyncFolder(FolderOf(file));
    return result;
}

ReplaceResult ReplaceFile(const std::filesystem::path& file, std::string_view bytes, unsigned mode,
                          FileOps& ops) {
    std::string temp = TempSiblingPattern(file);
    int fd = -1;
    if (const int error = ops.CreateTemp(temp, fd); error != 0) {
        return Failed(ReplaceStep::Create, error);
    }
    ReplaceResult result;
    if (const int error = ops.SetMode(fd, mode); error != 0) {
        ops.Close(fd);
        result = Failed(ReplaceStep::Mode, error);
    } else {
        result = FinishFile(ops, fd, bytes);
    }
    if (result.Ok()) {
        result = MoveIntoPlace(temp, file.string(), ops);
    }
    if (!result.Ok()) {
        ops.Unlink(temp);
    }
    return result;
}

} // namespace kurofel
