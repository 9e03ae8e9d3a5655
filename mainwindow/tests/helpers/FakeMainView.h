// A recording main window for the controller tests: the data operations' fake window, with
// a wait window that is shown, closed and cancelled as the controller asks.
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

class FakeView : public FakeMainWindow, public MainWindowView, private WaitWindow {
public:
    // MainWindowPort reaches the recording fake.
    bool AskYesNo(std::string_view q) override { return FakeMainWindow::AskYesNo(q); }
    void ShowMessage(std::string_view t) override { FakeMainWindow::ShowMessage(t); }
    void SetStatusText(std::string_view t) override { FakeMainWindow::SetStatusText(t); }
    void RequestClose() override { FakeMainWindow::RequestClose(); }
    void Beep() override { FakeMainWindow::Beep(); }
    void ViewLog() override { FakeMainWindow::ViewLog(); }
    std::optional<std::filesystem::path> ChooseFolder(std::string_view c, std::string_view i,
                                         const std::filesystem::path& s) override {
        return FakeMainWindow::ChooseFolder(c, i, s);
    }
    void ShowConvertWindow(MainData& d) override { FakeMainWindow::ShowConvertWindow(d); }
    bool ConvertWindowExists() override { return FakeMainWindow::ConvertWindowExists(); }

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

    bool Exists() const override { return waitShown; }
    bool Cancelled() const override { return cancelled; }

    bool waitShown = false;
    bool cancelled = false;
    int waitWindowsShown = 0;
    int displaySettingsApplied = 0;
    int taskEdits = 0;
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
