#include "settings/ConfigFolder.h"

#include "common/Exceptions.h"
#include "common/Folders.h"
#include "common/SystemErrorText.h"
#include "platform/Fd.h"
#include "platform/cp932.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace kurofel {

std::filesystem::path KurofelConfigDir() {
    const std::string config = GetSpecialFolder(SpecialFolder::AppData);
    if (config.empty()) {
        return {};
    }
    return std::filesystem::path(config) / "Dorncrest" / "Kurofel";
}

void MakePrivateFolder(const std::filesystem::path& folder) {
    std::filesystem::path level;
    for (const std::filesystem::path& part : folder) {
        level /= part;
        if (::mkdir(level.c_str(), 0700) == 0) {
            continue;
        }
        // Levels above that exist may refuse mkdir with another error than EEXIST.
        const int failure = errno;
        std::error_code ignored;
        if (!std::filesystem::is_directory(level, ignored)) {
            throw EInOutError("フォルダ " + cp932::FromUtf8(level.string()) +
                              " を作成できません: " + SystemErrorText(failure));
        }
    }
    // A folder that was there before keeps whatever mode it was made with: narrow it. It is
    // opened without following a link in its place, so that no other folder is changed.
    Fd opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (opened.Get() < 0 || ::fstat(opened.Get(), &st) != 0) {
        const int failure = errno;
        throw EInOutError("フォルダ " + cp932::FromUtf8(folder.string()) +
                          " を開けません: " + SystemErrorText(failure));
    }
    if ((st.st_mode & 077) != 0 && ::fchmod(opened.Get(), st.st_mode & 0700) != 0) {
        const int failure = errno;
        throw EInOutError("フォルダ " + cp932::FromUtf8(folder.string()) +
                          " を自分だけが使えるフォルダにできません: " + SystemErrorText(failure));
    }
}

} // namespace kurofel
