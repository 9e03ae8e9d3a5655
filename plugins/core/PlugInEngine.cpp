/*
 * Runs a store's download on one worker thread while the window's thread forwards button clicks
 * into TPlugInFlags and reads what TPlugInProgress queues. The run calls back into the engine for
 * each fetch, log line, page copy and record append. GetHttpFile counts pages read and failed, and
 * these counts, together with an exception caught by ExecDownload, decide RunFailed and
 * FailureReason. Both threads share the log, which is written only under logMutex_; the worker is
 * started and joined under workerMutex_.
 */
#include "plugins/core/PlugInEngine.h"

#include "common/Exceptions.h"
#include "common/Folders.h"
#include "common/PageCopyNames.h"
#include "platform/cp932.h"
#include "plugins/core/PageCopy.h"
#include "plugins/core/UrlForLog.h"

#include <cstring>
#include <system_error>

namespace kurofel {
namespace {

constexpr std::string_view kStopPressed = "停止ボタン押下";
constexpr std::string_view kSkipPressed = "スキップボタン押下";
constexpr std::string_view kSkipCaption = "スキップ...";
constexpr std::string_view kPageDownloaded = " ダウンロード";
constexpr std::string_view kPageUnchanged = " スキップ";
constexpr std::string_view kPageFailed = " 失敗";
constexpr std::string_view kUnknownError = "不明なエラー";
constexpr std::string_view kPageCopyFailed = "比較用ページ保存エラー";
constexpr std::string_view kNoPageRead = "ストアのページを1つも読めませんでした";

// Ends the registration of a request however the fetch ends.
class RequestSlot {
public:
    explicit RequestSlot(TPlugInFlags& flags) : flags_(flags) {}
    ~RequestSlot() { flags_.EndRequest(); }
    RequestSlot(const RequestSlot&) = delete;
    RequestSlot& operator=(const RequestSlot&) = delete;

private:
    TPlugInFlags& flags_;
};

} // namespace

// settings_ is built from the member baseDir_, already filled by then because profile_ and
// baseDir_ are declared before settings_; likewise progress_ is declared before flags_, whose
// button callback uses it.
TPlugInEngine::TPlugInEngine(const PlugInProfile& profile, std::filesystem::path baseDir,
                             const Clock& clock)
    : profile_(profile), baseDir_(std::move(baseDir)), settings_(baseDir_, profile_),
      flags_([this](const PlugInButtons& buttons) { progress_.SetButtons(buttons); }), log_(clock) {
    // Settings report lines go through LogQuietly; Activate flushes the report once the log is
    // active.
    settings_.Report().SetWriter(
        [this](std::string_view line, bool isError) { return LogQuietly(line, isError); });
}

TPlugInEngine::~TPlugInEngine() {
    Close();
}

void TPlugInEngine::Activate() {
    {
        std::lock_guard lock(logMutex_);
        log_.SetLogFileName((baseDir_ / "Kurofel.log").string());
        log_.SetActive(true);
    }
    settings_.Report().Flush();
    // Read once here: GetHttpFile passes proxy_ as it stands, which is empty before Activate.
    proxy_ = settings_.ProxyAddress();
}

bool TPlugInEngine::StartDownload(PlugInRun run) {
    std::lock_guard lock(workerMutex_);
    // The thread stays joinable after its run ends until WaitForRun joins it, so a second start
    // needs a WaitForRun in between.
    if (worker_.joinable()) {
        return false;
    }
    worker_ = std::thread([this, run = std::move(run)] { ExecDownload(run); });
    return true;
}

void TPlugInEngine::WaitForRun() {
    std::lock_guard lock(workerMutex_);
    if (worker_.joinable()) {
        worker_.join();
    }
}

void TPlugInEngine::StopClick() {
    flags_.RequestStop();
    LogQuietly(kStopPressed, false);
}

void TPlugInEngine::SkipClick() {
    flags_.RequestSkip();
    progress_.AppendToPanelCaptionOnce(kSkipCaption);
    LogQuietly(kSkipPressed, false);
}

void TPlugInEngine::PauseClick() {
    flags_.RequestPause();
}

void TPlugInEngine::PlayClick() {
    flags_.Resume();
}

void TPlugInEngine::Close() {
    // RequestClose also keeps Stop set for a run that starts later, and the join makes sure the
    // worker, which uses this object, has ended before the destructor goes on.
    flags_.RequestClose();
    WaitForRun();
}

void TPlugInEngine::ExecDownload(const PlugInRun& run) {
    std::error_code ignored;
    std::filesystem::create_directory(baseDir_ / kPageCopyFolderName, ignored);
    flags_.StartRun();
    // Reset before each run so RunFailed and FailureReason speak of this run only.
    pagesRead_ = 0;
    pagesFailed_ = 0;
    runBroke_ = false;
    brokeReason_.clear();
    firstPageFailure_.clear();
    if (!profile_.RunCaption.empty()) {
        progress_.SetPanelCaption(profile_.RunCaption);
    }
    std::string failure;
    try {
        progress_.ClearMemo();
        Log(profile_.RunTitle);
        run(*this);
    } catch (const std::exception& e) {
        failure = e.what();
        // An empty failure means no exception came, so an exception with an empty message still
        // needs a text.
        if (failure.empty()) {
            failure = kUnknownError;
        }
    } catch (...) {
        failure = kUnknownError;
    }
    if (!failure.empty()) {
        runBroke_ = true;
        brokeReason_ = failure;
        if (profile_.RunFailure.empty()) {
            AppException(failure);
        } else {
            // LogError may itself throw when the log cannot be written; that message then goes to
            // AppException.
            try {
                LogError(profile_.RunFailure);
            } catch (const std::exception& e) {
                AppException(e.what());
            }
        }
    }
    // Reached on every path out of the run, exception or not.
    flags_.FinishRun();
    progress_.RunFinished();
}

void TPlugInEngine::WaitBetweenRequests() {
    flags_.Sleep(settings_.WaitMs());
    flags_.WaitWhilePaused();
}

std::int64_t TPlugInEngine::GetHttpFile(const std::string& url, const std::filesystem::path& file) {
    // Cleared first so that an early return for Stop reports no early end.
    lastFetchEndedEarly_ = false;
    flags_.WaitWhilePaused();
    if (!flags_.BeginRequest(fetch_)) {
        return 0;
    }
    // EndRequest runs even when the fetch throws, so Stop and Skip do not reach the fetch once it
    // has ended.
    RequestSlot slot(flags_);

    HttpFetchOptions options;
    options.UserAgent = profile_.UserAgent;
    options.Accept = profile_.Accept;
    options.Proxy = proxy_;
    // Seconds become milliseconds, widened to long before the multiply: 30 gives 30000.
    options.IdleTimeoutMs = static_cast<long>(settings_.TimeOutSeconds()) * 1000;
    options.MaxBytes = settings_.MaxFileBytes();
    options.Cookies = profile_.AcceptsCookies;

    const std::string statusFileName = cp932::FromUtf8(file.filename().string());
    progress_.SetStatusHint(UrlForLog(url));
    const HttpFetchResult result = fetch_.Get(url, file, options, [&](std::int64_t received) {
        progress_.SetStatusText(statusFileName + ": " + std::to_string(received) + " Bytes");
    });
    lastFetchEndedEarly_ = result.EndedEarly;
    if (result.Bytes > 0) {
        ++pagesRead_;
    } else if (!flags_.StopRequested() && !flags_.SkipRequested()) {
        if (pagesFailed_++ == 0) {
            firstPageFailure_ =
                UrlForLog(url) + ": " +
                (result.StatusCode != 0 ? std::to_string(result.StatusCode) + " " : std::string()) +
                result.Reason;
        }
    }
    if (result.Bytes > 0) {
        progress_.SetStatusText("Received " + std::to_string(result.Bytes) + " bytes");
    } else {
        progress_.SetStatusText(statusFileName + ": " + std::to_string(result.StatusCode) + " " +
                                result.Reason);
    }
    return result.Bytes;
}

std::string TPlugInEngine::FailureReason() const {
    // A broken run's reason comes first; otherwise the no-page text is followed by the first
    // failure.
    if (runBroke_) {
        return brokeReason_;
    }
    if (RunFailed()) {
        return std::string(kNoPageRead) + " (" + firstPageFailure_ + ")";
    }
    return {};
}

bool TPlugInEngine::KeepPageCopy(const std::filesystem::path& page,
                                 const std::filesystem::path& copy) {
    const int error = ReplacePageCopy(page, copy);
    // A full disk may refuse the log line as well; the run goes on all the same.
    if (error != 0) {
        LogQuietly(std::string(kPageCopyFailed) + "[" + cp932::FromUtf8(copy.filename().string()) +
                       "] - " + std::strerror(error),
                   true);
    }
    return error == 0;
}

void TPlugInEngine::Log(std::string_view text) {
    std::lock_guard lock(logMutex_);
    log_.WriteLog(text, false);
}

void TPlugInEngine::LogError(std::string_view text) {
    std::lock_guard lock(logMutex_);
    log_.WriteLog(text, true);
}

void TPlugInEngine::LogPage(std::string_view url, PageOutcome outcome) {
    std::string line = UrlForLog(url);
    // There is no default: an outcome not listed logs the URL alone.
    switch (outcome) {
    case PageOutcome::Downloaded:
        line += kPageDownloaded;
        break;
    case PageOutcome::Unchanged:
        line += kPageUnchanged;
        break;
    case PageOutcome::Failed:
        line += kPageFailed;
        break;
    }
    Log(line);
}

void TPlugInEngine::AppException(std::string_view message) {
    // ExceptionShown is queued last, after the message, so the window takes the text before the
    // notice.
    progress_.SetStatusText(message);
    progress_.SetStatusHint(message);
    LogQuietly(message, true);
    progress_.ExceptionShown();
}

std::filesystem::path TPlugInEngine::TempFile(std::string_view name) const {
    const std::string folder = GetTempDir();
    if (folder.empty()) {
        throw EInOutError("一時フォルダを作成できません");
    }
    // The name is CP932 and is converted to UTF-8 for the path.
    return std::filesystem::path(folder) / cp932::ToUtf8(name);
}

std::filesystem::path TPlugInEngine::MasFileName() const {
    return baseDir_ / "KurofelMas.csv";
}

void TPlugInEngine::AppendRecords(const std::vector<KurofelMasRecord>& records) {
    AppendKurofelMasRecords(MasFileName(), records);
}

// The window's handlers and the exception handler must not fail because the log cannot
// be written; the status bar says so instead.
bool TPlugInEngine::LogQuietly(std::string_view text, bool isError) {
    try {
        std::lock_guard lock(logMutex_);
        return log_.WriteLog(text, isError);
    } catch (const std::exception& e) {
        progress_.SetStatusText(e.what());
        return false;
    }
}

} // namespace kurofel
