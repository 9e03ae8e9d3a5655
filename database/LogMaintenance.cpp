#include "database/LogMaintenance.h"

#include "common/AsciiCase.h"
#include "common/Cp932Find.h"
#include "common/DateText.h"
#include "common/Exceptions.h"
#include "common/LogFile.h"
#include "common/TrimBlanks.h"
#include "database/MainData.h"
#include "memtable/dataset/DateTimeText.h"
#include "settings/LockedFileUpdate.h"
#include "settings/ProfileFile.h"
#include "settings/RegistryStore.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kurofel {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

// The subkeys of the previous version that hold settings; "etc" alone keeps "pos" names,
// which elsewhere are window positions.
constexpr std::string_view kEtcSubkey = "etc";
constexpr std::array<std::string_view, 3> kMigratedSubkeys = {kEtcSubkey, "TSetup",
                                                              "TSetup.MailTo_Lines"};

// The log's file; a name not yet made absolute by the log's start counts from the program
// folder. Empty when the log has no name.
std::filesystem::path LogPath(const MainData& data) {
    const std::string_view name = TrimBlanks(data.log.LogFileName());
    if (name.empty()) {
        return {};
    }
    const std::filesystem::path file(name);
    return file.is_absolute() ? file : data.ProgramDir() / file;
}

// The lines of a text whose lines end in CR, LF or CR LF; an end after the last line makes no
// empty line of its own.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end;
        if (start < text.size() && text[start] == '\r') {
            ++start;
        }
        if (start < text.size() && text[start] == '\n') {
            ++start;
        }
    }
    return lines;
}

std::string TrimmedLog(const std::string& current) {
    const std::vector<std::string_view> lines = SplitLines(current);
    const std::size_t first = lines.size() > kLogKeepLines ? lines.size() - kLogKeepLines : 0;
    std::string out;
    out.reserve(current.size() + lines.size());
    for (std::size_t i = first; i < lines.size(); ++i) {
        out += lines[i];
        out += kLineEnd;
    }
    return out;
}

// The date and time a START line gives after its first tab ("yyyy-mm-dd hh:nn:ss"). A time
// that cannot be read leaves the date at midnight.
std::optional<TDateTime> StartTime(std::string_view line, const Clock& clock) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view text = TrimBlanks(line.substr(tab + 1));
    const std::size_t blank = text.find(' ');
    std::string datePart(text.substr(0, blank));
    std::replace(datePart.begin(), datePart.end(), '-', '/');
    TDateTime date;
    if (!TryStrToDateEx(datePart, date, clock)) {
        return std::nullopt;
    }
    if (blank != std::string_view::npos) {
        TDateTime time;
        if (TryStrToDateTime(TrimBlanks(text.substr(blank)), time, DefaultFormatSettings(),
                             clock) &&
            time.Value >= 0.0 && time.Value < 1.0) {
            date.Value += time.Value;
        }
    }
    return date;
}

bool ContainsPos(std::string_view name) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), AsciiLower);
    // Searched on character boundaries: a trail byte that reads as a letter is no "p".
    return FindCp932(lower, "pos") != std::string_view::npos;
}

// An ini line ends at CR or LF, so such characters in a text would start lines of their own.
std::string IniValueText(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c != '\r' && c != '\n' && c != '\0') {
            out += c;
        }
    }
    return out;
}

// "yyyy/mm/dd"; nothing for a value that is no date of the years 1 to 9999.
std::optional<std::string> DateValueText(TDateTime value) {
    if (!std::isfinite(value.Value) || value.Value < EncodeDate(1, 1, 1).Value ||
        value.Value >= EncodeDate(9999, 12, 31).Value + 1.0) {
        return std::nullopt;
    }
    return FormatDateTime("yyyy\"/\"mm\"/\"dd", value);
}

// Copies one registry value; a value of another kind, or one whose name cannot be an ini key,
// is left out.
void CopyValue(const RegistryStore& registry, ProfileFile& ini, const std::string& subkey,
               const std::string& name) {
    std::optional<std::string> text;
    if (const auto string = registry.ReadString(subkey, name)) {
        text = IniValueText(*string);
    } else if (const auto integer = registry.ReadInteger(subkey, name)) {
        text = std::to_string(*integer);
    } else if (const auto date = registry.ReadDateTime(subkey, name)) {
        text = DateValueText(*date);
    }
    if (!text) {
        return;
    }
    try {
        ini.WriteString(subkey, name, *text);
    } catch (const Exception&) {
        // Refused before anything was changed.
    }
}

} // namespace

void TrimLogFile(MainData& data) {
    const std::filesystem::path file = LogPath(data);
    std::error_code error;
    if (file.empty() || !std::filesystem::exists(file, error)) {
        return;
    }
    UpdateLockedFile(file, TrimmedLog, std::nullopt, kMaxLogBytes);
}

void CheckLogError(MainData& data) {
    if (!data.state.Enabled(Command::ActionExit)) {
        return;
    }
    const std::filesystem::path file = LogPath(data);
    const std::optional<std::string> text =
        file.empty() ? std::nullopt : ReadSmallFile(file, kMaxLogBytes);
    if (!text) {
        return;
    }
    bool newer = false;
    bool found = false;
    for (const std::string_view line : SplitLines(*text)) {
        if (line.find(kLogStartMark) != std::string_view::npos) {
            const std::optional<TDateTime> started = StartTime(line, data.clock);
            if (started && *started > data.state.ExecuteDate) {
                newer = true;
            }
        }
        if (newer && line.find(kLogErrorMark) != std::string_view::npos) {
            found = true;
            break;
        }
    }
    data.state.ExecuteDate = data.Now();
    if (found) {
        data.ui.ViewLog();
    }
}

void ConvertRegToIni(const std::filesystem::path& programDir, const RegistryStore& registry) {
    const std::filesystem::path iniFile = SettingsFilePath(programDir);
    std::error_code error;
    if (std::filesystem::exists(iniFile, error) || error) {
        return;
    }
    ProfileFile ini(iniFile);
    for (const std::string& subkey : registry.GetKeyNames()) {
        if (std::find(kMigratedSubkeys.begin(), kMigratedSubkeys.end(), subkey) ==
            kMigratedSubkeys.end()) {
            continue;
        }
        const bool keepsPosNames = subkey == kEtcSubkey;
        for (const std::string& name : registry.GetValueNames(subkey)) {
            if (!keepsPosNames && ContainsPos(name)) {
                continue;
            }
            CopyValue(registry, ini, subkey, name);
        }
    }
    if (ini.Modified()) {
        ini.UpdateFile();
    }
}

} // namespace kurofel
