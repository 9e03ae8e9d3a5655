/*
 * Queues the run's display changes as events for the window's thread, which collects them all at
 * once with Take. Every public method locks mutex_ and appends through Post. A memo clear first
 * drops the memo events still queued, and consecutive status texts are merged into one event.
 */
#include "plugins/core/PlugInProgress.h"

namespace kurofel {
namespace {

// AddMemoTitle clears once more than this many lines were counted: after 101 lines the next title
// queues a clear, then itself, and the count restarts at 1. AddMemoLine never clears.
constexpr std::size_t kMemoLimit = 100;

} // namespace

void TPlugInProgress::SetPanelCaption(std::string_view caption) {
    std::lock_guard lock(mutex_);
    caption_ = caption;
    Post({PlugInEvent::Kind::PanelCaption, caption_, {}});
}

void TPlugInProgress::AppendToPanelCaptionOnce(std::string_view suffix) {
    std::lock_guard lock(mutex_);
    // A suffix already found anywhere in the caption is not added again, so repeated Skip clicks
    // add it only once.
    if (caption_.find(suffix) != std::string::npos) {
        return;
    }
    caption_ += suffix;
    Post({PlugInEvent::Kind::PanelCaption, caption_, {}});
}

std::string TPlugInProgress::PanelCaption() const {
    std::lock_guard lock(mutex_);
    return caption_;
}

void TPlugInProgress::ClearMemo() {
    std::lock_guard lock(mutex_);
    DropMemoEvents();
    memoLines_ = 0;
    Post({PlugInEvent::Kind::MemoClear, {}, {}});
}

void TPlugInProgress::AddMemoLine(std::string_view line) {
    std::lock_guard lock(mutex_);
    ++memoLines_;
    Post({PlugInEvent::Kind::MemoLine, std::string(line), {}});
}

void TPlugInProgress::AddMemoTitle(std::string_view title) {
    std::lock_guard lock(mutex_);
    if (memoLines_ > kMemoLimit) {
        DropMemoEvents();
        memoLines_ = 0;
        Post({PlugInEvent::Kind::MemoClear, {}, {}});
    }
    ++memoLines_;
    Post({PlugInEvent::Kind::MemoLine, std::string(title), {}});
}

void TPlugInProgress::SetStatusText(std::string_view text) {
    std::lock_guard lock(mutex_);
    // Only an unread status text at the queue's end is overwritten; a hint or any other event
    // between them keeps both texts.
    if (!events_.empty() && events_.back().kind == PlugInEvent::Kind::StatusText) {
        events_.back().Text = text;
        return;
    }
    Post({PlugInEvent::Kind::StatusText, std::string(text), {}});
}

void TPlugInProgress::SetStatusHint(std::string_view hint) {
    std::lock_guard lock(mutex_);
    Post({PlugInEvent::Kind::StatusHint, std::string(hint), {}});
}

void TPlugInProgress::SetButtons(const PlugInButtons& buttons) {
    std::lock_guard lock(mutex_);
    Post({PlugInEvent::Kind::Buttons, {}, buttons});
}

void TPlugInProgress::ExceptionShown() {
    std::lock_guard lock(mutex_);
    Post({PlugInEvent::Kind::ExceptionShown, {}, {}});
}

void TPlugInProgress::RunFinished() {
    std::lock_guard lock(mutex_);
    Post({PlugInEvent::Kind::RunFinished, {}, {}});
}

std::vector<PlugInEvent> TPlugInProgress::Take() {
    std::lock_guard lock(mutex_);
    std::vector<PlugInEvent> taken;
    // The swap leaves the queue empty for the next events.
    taken.swap(events_);
    return taken;
}

// Callers hold mutex_.
void TPlugInProgress::Post(PlugInEvent event) {
    events_.push_back(std::move(event));
}

// Lines still queued and the clears before them would be wiped by a new clear anyway;
// dropping them keeps the queue short when the window takes its events late.
void TPlugInProgress::DropMemoEvents() {
    std::erase_if(events_, [](const PlugInEvent& event) {
        return event.kind == PlugInEvent::Kind::MemoLine ||
               event.kind == PlugInEvent::Kind::MemoClear;
    });
}

} // namespace kurofel
