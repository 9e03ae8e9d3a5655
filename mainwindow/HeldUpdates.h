// The update requests of second starts that the main window does not answer at once: those
// that wait for an update under way, and those held until the window can run one. Decides what
// each request waits for, tells its start how it stands (held while what it waits for waits on
// the user's answer, taken up once it no longer does) and answers each with its update's status.
#pragma once

#include "mainwindow/HandOverRequest.h"
#include "platform/HandOver.h"

#include <functional>
#include <memory>
#include <vector>

namespace kurofel {

class HeldUpdates {
public:
    // How the window stands when a request comes.
    struct Window {
        // The window has closed; the process may live on until its update ends.
        bool closed = false;
        // An update is under way.
        bool updateRunning = false;
        // An update asks whether to connect before it begins (MainState::updateAsking).
        bool updateAsking = false;
        // The start-up, queued when the window was shown, has not ended.
        bool startUpPending = false;
        // The window of an automatic run, whose start-up asks nothing and goes on to its update.
        bool automaticRun = false;
    };

    using Serve = std::function<HandOverReply()>;

    HeldUpdates() = default;
    HeldUpdates(const HeldUpdates&) = delete;
    HeldUpdates& operator=(const HeldUpdates&) = delete;

    // Takes a request from a second start. A closed window answers Ignored. An update request
    // joins the update under way, or is held while the window cannot run an update yet; every
    // other request is answered with what `serve` returns (it runs the update, or brings the
    // window back).
    void Take(HandOverRequest request, std::unique_ptr<HandOverPending> sender,
              const Window& window, const Serve& serve);
    // An update has begun: the held requests whose starts still wait join it.
    void UpdateStarted();
    // The update under way has ended: each request that waited for it gets `reply`.
    void UpdateEnded(HandOverReply reply);
    // Requests are held for an update that the window is to run once it can.
    bool AnyHeld() const { return !held_.empty(); }
    // One update for all held requests whose starts still wait: `runUpdate` runs it, unless
    // every start has given up, and each gets its status.
    void ServeHeld(const Serve& runUpdate);
    // The window has closed: the requests held and those that wait for the update under way
    // are answered Ignored.
    void WindowClosed();
    // How many questions of the window (modal windows, each with its own event loop) are
    // open: an update that asks one, or runs below it, waits for the user's answer.
    void QuestionsOpen(int count);

private:
    bool UpdateWaitsOnUser() const;
    // Sends `note` to every start that waits for the update under way.
    void NoteWaiting(HandOverNote note);
    // Answers `senders` with what `serve` returns; meanwhile they wait as if for the update
    // under way.
    void ServeNow(std::vector<std::unique_ptr<HandOverPending>> senders, const Serve& serve);

    // Answered when the update under way ends.
    std::vector<std::unique_ptr<HandOverPending>> waitingForUpdate_;
    // Answered with what they are being served now, once that has returned.
    std::vector<std::unique_ptr<HandOverPending>> beingServed_;
    // Join the update that begins next, or get one of their own once the window can run it.
    std::vector<std::unique_ptr<HandOverPending>> held_;
    int questionsOpen_ = 0;
    // The questions already open when the update began: it runs inside their event loops
    // rather than waiting for them.
    int questionsBelowUpdate_ = 0;
};

} // namespace kurofel
