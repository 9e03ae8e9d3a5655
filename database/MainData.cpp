#include "database/MainData.h"

#include "platform/ErrorOutput.h"

#include <sys/statvfs.h>

#include <exception>
#include <string>

namespace kurofel {

namespace {

// False when the line was not written: the log is off, or failed. A log that cannot be
// written (a full disk) is said on stderr once, however many lines it refuses: `said` keeps
// that it was. The log's own text names the file and what could not be done with it.
bool Write(TLogFile& log, std::string_view text, bool isError, bool& said) {
    std::string failure;
    bool written = false;
    try {
        written = log.WriteLog(text, isError);
        // A log that could not write its start lines is off.
        failure = log.StartFailure();
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (!written && !failure.empty() && !said) {
        said = true;
        WriteErrorLine(failure);
    }
    return written;
}

} // namespace

MainData::MainData(std::filesystem::path programDir, MainState& state, TLogFile& log,
                   SetupConfig& setup, MainWindowPort& ui, const Clock& clock)
    : state(state), log(log), setup(setup), ui(ui), clock(clock), tables(programDir),
      FreeSpace(StatvfsFreeSpace), programDir_(std::move(programDir)) {
    // The engine's save and load failures belong in the program's log.
    for (TVaskMemTable* table : {&tables.TableMas, &tables.TableFavo, &tables.VaskMemTableFlag,
                                 &tables.TableMasOld, &tables.TableFavoBin}) {
        table->OnPersistentLog = [this](const std::string& line) { LogError(line); };
        // The save of a table still open at the end, which no caller hears of.
        table->OnDestroyError = [this](TVaskMemTable&, const std::exception& error) {
            LogError(error.what());
        };
    }
    settingsReport.SetWriter([this](std::string_view line, bool isError) {
        return Write(this->log, line, isError, logFailureSaid_);
    });
    setup.SetReport(&settingsReport);
    plugIns.SetReport(&settingsReport);
}

std::filesystem::path MainData::ProgramFile(std::string_view name) const {
    return programDir_ / std::string(name);
}

TDateTime MainData::Today() const {
    return DateOf(clock.Now());
}

void MainData::LogLine(std::string_view text) {
    lastError_.reset();
    Write(log, text, false, logFailureSaid_);
}

void MainData::LogError(std::string_view text) {
    if (lastError_ == text) {
        return;
    }
    lastError_ = std::string(text);
    Write(log, text, true, logFailureSaid_);
}

std::optional<std::uintmax_t> StatvfsFreeSpace(const std::filesystem::path& folder) {
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return static_cast<std::uintmax_t>(info.f_bavail) * info.f_frsize;
}

} // namespace kurofel
