// What the readers of Kurofel.ini find wrong with it, on its way to the log: a number that a
// hand-edited file holds and that its use cannot take, a file that cannot be read, and the
// save that is left out because of that. The readers are Qt-free and own no log; whoever
// owns the log gives the report a writer.
#pragma once

#include <climits>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace kurofel {

// Which values a number setting takes, and the value it takes instead of any other.
struct NumberRule {
    int def;
    int min = INT_MIN;
    int max = INT_MAX;

    constexpr bool Admits(long long value) const { return value >= min && value <= max; }
};

// An idle time-out of a day: a longer one would never end a stalled download that anyone
// waits for (and the milliseconds still fit an int).
inline constexpr NumberRule kTimeOutSecondsRule{60, 1, 24 * 60 * 60};
inline constexpr int kMinPort = 1;
inline constexpr int kMaxPort = 65535;

struct CheckedNumber {
    int value;
    // The warning line (CP932) when the stored text could not be used; empty otherwise.
    std::string warning;
};

// The one check of a number read from the settings. `text` is the stored value, nullopt when
// the key is missing (the default then, without a warning); it is read trimmed as a whole
// decimal number. `number` is a text read in another notation (colours in "$" hexadecimal):
// nullopt when it held none.
CheckedNumber CheckSettingNumber(std::string_view section, std::string_view key,
                                 std::optional<std::string_view> text, const NumberRule& rule);
CheckedNumber CheckSettingNumber(std::string_view section, std::string_view key,
                                 std::string_view text, std::optional<int> number,
                                 const NumberRule& rule);

// The warning line (CP932) of a stored value that could not be used: section, key, the
// value as found and the value used instead.
std::string BadSettingLine(std::string_view section, std::string_view key, std::string_view value,
                           std::string_view used);

// The warning line (CP932) of a list section whose "Count" is missing (`count` nullopt),
// unusable or larger than the items there, so that its `lines` were read from "Item0" up to
// its last item.
std::string ListWithoutCountLine(std::string_view section, std::optional<std::string_view> count,
                                 std::size_t lines);

// The warning line (CP932) of a value whose NULs were dropped as it was read, or of a section
// name when `key` is empty (see ProfileFile::MendedValues).
std::string MendedSettingLine(std::string_view section, std::string_view key);

// The error lines (CP932) of a settings file that could not be read (`reason` from
// ProfileFile::ReadError) and of a save left out because of it.
std::string UnreadableSettingsLine(const std::filesystem::path& file, std::string_view reason);
std::string UnsavedSettingsLine(const std::filesystem::path& file);

class SettingsReport {
public:
    // Writes one line to the log; false when it could not be written (the log is not on
    // yet): the line then waits for the next report or Flush.
    using Writer = std::function<bool(std::string_view line, bool isError)>;

    void SetWriter(Writer writer);
    // A plain line and an error line. A line given before is left out, so that a reader in a
    // loop reports a bad value once. Empty lines are ignored.
    void Warning(std::string_view line);
    void Error(std::string_view line);
    // Writes the lines that waited for the log.
    void Flush();

private:
    void Add(std::string_view line, bool isError);
    void FlushLocked();

    struct Pending {
        std::string line;
        bool isError;
    };

    std::mutex mutex_;
    Writer writer_;
    std::set<std::string, std::less<>> seen_;
    std::deque<Pending> pending_;
};

// CheckSettingNumber with its warning reported through `report` when there is one; the value
// to use.
int ReportedNumber(SettingsReport* report, std::string_view section, std::string_view key,
                   std::optional<std::string_view> text, const NumberRule& rule);

} // namespace kurofel
