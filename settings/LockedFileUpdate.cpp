#include "settings/LockedFileUpdate.h"

#include "common/Exceptions.h"
#include "common/SystemErrorText.h"
#include "platform/Fd.h"
#include "platform/FileReplace.h"
#include "platform/cp932.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kurofel {
namespace {

// "ファイル <file> <what>: <the system's reason>". The error is taken before anything else
// runs: the name's conversion may itself set errno.
[[noreturn]] void Fail(const std::filesystem::path& file, const char* what, int error = errno) {
    throw EInOutError("ファイル " + cp932::FromUtf8(file.string()) + " " + what + ": " +
                      SystemErrorText(error));
}

// Reads up to maxBytes + 1 bytes, so that a caller sees that the file is too large.
bool ReadAll(int fd, std::size_t maxBytes, std::string& bytes) {
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (got == 0) {
            return true;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
        if (bytes.size() > maxBytes) {
            return true;
        }
    }
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Opens and locks the file that the path names at the moment the lock is held: another
// process may replace the file while this one waits for the lock of the old one.
int OpenLocked(const std::filesystem::path& file, bool& created, struct stat& held) {
    for (;;) {
        created = false;
        // Without O_NONBLOCK a FIFO in the file's place would hold the open forever.
        int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0 && errno == EEXIST) {
                continue;
            }
            created = fd >= 0;
        }
        if (fd < 0) {
            Fail(file, "を開けません");
        }
        Fd guard(fd);
        while (::flock(fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                Fail(file, "をロックできません");
            }
        }
        struct stat current;
        if (::fstat(fd, &held) != 0) {
            Fail(file, "の情報を取得できません");
        }
        if (!S_ISREG(held.st_mode)) {
            throw EInOutError("ファイル " + cp932::FromUtf8(file.string()) +
                              " は通常のファイルではないため置き換えられません");
        }
        if (::stat(file.c_str(), &current) == 0 && SameFile(held, current)) {
            return guard.Release();
        }
    }
}

} // namespace

std::optional<std::string> ReadSmallFile(const std::filesystem::path& file, std::size_t maxBytes,
                                         std::string* error) {
    const auto failed = [error](std::string reason) -> std::optional<std::string> {
        if (error != nullptr) {
            *error = std::move(reason);
        }
        return std::nullopt;
    };
    if (error != nullptr) {
        error->clear();
    }
    Fd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.Get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return std::nullopt;
        }
        return failed(SystemErrorText(errno));
    }
    struct stat st;
    if (::fstat(fd.Get(), &st) != 0) {
        return failed(SystemErrorText(errno));
    }
    if (!S_ISREG(st.st_mode)) {
        return failed("通常のファイルではありません");
    }
    const auto tooLarge = [&] {
        return failed("ファイルが大きすぎます (" + std::to_string(maxBytes) + "バイトまで)");
    };
    if (static_cast<std::uintmax_t>(st.st_size) > maxBytes) {
        return tooLarge();
    }
    std::string bytes;
    if (!ReadAll(fd.Get(), maxBytes, bytes)) {
        return failed(SystemErrorText(errno));
    }
    if (bytes.size() > maxBytes) {
        return tooLarge();
    }
    return bytes;
}

void UpdateLockedFile(const std::filesystem::path& file,
                      const std::function<std::string(const std::string& current)>& change,
                      std::optional<unsigned> mode, std::size_t maxBytes) {
    bool created = false;
    struct stat held;
    Fd locked(OpenLocked(file, created, held));
    // A file made only to hold the lock goes again when nothing could be written into it,
    // so that a failed first save leaves no empty file behind.
    struct RemoveUnlessDone {
        const std::filesystem::path& file;
        bool armed;
        ~RemoveUnlessDone() {
            if (armed) {
                ::unlink(file.c_str());
            }
        }
    } removeCreated{file, created};

    std::string current;
    if (!ReadAll(locked.Get(), maxBytes, current)) {
        Fail(file, "を読み込めません");
    }
    if (current.size() > maxBytes) {
        throw EInOutError("ファイル " + cp932::FromUtf8(file.string()) +
                          " は大きすぎるため読み込めません");
    }
    const std::string replacement = change(current);
    // The file already holds exactly this: rewriting it would only cost a flush to disk.
    if (!created && replacement == current && (!mode || (held.st_mode & 07777) == *mode)) {
        return;
    }

    const ReplaceResult replaced =
        ReplaceFile(file, replacement, mode ? *mode : held.st_mode & 07777);
    switch (replaced.failed) {
    case ReplaceStep::None:
        break;
    case ReplaceStep::Create:
        Fail(file, "の一時ファイルを作成できません", replaced.error);
    case ReplaceStep::Rename:
        Fail(file, "を置き換えられません", replaced.error);
    default:
        Fail(file, "に書き込めません", replaced.error);
    }
    // A folder that could not be flushed after the rename (some file systems refuse) does not
    // make the change fail.
    removeCreated.armed = false;
}

} // namespace kurofel
