#include "mainwindow/InstanceStart.h"

#include "common/Exceptions.h"
#include "common/Instance.h"
#include "common/LogFile.h"
#include "mainwindow/HandOverRequest.h"
#include "platform/RuntimeDir.h"

#include <thread>

namespace kurofel {

const char kHandOverRefusedText[] =
    "起動中のクロフェルが処理中のため、本の発売情報を更新できませんでした";
const char kNoInstanceAnswerText[] = "起動中のクロフェルが応答しないため、起動を取りやめました";

namespace {

constexpr auto kRetryPause = std::chrono::milliseconds(100);

void WriteStartError(const char* text) {
    try {
        TLogFile log;
        log.SetLogFileName("Kurofel.log");
        log.SetActive(true);
        log.WriteLog(text, true);
    } catch (const Exception&) {
        // The exit code still tells; there is nowhere else to say it.
    }
}

InstanceStart RunAsFirst(HandOverServer& server) {
    // Without the socket the program still runs; later starts then wait and give up.
    server.Listen(kInstanceName);
    return {true, 0};
}

} // namespace

InstanceStart StartSingleInstance(bool hasArgument, HandOverServer& server, int pauseRangeMs,
                                  double lockWaitSeconds) {
    if (IsFirstInstance(kInstanceName, pauseRangeMs)) {
        return RunAsFirst(server);
    }
    return StartAsSecondInstance(hasArgument, server, lockWaitSeconds);
}

InstanceStart StartAsSecondInstance(bool hasArgument, HandOverServer& server,
                                    double lockWaitSeconds) {
    if (RuntimeDir().empty()) {
        return {true, 0};
    }
    const HandOverMessage request = hasArgument ? DownloadMessage() : RestoreMessage();
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(lockWaitSeconds);
    for (;;) {
        switch (SendHandOver(kInstanceName, request)) {
        case HandOverResult::NoAnswer:
            break;
        case HandOverResult::Refused:
            WriteStartError(kHandOverRefusedText);
            return {false, 1};
        case HandOverResult::Incomplete:
            return {false, 1};
        case HandOverResult::Ignored:
        case HandOverResult::Accepted:
        case HandOverResult::NoReply:
            return {false, 0};
        }
        // The holder may be closing down (its socket gone, the lock not yet) or still starting.
        if (IsFirstInstance(kInstanceName, 0)) {
            return RunAsFirst(server);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            WriteStartError(kNoInstanceAnswerText);
            return {false, 1};
        }
        std::this_thread::sleep_for(kRetryPause);
    }
}

} // namespace kurofel
