// A small program the instance tests start as real processes. Lines it prints on stdout tell
// the test how far it got; it takes orders on stdin.
//   hold          takes Kurofel's instance lock: prints "first" and keeps it until stdin
//                 ends, or prints "second" and ends
//   serve ask|accept|closed|automatic|held
//                 takes the lock, listens for hand-overs and prints "ready"; for each request
//                 prints "download", "restore" or "none". A download is answered "accept"ed at
//                 once, or with "ask" after the test writes a byte: 'a' accepted, 'b' refused,
//                 'c' incomplete, 'd' unnotified; 'x' ends the process without an answer, as a
//                 window that dies during the update. "closed" plays an instance whose window has
//                 closed: every request is answered Ignored, and "ignored" is printed.
//                 "automatic" plays an automatic run without a window: a restore is answered
//                 NoWindow. "held" plays a window whose start-up waits for an answer: a download
//                 is held and never answered. Ends when stdin ends.
//   second SECONDS [HELD]
//   plain SECONDS
//                 expects the lock to be held (prints "second"), then starts as a second
//                 instance with an argument (second) or without (plain), waiting SECONDS for the
//                 lock and at most HELD seconds for a held update: prints "run" and ends with 0
//                 when it may run, else prints the error lines it logged on stderr, as the
//                 program does, and ends with the start's exit code
#include "common/Instance.h"
#include "mainwindow/HandOverRequest.h"
#include "mainwindow/InstanceStart.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace kurofel;

void Say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// Reads one byte of stdin; 0 at its end.
char ReadOrder() {
    char order = 0;
    return ::read(STDIN_FILENO, &order, 1) == 1 ? order : 0;
}

void WaitForEndOfInput() {
    while (ReadOrder() != 0) {
    }
}

enum class Answer { Ask, Accept, Closed, Automatic, Held };

HandOverReply Handle(const HandOverMessage& message, Answer answer) {
    if (answer == Answer::Closed) {
        Say("ignored");
        return HandOverReply::Ignored;
    }
    const bool ask = answer == Answer::Ask;
    switch (ReadHandOverRequest(message)) {
    case HandOverRequest::Download:
        Say("download");
        if (ask) {
            switch (ReadOrder()) {
            case 'b':
                return HandOverReply::Refused;
            case 'c':
                return HandOverReply::Incomplete;
            case 'd':
                return HandOverReply::Unnotified;
            case 'x':
                std::_Exit(9);
            default:
                return HandOverReply::Accepted;
            }
        }
        return HandOverReply::Accepted;
    case HandOverRequest::Restore:
        Say("restore");
        return answer == Answer::Automatic ? HandOverReply::NoWindow : HandOverReply::Accepted;
    case HandOverRequest::None:
        break;
    }
    Say("none");
    return HandOverReply::Ignored;
}

int Serve(Answer answer) {
    if (!IsFirstInstance(kInstanceName, 0)) {
        Say("second");
        return 2;
    }
    HandOverServer server;
    if (!server.Listen(kInstanceName)) {
        Say("no socket");
        return 3;
    }
    Say("ready");
    std::vector<std::unique_ptr<HandOverPending>> held;
    for (;;) {
        pollfd watch[2] = {{server.Fd(), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (::poll(watch, 2, -1) < 0) {
            continue;
        }
        if (watch[1].revents != 0) {
            return 0;
        }
        if (watch[0].revents != 0) {
            server.ServeOneDeferred([answer, &held](const HandOverMessage& message,
                                                    std::unique_ptr<HandOverPending> sender) {
                if (answer == Answer::Held &&
                    ReadHandOverRequest(message) == HandOverRequest::Download) {
                    Say("held");
                    sender->Note(HandOverNote::Held);
                    held.push_back(std::move(sender));
                    return;
                }
                sender->Reply(Handle(message, answer));
            });
        }
    }
}

int Second(bool hasArgument, double seconds, double heldSeconds) {
    if (IsFirstInstance(kInstanceName, 0)) {
        Say("first");
        return 2;
    }
    Say("second");
    HandOverServer server;
    const InstanceStart start = StartAsSecondInstance(hasArgument, server, seconds, heldSeconds);
    if (start.runHere) {
        Say(server.Fd() >= 0 ? "run" : "run without socket");
        return 0;
    }
    WriteRunErrors(start.exitCode);
    return start.exitCode;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "hold") {
        if (!IsFirstInstance(kInstanceName, 0)) {
            Say("second");
            return 0;
        }
        Say("first");
        WaitForEndOfInput();
        return 0;
    }
    if (mode == "serve" && argc > 2) {
        const std::string answer = argv[2];
        return Serve(answer == "ask"         ? Answer::Ask
                     : answer == "closed"    ? Answer::Closed
                     : answer == "automatic" ? Answer::Automatic
                     : answer == "held"      ? Answer::Held
                                             : Answer::Accept);
    }
    if ((mode == "second" || mode == "plain") && argc > 2) {
        return Second(mode == "second", std::atof(argv[2]),
                      argc > 3 ? std::atof(argv[3]) : kHeldUpdateWaitSeconds);
    }
    std::fprintf(stderr, "usage: instance_child hold | serve ask|accept|closed|automatic|held | "
                         "second SECONDS [HELD] | plain SECONDS\n");
    return 64;
}
