// The main window as the controller tests see it: the recording window of the data
// operations, a wait window that is shown and cancelled on request, counters of the other
// requests.
#pragma once

#include "database/tests/MainDataFixture.h"
#include "mainwindow/MainController.h"
#include "mainwindow/WaitWindow.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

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

} // namespace kurofel::test
