// What the data operations of the main window ask of the window itself, beyond questions,
// messages and the status line: to close, to beep at the end of an update, to show the log.
#pragma once

#include "common/UiPort.h"

namespace kurofel {

class MainWindowPort : public UiPort {
public:
    // Asks the main window to close (it closes once the running operation lets it).
    virtual void RequestClose() = 0;
    // The system beep that ends an update run.
    virtual void Beep() = 0;
    // Opens the log viewer.
    virtual void ViewLog() = 0;
};

} // namespace kurofel
