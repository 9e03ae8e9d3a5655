#include "common/LogFile.h"

#include "common/DateTime.h"
#include "common/Exceptions.h"
#include "common/ProgramVersion.h"
#include "platform/ProgramDir.h"
#include "platform/cp932.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <unistd.h>

namespace kurofel {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kEndMark = "--- END ---";
constexpr std::string_view kVersionPrefix = "Version ";

struct AppendFailure {
    const char* step = nullptr; // null when the bytes were written
    int error = 0;
};

// The three programs share the file with nothing to coordinate them but O_APPEND: each
// call is one open, one write and one close, so a line always lands whole at the end.
AppendFailure AppendToFile(const std::string& file, std::string_view bytes) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        return {"を開けません", errno};
    }
    ssize_t written;
    do {
        written = ::write(fd, bytes.data(), bytes.size());
    } while (written < 0 && errno == EINTR);
    AppendFailure failure;
    if (written < 0) {
        failure = {"に書き込めません", errno};
    } else if (static_cast<std::size_t>(written) != bytes.size()) {
        // A regular file takes less than asked only when the disk or its size limit is full.
        failure = {"に書き込めません", ENOSPC};
    }
    ::close(fd);
    return failure;
}

bool IsBlank(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) > ' ') {
            return false;
        }
    }
    return true;
}

// "yyyy-mm-dd".
std::string FormatDate(TDateTime dt) {
    int year, month, day;
    DecodeDate(dt, year, month, day);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return text;
}

// "hh:nn:ss", or the long time format "h:nn:ss" whose hour has no leading zero.
std::string FormatTime(TDateTime dt, bool padHour) {
    int hour, minute, second, msec;
    DecodeTime(dt, hour, minute, second, msec);
    char text[16];
    std::snprintf(text, sizeof text, padHour ? "%02d:%02d:%02d" : "%d:%02d:%02d", hour, minute,
                  second);
    return text;
}

std::mutex loggedErrorsMutex;
std::vector<std::string> loggedErrors;

void KeepError(std::string_view text) {
    const std::lock_guard lock(loggedErrorsMutex);
    loggedErrors.emplace_back(text);
}

std::string FailureText(const std::string& file, const AppendFailure& failure) {
    const char* reason = strerrordesc_np(failure.error);
    return "ログファイル " + cp932::FromUtf8(file) + failure.step + ": " +
           (reason != nullptr ? reason : "error " + std::to_string(failure.error));
}

std::string Line(std::string_view text) {
    std::string line(text);
    line += kLineEnd;
    return line;
}

} // namespace

TLogFile::TLogFile(const Clock& clock) : clock_(clock) {}

TLogFile::~TLogFile() {
    if (active_) {
        EndLog();
    }
}

void TLogFile::SetActive(bool value) {
    if (value) {
        active_ = true;
        StartLog();
    } else if (active_) {
        EndLog();
    }
}

bool TLogFile::WriteLog(std::string_view text, bool isError) {
    if (isError) {
        KeepError(text);
    }
    if (!active_ || IsBlank(logFileName_)) {
        return false;
    }
    std::string line;
    if (isError) {
        line = cp932::FromUtf8(std::filesystem::path(logFileName_).filename().string());
        line += ": ";
        line += text;
        line += kLogErrorMark;
    } else {
        line = text;
    }
    const AppendFailure failure = AppendToFile(logFileName_, Line(line));
    if (failure.step != nullptr) {
        throw EInOutError(FailureText(logFileName_, failure));
    }
    return true;
}

void TLogFile::StartLog() {
    if (!active_ || IsBlank(logFileName_)) {
        return;
    }
    if (logFileName_.front() != '/') {
        logFileName_ = (ProgramDir() / logFileName_).string();
    }
    std::error_code ignored;
    std::filesystem::create_directory(std::filesystem::path(logFileName_).parent_path(), ignored);

    const TDateTime now = clock_.Now();
    std::string text = std::string(kLogStartMark) + "\t" + FormatDate(now) + " " +
                       FormatTime(now, true) + std::string(kLineEnd);
    text += std::string(kVersionPrefix) + RunningProgramVersion() + std::string(kLineEnd);
    // Both lines in one write keep another program's line from landing between them. A
    // file that cannot be opened cannot take them either, so either failure turns the log
    // off without troubling the caller.
    const AppendFailure failure = AppendToFile(logFileName_, text);
    startFailure_ = failure.step != nullptr ? FailureText(logFileName_, failure) : std::string();
    if (failure.step != nullptr) {
        SetActive(false);
    }
}

void TLogFile::EndLog() {
    const TDateTime now = clock_.Now();
    AppendToFile(logFileName_, Line(std::string(kEndMark) + "\t" + FormatDate(now) + "\t" +
                                    FormatTime(now, false)));
    active_ = false;
}

std::vector<std::string> LoggedErrors() {
    const std::lock_guard lock(loggedErrorsMutex);
    return loggedErrors;
}

void WriteProgramLogError(std::string_view text) {
    try {
        TLogFile log;
        log.SetLogFileName("Kurofel.log");
        log.SetActive(true);
        log.WriteLog(text, true);
    } catch (const Exception&) {
        // There is nowhere else to say it.
    }
}

} // namespace kurofel
