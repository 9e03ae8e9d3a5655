// The log of all three programs: START and version lines when switched on, one line per
// message, an END line when switched off, all appended to the shared "Kurofel.log".
#pragma once

#include "common/Clock.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kurofel {

// Marks the log check looks for.
inline constexpr std::string_view kLogStartMark = "--- START ---";
inline constexpr std::string_view kLogErrorMark = " (C.ERROR)";

class TLogFile {
public:
    explicit TLogFile(const Clock& clock = SystemClock());
    // Writes the END line when the log is on.
    ~TLogFile();
    TLogFile(const TLogFile&) = delete;
    TLogFile& operator=(const TLogFile&) = delete;

    bool Active() const { return active_; }
    // True writes the START and version lines (again, when already on); false writes the
    // END line when the log is on.
    void SetActive(bool value);

    // A native path. A relative name is made absolute against the program folder when
    // the log starts, and keeps the absolute name from then on.
    const std::string& LogFileName() const { return logFileName_; }
    void SetLogFileName(std::string name) { logFileName_ = std::move(name); }

    // Appends `text` as one line; an error line is "<log file name>: <text> (C.ERROR)" and
    // joins LoggedErrors(). False, with nothing written, while the log is off or has no name. A
    // file that cannot be opened or written raises EInOutError.
    bool WriteLog(std::string_view text, bool isError);

    // Why the last start could not write its lines and left the log off (the text WriteLog
    // would raise); empty after a start that wrote them.
    const std::string& StartFailure() const { return startFailure_; }

private:
    void StartLog();
    void EndLog();

    const Clock& clock_;
    bool active_ = false;
    std::string logFileName_;
    std::string startFailure_;
};

// The texts of the error lines this process has given to a log, in order, also those that a
// log that was off did not write: what an automatic run that failed tells on stderr.
std::vector<std::string> LoggedErrors();

// One error line in the program's log ("Kurofel.log"), for a process that has no log of its
// own open (a start that does not run, one whose display fails); a log that cannot be written
// is left unsaid, since the exit status and stderr still tell.
void WriteProgramLogError(std::string_view text);

} // namespace kurofel
