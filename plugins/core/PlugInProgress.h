// What a plug-in's run shows in its window, queued for the window to take: the panel
// caption, the memo of titles read, the status bar and the state of the four buttons.
// The run posts from its worker thread; the window polls Take() and applies the events
// in order. Texts are CP932.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kurofel {

// Enabled state of the buttons resume (Play), skip, stop and pause.
struct PlugInButtons {
    bool Play = false;
    bool Skip = true;
    bool Stop = true;
    bool Pause = true;

    bool operator==(const PlugInButtons&) const = default;
};

struct PlugInEvent {
    enum class Kind {
        PanelCaption,   // Text: the caption
        MemoClear,      // the memo is emptied
        MemoLine,       // Text: a line added to the memo
        StatusText,     // Text: the status bar's text
        StatusHint,     // Text: the status bar's hint
        Buttons,        // Buttons: which buttons are enabled
        ExceptionShown, // an exception was shown in the status bar and logged
        RunFinished,    // the download run has ended
    };
    Kind kind;
    std::string Text;
    PlugInButtons Buttons;
};

class TPlugInProgress {
public:
    void SetPanelCaption(std::string_view caption);
    // Appends `suffix` unless the caption already holds it.
    void AppendToPanelCaptionOnce(std::string_view suffix);
    std::string PanelCaption() const;

    void ClearMemo();
    void AddMemoLine(std::string_view line);
    // A title: the memo is emptied first when it holds more than 100 lines.
    void AddMemoTitle(std::string_view title);

    // Only the latest of several status texts in a row is kept for the window.
    void SetStatusText(std::string_view text);
    void SetStatusHint(std::string_view hint);
    void SetButtons(const PlugInButtons& buttons);
    void ExceptionShown();
    void RunFinished();

    // The events posted since the last call, oldest first.
    std::vector<PlugInEvent> Take();

private:
    void Post(PlugInEvent event);
    void DropMemoEvents();

    mutable std::mutex mutex_;
    std::vector<PlugInEvent> events_;
    std::string caption_;
    std::size_t memoLines_ = 0;
};

} // namespace kurofel
