// A main window for the benchmarks of the data operations: says yes, shows nothing, closes
// nothing.
#pragma once

#include "database/MainWindowPort.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace kurofel::bench {

// `Port` is the window interface it stands in for: MainWindowPort or one derived from it.
template <class Port = MainWindowPort> class SilentWindow : public Port {
public:
    bool AskYesNo(std::string_view) override { return true; }
    void ShowMessage(std::string_view) override {}
    void SetStatusText(std::string_view) override {}
    void RequestClose() override {}
    void Beep() override {}
    void ViewLog() override {}
    std::optional<std::filesystem::path> ChooseFolder(std::string_view, std::string_view,
                                                      const std::filesystem::path&) override {
        return std::nullopt;
    }
    void ShowConvertWindow(MainData&) override {}
    bool ConvertWindowExists() override { return false; }
    bool AskRetryCancel(std::string_view) override { return false; }
};

using SilentMainWindow = SilentWindow<>;

} // namespace kurofel::bench
