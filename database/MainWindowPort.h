// What the data operations of the main window ask of the window itself, beyond questions,
// messages and the status line: to close, to beep at the end of an update, to show the log,
// to let the user pick a folder, and to run the conversion window of the previous data format.
#pragma once

#include "common/UiPort.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace kurofel {

class MainData;

class MainWindowPort : public UiPort {
public:
    // Asks the main window to close (it closes once the running operation lets it).
    virtual void RequestClose() = 0;
    // The system beep that ends an update run.
    virtual void Beep() = 0;
    // Opens the log viewer.
    virtual void ViewLog() = 0;
    // The folder dialog with its caption and instruction text (CP932), opened at
    // `startFolder`; the chosen folder, or nothing when the user cancelled.
    virtual std::optional<std::filesystem::path>
    ChooseFolder(std::string_view caption, std::string_view instruction,
                 const std::filesystem::path& startFolder) = 0;
    // A warning box with the buttons Retry and Cancel (CP932 text); true on Retry.
    virtual bool AskRetryCancel(std::string_view warning) = 0;
    // Creates the conversion window when none exists and shows it; on its first activation it
    // runs ConvertMaster on `data` and then closes itself, also after an error.
    virtual void ShowConvertWindow(MainData& data) = 0;
    // Whether the conversion window still exists.
    virtual bool ConvertWindowExists() = 0;
};

} // namespace kurofel
