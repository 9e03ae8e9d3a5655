#include "database/StartupMaintenance.h"

#include "common/FileUtils.h"
#include "common/PageCopyNames.h"
#include "common/RunProgram.h"
#include "database/DataFileCopy.h"
#include "database/DiskSpace.h"
#include "database/MainData.h"
#include "memtable/files/PersistentFile.h"
#include "platform/Fd.h"
#include "platform/FileReplace.h"
#include "platform/cp932.h"
#include "settings/ProfileFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

namespace kurofel {

const char* const kNoBooksText = "本の情報をがありません. ";
const char* const kNoFavoritesText = "お気に入りの本の情報をがありません. ";

namespace fs = std::filesystem;

const char kPageCopiesRemovedText[] =
    "本の情報がないので, 次の更新ですべてのページを読むようにページの控え (old) を消しました.";

namespace {

bool StartsWithHashBang(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    char head[2] = {};
    return in.read(head, 2) && head[0] == '#' && head[1] == '!';
}

// The data files, their kept and temporary copies, the settings and the log all carry the
// program's name; on a file system that marks every file executable (a FAT stick holding a
// portable program folder) they would otherwise count as programs.
bool IsOwnFile(const std::string& name) {
    std::string lower;
    for (char c : name.substr(0, 8)) {
        lower.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    }
    return lower.rfind("kurofel", 0) == 0 || lower.rfind(".kurofel", 0) == 0;
}

void MovePlugIn(const fs::path& file, const fs::path& target, mode_t mode) {
    if (::rename(file.c_str(), target.c_str()) == 0) {
        return;
    }
    if (errno == EXDEV && CopyFileReplacing(file, target, mode & 07777)) {
        ::unlink(file.c_str());
    }
}

enum class Content { Rows, NoRows, Unusable };

// Looks whether the table's file holds a row, and closes the table without writing it back,
// so the file and its kept copy stay as they were. A file that does not load is set aside
// and counts as holding no row; one that cannot be set aside stays in place, and nothing may
// be restored over it.
Content LookAt(MainData& data, TVaskMemTable& table) {
    bool rows = false;
    try {
        table.Open();
        rows = table.RecordCount() > 0;
    } catch (const std::exception& e) {
        if (table.Active()) {
            table.CloseWithoutSaving();
        }
        const fs::path file = table.PersistentFile();
        const std::string reason = FileNameText(file) + ": " + e.what();
        if (const auto aside = MoveAside(file, data.Now())) {
            data.LogError(reason + " -> " + FileNameText(*aside) + " に移しました.");
            return Content::NoRows;
        }
        data.LogError(reason + " (移せません)");
        return Content::Unusable;
    }
    table.CloseWithoutSaving();
    return rows ? Content::Rows : Content::NoRows;
}

// A file of length 0 was cut by a failed write, and the copy that replaces it may lack the
// latest changes: worth an error line, which the log check brings to the user's eyes. A
// table that merely holds no rows is restored on every start with a plain line; a file that
// failed to load has had its own error line when it was moved aside.
void RestoreKeptCopy(MainData& data, const fs::path& file, const fs::path& keptCopy) {
    std::error_code ec;
    const bool cut = fs::is_regular_file(file, ec) && fs::file_size(file, ec) == 0 && !ec;
    if (!CopyFileReplacing(keptCopy, file)) {
        data.LogError(FileNameText(keptCopy) + " -> " + FileNameText(file) + ": コピーできません.");
        return;
    }
    if (cut) {
        data.LogError(RestoredText(file, keptCopy));
    } else {
        data.LogLine(RestoredText(file, keptCopy));
    }
}

// `name` is the copy's name in the folder, or empty for the folder itself.
void CannotRemovePageCopy(MainData& data, const std::string& name) {
    std::string path(kPageCopyFolderName);
    if (!name.empty()) {
        path += '/' + name;
    }
    data.LogError(path + ": ページの控えを消せません.");
}

// Without a book file the copies no longer stand for anything the table holds: a page they
// call unchanged would bring none of its books back. The folder may be the user's as well, so
// only the plug-ins' own names go, each looked at and removed within the folder as opened,
// without following a link: a link or folder of that name, or another user's file, is not a
// copy the plug-ins wrote, and it stays (it is named in an error line, since the next update
// could take it for a page it has seen).
void RemovePageCopies(MainData& data) {
    const fs::path folder = data.ProgramFile(std::string(kPageCopyFolderName));
    const Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dir.Get() < 0) {
        if (errno != ENOENT) {
            CannotRemovePageCopy(data, {});
        }
        return;
    }
    const uid_t self = ::geteuid();
    bool removed = false;
    for (const std::string_view copy : kPageCopyNames) {
        const std::string name(copy);
        struct stat info {};
        if (::fstatat(dir.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) {
                CannotRemovePageCopy(data, name);
            }
            continue;
        }
        if (!S_ISREG(info.st_mode) || info.st_uid != self) {
            CannotRemovePageCopy(data, name);
        } else if (::unlinkat(dir.Get(), name.c_str(), 0) == 0) {
            removed = true;
        } else if (errno != ENOENT) {
            CannotRemovePageCopy(data, name);
        }
    }
    if (removed) {
        data.LogLine(kPageCopiesRemovedText);
    }
}

} // namespace

