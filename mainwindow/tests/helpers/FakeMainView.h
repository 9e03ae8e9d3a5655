// The main window as the controller tests see it: the recording window of the data
// operations, a wait window that is shown and cancelled on request, counters of the other
// requests.
#pragma once

#include "database/tests/MainDataFixture.h"
#include "mainwindow/MainController.h"
#include "mainwindow/WaitWindow.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kurofel::test {

class FakeView : public FakeMainWindowOf<MainWindowView>, private WaitWindow {
public:
    void ShowWaitWindow() override {
        waitShown = true;
        cancelled = false;
        ++waitWindowsShown;
    }
    void CloseWaitWindow() override { waitShown = false; }
    const WaitWindow& WaitWindowState() const override { return *this; }
    void CancelWaitWindow() override { cancelled = waitShown; }
    void ApplyDisplaySettings() override { ++displaySettingsApplied; }
    void EditDailyTask() override { ++taskEdits; }
    // Answers `chosenICalendarFile` and records where the dialog opened with which name.
    std::optional<std::filesystem::path> AskICalendarFile(const std::filesystem::path& startFolder,
                                                          std::string_view fileName) override {
        iCalendarDialogs.push_back(startFolder / fileName);
        return chosenICalendarFile;
    }

    bool Exists() const override { return waitShown; }
    bool Cancelled() const override { return cancelled; }

    bool waitShown = false;
    bool cancelled = false;
    int waitWindowsShown = 0;
    int displaySettingsApplied = 0;
    int taskEdits = 0;
    std::optional<std::filesystem::path> chosenICalendarFile;
    std::vector<std::filesystem::path> iCalendarDialogs;
};

// Records the status texts and the command states the window is shown.
class StatusLog : public MainStateObserver {
public:
    void StatusTextChanged(const std::string& text) override { texts.push_back(text); }
    void CommandStatesChanged(const CommandStates& states) override {
        commandStates.push_back(states);
    }
    bool Saw(const std::string& text) const {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    std::vector<std::string> texts;
    std::vector<CommandStates> commandStates;
};

} // namespace kurofel::test
