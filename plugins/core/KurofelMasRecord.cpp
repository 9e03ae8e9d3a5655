#include "plugins/core/KurofelMasRecord.h"

#include "common/Exceptions.h"
#include "platform/cp932.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace kurofel {
namespace {

void AppendWithoutLineBreaks(std::string& line, std::string_view text, bool doubleQuotes,
                             bool encodeQuotes) {
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            continue;
        }
        if (c == '"' && encodeQuotes) {
            line += "%22";
            continue;
        }
        line += c;
        if (c == '"' && doubleQuotes) {
            line += '"';
        }
    }
}

void AppendQuoted(std::string& line, std::string_view text) {
    line += '"';
    AppendWithoutLineBreaks(line, text, true, false);
    line += "\",";
}

void AppendBare(std::string& line, std::string_view text) {
    AppendWithoutLineBreaks(line, text, false, false);
    line += ',';
}

void AppendField(std::string& line, const TMasField& field) {
    if (field.Quoted) {
        AppendQuoted(line, field.Value);
    } else {
        AppendBare(line, field.Value);
    }
}

std::string KeptIsbn(const std::string& isbn) {
    return isbn.size() == 10 && isbn.front() == '4' ? isbn : std::string();
}

// "yyyymmdd" of the date value; date 0 gives 18991230.
std::string DateDigits(TDateTime date) {
    int year, month, day;
    DecodeDate(date, year, month, day);
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
    return text;
}

} // namespace

std::string FormatKurofelMasRecord(const KurofelMasRecord& record) {
    const std::string isbn = KeptIsbn(record.ISBN);
    if (isbn.empty() && record.Title.empty()) {
        return {};
    }
    std::string line;
    AppendQuoted(line, isbn);
    AppendQuoted(line, record.Title);
    AppendQuoted(line, "");
    AppendQuoted(line, record.Author);
    AppendQuoted(line, "");
    AppendQuoted(line, record.Series);
    AppendQuoted(line, record.Publisher);
    AppendBare(line, std::to_string(record.Price));
    AppendBare(line, std::to_string(record.CategoryCode));
    AppendField(line, record.Genre);
    AppendField(line, record.LibraryClass);
    AppendBare(line, DateDigits(record.ReleaseDate));
    AppendBare(line, "0");
    AppendBare(line, "0");
    AppendQuoted(line, record.Memo);
    line += '"';
    AppendWithoutLineBreaks(line, record.SourceURL, false, true);
    line += "\"\r\n";
    return line;
}

void AppendKurofelMasRecords(const std::filesystem::path& file,
                             const std::vector<KurofelMasRecord>& records) {
    std::string lines;
    for (const auto& record : records) {
        lines += FormatKurofelMasRecord(record);
    }
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        throw EInOutError("cannot open " + cp932::FromUtf8(file.string()) + ": " +
                          std::strerror(error));
    }
    // The import reads the file line by line: the part of a line left by a failed write
    // would be glued to the next run's first line and lose both records, so a failed
    // append takes the file back to where it began.
    struct stat before {};
    if (::fstat(fd, &before) != 0) {
        const int error = errno;
        ::close(fd);
        throw EInOutError("cannot write " + cp932::FromUtf8(file.string()) + ": " +
                          std::strerror(error));
    }
    std::string_view rest = lines;
    int error = 0;
    while (!rest.empty()) {
        const ssize_t written = ::write(fd, rest.data(), rest.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            error = written < 0 ? errno : ENOSPC;
            break;
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    if (error != 0) {
        static_cast<void>(::ftruncate(fd, before.st_size));
    }
    if (::close(fd) != 0 && error == 0) {
        // A write error the file system reports only at close (a network file system).
        error = errno;
        static_cast<void>(::truncate(file.c_str(), before.st_size));
    }
    if (error != 0) {
        throw EInOutError("cannot write " + cp932::FromUtf8(file.string()) + ": " +
                          std::strerror(error));
    }
}

} // namespace kurofel
