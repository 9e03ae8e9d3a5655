// The skeleton both store plug-ins run on, without a window: the main program's folder
// and settings, the log, the download run on a worker thread with its Stop, Skip, Pause
// and Resume requests, the fetch of one page into one file, the private temporary files
// and the new-release records. The window only forwards its buttons here and shows what
// Progress() queues.
#pragma once

#include "common/Clock.h"
#include "common/LogFile.h"
#include "plugins/core/HttpFetch.h"
#include "plugins/core/KurofelMasRecord.h"
#include "plugins/core/PlugInFlags.h"
#include "plugins/core/PlugInProfile.h"
#include "plugins/core/PlugInProgress.h"
#include "plugins/core/PlugInSettings.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kurofel {

class TPlugInEngine;

// A store's download run (its DownloadAll).
using PlugInRun = std::function<void(TPlugInEngine&)>;

// How a list page fared, for its log line.
enum class PageOutcome { Downloaded, Unchanged, Failed };

class TPlugInEngine {
public:
    // `baseDir` is the main program's folder (PlugInBaseDir() in the programs).
    TPlugInEngine(const PlugInProfile& profile, std::filesystem::path baseDir,
                  const Clock& clock = SystemClock());
    // Closes (see Close); the log then writes its end line.
    ~TPlugInEngine();
    TPlugInEngine(const TPlugInEngine&) = delete;
    TPlugInEngine& operator=(const TPlugInEngine&) = delete;

    const PlugInProfile& Profile() const { return profile_; }
    const std::filesystem::path& BaseDir() const { return baseDir_; }
    const TPlugInSettings& Settings() const { return settings_; }
    TPlugInProgress& Progress() { return progress_; }

    // The first activation of the window: the log starts (its start and version lines go
    // to BaseDir/Kurofel.log) and the proxy is read from the settings.
    void Activate();

    // --- The window's side.
    // Runs ExecDownload on a worker thread; false when a run has already been started.
    bool StartDownload(PlugInRun run);
    // Waits for the worker's run to end.
    void WaitForRun();
    // Whether the last run failed: it broke off with an exception (its records could not be
    // written, say), or it asked its store for pages and got none of them. A page that came
    // and was found unchanged was read; a request that Stop or Skip aborted failed nothing.
    // Read it once the run has ended: the exit status of the plug-in.
    bool RunFailed() const { return runBroke_ || (pagesFailed_ > 0 && pagesRead_ == 0); }
    // Why the last run failed, in a line: what broke it off, or that no page came, with the
    // first request that failed and its answer. Empty when it did not fail.
    std::string FailureReason() const;
    // The handlers of the buttons stop, skip, pause and resume.
    void StopClick();
    void SkipClick();
    void PauseClick();
    void PlayClick();
    // The window closes: Stop without its log line, the request in progress aborted, and
    // the worker waited for.
    void Close();

    // --- The run's side.
    // One download run on the calling thread: the folder "old" is made, Stop and Skip are
    // cleared, the memo emptied, the run's title logged, `run` called, and in every case
    // the buttons disabled and RunFinished queued. An exception of `run` is logged as the
    // profile's failure line or goes to AppException.
    void ExecDownload(const PlugInRun& run);
    // The run's tests; a pause holds the run in each of them.
    bool StopRequested() { return flags_.StopRequested(); }
    bool SkipRequested() { return flags_.SkipRequested(); }
    void ClearSkip() { flags_.ClearSkip(); }
    // Where the run lets the window's events run: a pause holds it here.
    void ProcessMessages() { flags_.WaitWhilePaused(); }
    // The wait after a request (the profile's setting); Stop and Skip end it early.
    void WaitBetweenRequests();
    // Sleeps up to `ms` milliseconds; Stop and Skip end it early.
    void Sleep(int ms) { flags_.Sleep(ms); }

    // Fetches `url` into `file` and returns the bytes stored; 0 when Stop is requested (the
    // file is then not touched) and on any failure (the file is then deleted). The idle
    // time-out is TimeOut_Text, read before every request. The status bar follows the
    // transfer. A file that cannot be created raises EInOutError.
    std::int64_t GetHttpFile(const std::string& url, const std::filesystem::path& file);
    // Whether the last GetHttpFile failed because a document the store answered with
    // success did not arrive whole (see HttpFetchResult::EndedEarly).
    bool LastFetchEndedEarly() const { return lastFetchEndedEarly_; }

    // Makes `page` the copy `copy` that the next run's unchanged-page test compares with
    // (ReplacePageCopy). When that fails, no copy is left and an error line names the copy
    // and the reason; false then, and the run goes on.
    bool KeepPageCopy(const std::filesystem::path& page, const std::filesystem::path& copy);

    // Log lines (CP932); they raise EInOutError when the log cannot be written.
    void Log(std::string_view text);
    void LogError(std::string_view text);
    // The URL, without any user name and password, followed by the word for download, skip
    // or failure.
    void LogPage(std::string_view url, PageOutcome outcome);

    // The application's exception handler: the message goes to the status bar (text and
    // hint) and to the log as an error line, and ExceptionShown is queued.
    void AppException(std::string_view message);

    // A file of that name in the process's private temporary folder; raises EInOutError
    // when that folder cannot be made.
    std::filesystem::path TempFile(std::string_view name) const;
    // BaseDir/KurofelMas.csv.
    std::filesystem::path MasFileName() const;
    // Appends the records to BaseDir/KurofelMas.csv.
    void AppendRecords(const std::vector<KurofelMasRecord>& records);

private:
    // False when the line was not written (the log is off or failed).
    bool LogQuietly(std::string_view text, bool isError);

    PlugInProfile profile_;
    std::filesystem::path baseDir_;
    TPlugInSettings settings_;
    TPlugInProgress progress_;
    TPlugInFlags flags_;
    HttpFetch fetch_;
    bool lastFetchEndedEarly_ = false;
    // The last run's requests that brought their page, and those that failed on their own.
    int pagesRead_ = 0;
    int pagesFailed_ = 0;
    bool runBroke_ = false;
    std::string brokeReason_;
    std::string firstPageFailure_;
    std::string proxy_;

    std::mutex logMutex_;
    TLogFile log_;

    std::mutex workerMutex_;
    std::thread worker_;
};

} // namespace kurofel
