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

    bool Exists() const override { return waitShown; }
    bool Cancelled() const override { return cancelled; }

    bool waitShown = false;
    bool cancelled = false;
    int waitWindowsShown = 0;
    int displaySettingsApplied = 0;
    int taskEdits = 0;
};

} // namespace kurofel::test
