#include "mainwindow/HeldUpdates.h"

#include "common/EndStep.h"

#include <optional>
#include <utility>

namespace kurofel {
namespace {

using Senders = std::vector<std::unique_ptr<HandOverPending>>;

// The held senders that still wait, told that their update is under way.
Senders TakeUpHeld(Senders& held) {
    Senders taken;
    for (std::unique_ptr<HandOverPending>& sender : held) {
        // One that gave up has told its scheduler that the update failed; none runs for it.
        if (!sender->SenderGone()) {
            sender->Note(HandOverNote::Taken);
            taken.push_back(std::move(sender));
        }
    }
    held.clear();
    return taken;
}

void AnswerAll(Senders& senders, HandOverReply reply) {
    for (const std::unique_ptr<HandOverPending>& sender : senders) {
        sender->Reply(reply);
    }
    senders.clear();
}

} // namespace

void HeldUpdates::Take(HandOverRequest request, std::unique_ptr<HandOverPending> sender,
                       const Window& window, const Serve& serve) {
    // The process may live on after its window has closed, until its update ends; a second
    // start then waits for it to go and runs on its own.
    if (window.closed) {
        sender->Reply(HandOverReply::Ignored);
        return;
    }
    if (request != HandOverRequest::Download) {
        sender->Reply(serve());
        return;
    }
    // A second start's update that comes while an update runs is that update: its sender
    // waits for it to end, and learns that it is held while that update waits for a question
    // to be answered.
    if (window.updateRunning) {
        if (UpdateWaitsOnUser()) {
            sender->Note(HandOverNote::Held);
        }
        waitingForUpdate_.push_back(std::move(sender));
        return;
    }
    // A request served from inside the start-up (while it asks a question, say) would run
    // the update before the user's settings and templates are loaded; one served while an
    // update asks whether to connect would run a second update inside the first. The sender
    // learns that it is held when a question may wait for an answer that never comes; the
    // start-up of an automatic run asks nothing and goes on to its update.
    if (window.updateAsking || window.startUpPending) {
        if (!window.automaticRun) {
            sender->Note(HandOverNote::Held);
        }
        held_.push_back(std::move(sender));
        return;
    }
    Senders one;
    one.push_back(std::move(sender));
    ServeNow(std::move(one), serve);
}

void HeldUpdates::UpdateStarted() {
    questionsBelowUpdate_ = questionsOpen_;
    for (std::unique_ptr<HandOverPending>& sender : TakeUpHeld(held_)) {
        waitingForUpdate_.push_back(std::move(sender));
    }
}

void HeldUpdates::UpdateEnded(HandOverReply reply) {
    AnswerAll(waitingForUpdate_, reply);
}

void HeldUpdates::ServeHeld(const Serve& runUpdate) {
    Senders held = TakeUpHeld(held_);
    if (!held.empty()) {
        ServeNow(std::move(held), runUpdate);
    }
}

void HeldUpdates::WindowClosed() {
    // Second starts waiting for the running update would only learn that it was cancelled;
    // answered now, they wait for this process to go and run on their own.
    AnswerAll(waitingForUpdate_, HandOverReply::Ignored);
    AnswerAll(held_, HandOverReply::Ignored);
}

void HeldUpdates::QuestionsOpen(int count) {
    const bool waited = UpdateWaitsOnUser();
    questionsOpen_ = count;
    const bool waits = UpdateWaitsOnUser();
    if (waits != waited) {
        NoteWaiting(waits ? HandOverNote::Held : HandOverNote::Taken);
    }
}

bool HeldUpdates::UpdateWaitsOnUser() const {
    return questionsOpen_ > questionsBelowUpdate_;
}

void HeldUpdates::NoteWaiting(HandOverNote note) {
    for (Senders* senders : {&waitingForUpdate_, &beingServed_}) {
        for (const std::unique_ptr<HandOverPending>& sender : *senders) {
            sender->Note(note);
        }
    }
}

void HeldUpdates::ServeNow(Senders senders, const Serve& serve) {
    // Answered once `serve` has returned rather than with the update's end: a refused update
    // has no end.
    const std::size_t first = beingServed_.size();
    for (std::unique_ptr<HandOverPending>& sender : senders) {
        beingServed_.push_back(std::move(sender));
    }
    std::optional<HandOverReply> reply;
    RunThenEnd([&] { reply = serve(); },
               [&] {
                   // When `serve` failed, its senders see the connection close unanswered.
                   const auto served = beingServed_.begin() + static_cast<std::ptrdiff_t>(first);
                   if (reply) {
                       for (auto sender = served; sender != beingServed_.end(); ++sender) {
                           (*sender)->Reply(*reply);
                       }
                   }
                   beingServed_.erase(served, beingServed_.end());
               });
}

} // namespace kurofel
