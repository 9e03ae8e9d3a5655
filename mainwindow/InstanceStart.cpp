#include "mainwindow/InstanceStart.h"

#include "common/Instance.h"
#include "common/LogFile.h"
#include "common/Waits.h"
#include "mainwindow/HandOverRequest.h"
#include "platform/ErrorOutput.h"

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <thread>

namespace kurofel {

const char kHandOverRefusedText[] =
    "起動中のクロフェルが処理中のため、本の発売情報を更新できませんでした";
const char kNoInstanceAnswerText[] = "起動中のクロフェルが応答しないため、起動を取りやめました";
const char kInstanceEndedText[] = "起動中のクロフェルが処理を終えずに終了しました";
const char kWindowAwaitsAnswerText[] =
    "起動中のクロフェルのウィンドウが質問への回答を待っているため、"
    "本の発売情報を更新できませんでした";
const char kHandedOverIncompleteText[] = "起動中のクロフェルでの本の発売情報の更新は完了しませんで"
                                         "した. 理由はログ(Kurofel.log)にあります";
const char kHandedOverUnnotifiedText[] =
    "起動中のクロフェルでの更新で通知できなかった本があります. 理由はログ(Kurofel.log)にあります";

namespace {

constexpr auto kRetryPause = std::chrono::milliseconds(100);

std::chrono::steady_clock::time_point WaitDeadline(double seconds) {
    return std::chrono::steady_clock::now() +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(
               std::chrono::duration<double>(seconds));
}

double ShortenedSeconds(const char* variable, double seconds) {
    const int normalMs = static_cast<int>(std::min(seconds * 1000, 2e9));
    return std::min(seconds, PauseMs(variable, normalMs) / 1000.0);
}

InstanceStart RunAsFirst(HandOverServer& server) {
    // Without the socket the program still runs; later starts then wait and give up.
    server.Listen(kInstanceName);
    return {true, 0};
}

} // namespace

InstanceStart StartSingleInstance(bool hasArgument, HandOverServer& server, int pauseRangeMs,
                                  double lockWaitSeconds, double heldWaitSeconds) {
    if (IsFirstInstance(kInstanceName, pauseRangeMs)) {
        return RunAsFirst(server);
    }
    return StartAsSecondInstance(hasArgument, server, lockWaitSeconds, heldWaitSeconds);
}

InstanceStart StartAsSecondInstance(bool hasArgument, HandOverServer& server,
                                    double lockWaitSeconds, double heldWaitSeconds) {
    lockWaitSeconds = ShortenedSeconds(kInstanceWaitVariable, lockWaitSeconds);
    const double receiptSeconds = ShortenedSeconds(kReceiptWaitVariable, kHandOverReceiptSeconds);
    {
        // A lock that cannot be had at all keeps no other start out, so none can tell this
        // one that it is not alone: it does not run on the data, not even for its window.
        ScopedInstanceLock probe(kInstanceName);
        if (!probe.TryLock() && probe.Unavailable()) {
            WriteProgramLogError(LockUnavailableText(kInstanceName));
            return {false, 1};
        }
    }
    const HandOverMessage request = hasArgument ? DownloadMessage() : RestoreMessage();
    auto deadline = WaitDeadline(lockWaitSeconds);
    for (;;) {
        switch (SendHandOver(kInstanceName, request, heldWaitSeconds, receiptSeconds)) {
        // Also a holder that did not take the request (stopped, hung): the wait for the lock
        // then ends at its limit, as for one that has no socket.
        case HandOverResult::NoAnswer:
            break;
        // The holder's window has closed and the process finishes its work, or it runs an
        // automatic update without a window for the user and ends when that is done: it is
        // alive, so the wait starts again from its latest answer. This start gets the lock,
        // and its own window, once the holder has gone.
        case HandOverResult::Ignored:
        case HandOverResult::NoWindow:
            deadline = WaitDeadline(lockWaitSeconds);
            break;
        case HandOverResult::HeldTooLong:
            WriteProgramLogError(kWindowAwaitsAnswerText);
            return {false, 1};
        case HandOverResult::Refused:
            WriteProgramLogError(kHandOverRefusedText);
            return {false, 1};
        // The running instance logged the reasons; what started this one (cron mails what a
        // job prints) learns only that the update failed, on stderr, not again in the log.
        case HandOverResult::Incomplete:
            WriteErrorLine(kHandedOverIncompleteText);
            return {false, AutomaticRunExitCode(UpdateResult::Incomplete)};
        case HandOverResult::Unnotified:
            WriteErrorLine(kHandedOverUnnotifiedText);
            return {false, AutomaticRunExitCode(UpdateResult::Unnotified)};
        case HandOverResult::Accepted:
            return {false, 0};
        case HandOverResult::NoReply:
            // The running instance took the request and ended without its answer: whatever it
            // asked for did not end.
            WriteProgramLogError(kInstanceEndedText);
            return {false, 1};
        }
        // The holder may be closing down (its socket gone, the lock not yet) or still starting.
        if (IsFirstInstance(kInstanceName, 0)) {
            return RunAsFirst(server);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            WriteProgramLogError(kNoInstanceAnswerText);
            return {false, 1};
        }
        std::this_thread::sleep_for(kRetryPause);
    }
}

void WriteRunErrors(int exitCode) {
    if (exitCode != 1 && exitCode != 3) {
        return;
    }
    // A step that failed again alike (a save retried at every close, the disk guard of each
    // operation) tells nothing new.
    std::set<std::string> written;
    for (std::string line : LoggedErrors()) {
        // One error, one line: an exception's text may hold line breaks of its own.
        for (char& c : line) {
            if (c == '\r' || c == '\n') {
                c = ' ';
            }
        }
        if (written.insert(line).second) {
            WriteErrorLine(line);
        }
    }
}

} // namespace kurofel