bool CanCreateFilesIn(const fs::path& folder) {
    // Named as the settings file's own temporary file, the first file a start writes.
    std::string probe = TempSiblingPattern(SettingsFilePath(folder));
    const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

std::string ProgramFolderNotWritableText(const fs::path& programDir) {
    return "フォルダー " + cp932::FromUtf8(programDir.string()) +
           " にファイルを作れないので, クロフェルを起動できません. "
           "データを置くフォルダーは環境変数 KUROFEL_HOME で指定できます.";
}

void InstallPlugIns(const fs::path& programDir, const fs::path& programFile) {
    struct stat self {};
    const bool knowSelf = ::stat(programFile.c_str(), &self) == 0;
    const fs::path plugInDir = programDir / "plug-in";
    std::error_code ec;
    fs::create_directory(plugInDir, ec);
    // Listed first: the moves change the folder being read.
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(programDir, ec)) {
        files.push_back(entry.path());
    }
    for (const fs::path& file : files) {
        struct stat info {};
        if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
            IsOwnFile(file.filename().string())) {
            continue;
        }
        if (knowSelf && info.st_dev == self.st_dev && info.st_ino == self.st_ino) {
            continue;
        }
        if (IsProgramFile(file) || StartsWithHashBang(file)) {
            MovePlugIn(file, plugInDir / file.filename(), info.st_mode);
        }
    }
}

bool RestoreEmptyTables(MainData& data) {
    if (!CheckDiskSpace(data)) {
        data.ui.RequestClose();
        return false;
    }
    if (!data.state.Enabled(Command::ActionExit)) {
        return true;
    }
    BookTables& tables = data.tables;
    // A table that is open already has loaded its file; looking would close it.
    if (!tables.TableFavo.Active()) {
        const fs::path file = tables.TableFavo.PersistentFile();
        const fs::path keptCopy = ChangeFileExt(file.string(), std::string(kKeptCopyExt));
        std::error_code ec;
        if (fs::exists(keptCopy, ec)) {
            const Content content = LookAt(data, tables.TableFavo);
            if (content != Content::Rows) {
                data.ShowStatus(kNoFavoritesText);
            }
            if (content == Content::NoRows) {
                RestoreKeptCopy(data, file, keptCopy);
            }
        }
    }
    if (!tables.TableMas.Active()) {
        const fs::path file = tables.TableMas.PersistentFile();
        const fs::path keptCopy = ChangeFileExt(file.string(), std::string(kKeptCopyExt));
        const Content content = LookAt(data, tables.TableMas);
        if (content != Content::Rows) {
            data.ShowStatus(kNoBooksText);
        }
        std::error_code ec;
        if (content == Content::NoRows && fs::exists(keptCopy, ec)) {
            RestoreKeptCopy(data, file, keptCopy);
        }
        // The start decides on a first update by the same test.
        if (!fs::exists(file, ec) && !ec) {
            RemovePageCopies(data);
        }
    }
    return true;
}

} // namespace kurofel
