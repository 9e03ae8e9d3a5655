// Start-up chores of the main window around its files: keeping the shared log short, opening
// the log viewer when runs since the last look wrote errors, and moving the previous version's
// settings from the registry stand-in into Kurofel.ini.
#pragma once

#include <cstddef>
#include <filesystem>

namespace kurofel {

class MainData;
class RegistryStore;

// The most lines the log keeps across a start.
inline constexpr std::size_t kLogKeepLines = 300;
// A log larger than this is not read: the trim fails with EInOutError and the check is skipped.
inline constexpr std::size_t kMaxLogBytes = 256 * 1024 * 1024;

// Rewrites the log with CR LF line ends (a CR, an LF or a CR LF ends a line), keeping only its
// last kLogKeepLines lines. The new contents replace the file through a temporary file and
// rename, so a failure leaves the log as it was; it raises EInOutError. A missing log is left
// missing.
void TrimLogFile(MainData& data);

// Does nothing while ActionExit is disabled or when the log cannot be read. Otherwise sets
// state.ExecuteDate to now and opens the log viewer when an error line follows a START line
// whose date and time lie after the previous ExecuteDate.
void CheckLogError(MainData& data);

// Only when programDir holds no Kurofel.ini: copies the values of the subkeys "etc", "TSetup"
// and "TSetup.MailTo_Lines" into sections of the same names (texts without CR, LF and NUL,
// integers in decimal, 8-byte dates as "yyyy/mm/dd"), leaving out names that contain "pos"
// outside "etc". Values of another kind, and dates outside the years 1 to 9999, are skipped.
// Raises EInOutError when Kurofel.ini cannot be written; nothing is written then.
void ConvertRegToIni(const std::filesystem::path& programDir, const RegistryStore& registry);

} // namespace kurofel
