#include "plugins/core/KurofelMasRecord.h"

#include "common/Exceptions.h"
#include "common/SystemErrorText.h"
#include "common/zNString.h"
#include "platform/Fd.h"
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

std::string WithoutLineBreaks(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    for (char c : text) {
        if (c != '\r' && c != '\n') {
            kept += c;
        }
    }
    return kept;
}

// The reader ends a field that begins with a double quote at the next quote followed by a
// comma, unless a quote stands right before that one: then the field goes on past the
// comma, or, when three quotes and a comma come anywhere further on in the line, ends
// there; doubled quotes stand for one. Old files are read by the same rules, so the
// writing keeps three quotes from ever standing before a comma: a value's quote before a
// comma is written doubled, which carries it; a value that begins or ends with a quote
// gets a blank between that quote and the enclosing one, which the reader trims away.
// Two or more quotes right before a comma cannot be carried by any writing: the last of
// them is written full-width, as the import widens every quote of most text fields anyway.
void AppendQuoted(std::string& line, std::string_view text) {
    static const std::string fullWidthQuote = HanToZen("\"");
    const std::string value = WithoutLineBreaks(text);
    line += '"';
    if (!value.empty() && value.front() == '"') {
        line += ' ';
    }
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '"') {
            line += value[i];
        } else if (i > 0 && value[i - 1] == '"' && i + 1 < value.size() && value[i + 1] == ',') {
            line += fullWidthQuote;
        } else {
            line += "\"\"";
        }
    }
    if (!value.empty() && value.back() == '"') {
        line += ' ';
    }
    line += "\",";
}

void AppendNumber(std::string& line, int number) {
    line += std::to_string(number);
    line += ',';
}

// A value that could split its field or open a quoted one is quoted.
void AppendField(std::string& line, const TMasField& field) {
    if (field.Quoted || field.Value.find_first_of(",\"") != std::string::npos) {
        AppendQuoted(line, field.Value);
    } else {
        line += WithoutLineBreaks(field.Value);
        line += ',';
    }
}

// The reader takes the last field as it stands, without undoubling quotes.
void AppendSourceUrl(std::string& line, std::string_view url) {
    line += '"';
    for (char c : url) {
        if (c == '"') {
            line += "%22";
        } else if (c != '\r' && c != '\n') {
            line += c;
        }
    }
    line += "\"\r\n";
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
    AppendNumber(line, record.Price);
    AppendNumber(line, record.CategoryCode);
    AppendField(line, record.Genre);
    AppendField(line, record.LibraryClass);
    line += DateDigits(record.ReleaseDate);
    line += ",0,0,";
    AppendQuoted(line, record.Memo);
    AppendSourceUrl(line, record.SourceURL);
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
        throw EInOutError("ファイル " + cp932::FromUtf8(file.string()) +
                          " を開けません: " + SystemErrorText(error));
    }
    // The import reads the file line by line: the part of a line left by a failed write
    // would be glued to the next run's first line and lose both records, so a failed
    // append takes the file back to where it began.
    struct stat before {};
    if (::fstat(fd, &before) != 0) {
        const int error = errno;
        ::close(fd);
        throw EInOutError("ファイル " + cp932::FromUtf8(file.string()) +
                          " に書き込めません: " + SystemErrorText(error));
    }
    int error = WriteAll(fd, lines);
    if (error != 0) {
        static_cast<void>(::ftruncate(fd, before.st_size));
    }
    if (::close(fd) != 0 && error == 0) {
        // A write error the file system reports only at close (a network file system).
        error = errno;
        static_cast<void>(::truncate(file.c_str(), before.st_size));
    }
    if (error != 0) {
        throw EInOutError("ファイル " + cp932::FromUtf8(file.string()) +
                          " に書き込めません: " + SystemErrorText(error));
    }
}

} // namespace kurofel
