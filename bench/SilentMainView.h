// The main window of the benchmarks that run the main window's commands: shows nothing, asks
// nothing, and its wait window is always open and never cancelled.
#pragma once

#include "bench/SilentMainWindow.h"
#include "mainwindow/MainController.h"
#include "mainwindow/WaitWindow.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace kurofel::bench {

class SilentMainView : public SilentWindow<MainWindowView>, private WaitWindow {
public:
    void ShowWaitWindow() override {}
    void CloseWaitWindow() override {}
    const WaitWindow& WaitWindowState() const override { return *this; }
    void CancelWaitWindow() override {}
    void ApplyDisplaySettings() override {}
    void EditDailyTask() override {}
    std::optional<std::filesystem::path> AskICalendarFile(const std::filesystem::path&,
                                                          std::string_view) override {
        return std::nullopt;
    }
    bool Exists() const override { return true; }
    bool Cancelled() const override { return false; }
};

} // namespace kurofel::bench
