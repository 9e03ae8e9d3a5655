// A main window's data side in a temporary program folder, with a recording window and a
// clock that stands still: the fixture of the database tests.
#pragma once

#include "common/LogFile.h"
#include "database/MainData.h"
#include "database/MainState.h"
#include "database/MainWindowPort.h"
#include "database/OldDataConversion.h"
#include "settings/SetupConfig.h"
#include "tests/support/FixedClock.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <deque>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kurofel::test {

// Records what the operations ask of the window; questions take the queued answers
// (Yes when none is queued), the folder dialog answers `chosenFolder`, and the conversion
// window runs its conversion at once and is gone when it returns. `Port` is MainWindowPort or
// an interface built on it.
template <class Port = MainWindowPort> class FakeMainWindowOf : public RecordingUiPort<Port> {
public:
    void RequestClose() override { ++closeRequests; }
    void Beep() override { ++beeps; }
    void ViewLog() override { ++logViews; }
    std::optional<std::filesystem::path>
    ChooseFolder(std::string_view caption, std::string_view instruction,
                 const std::filesystem::path& startFolder) override {
        folderDialogs.push_back({std::string(caption), std::string(instruction), startFolder});
        return chosenFolder;
    }
    void ShowConvertWindow(MainData& data) override {
        ++convertWindows;
        try {
            ConvertMaster(data,
                          [this](const std::string& text) { convertProgress.push_back(text); });
        } catch (const std::exception& e) {
            convertErrors.emplace_back(e.what());
        }
    }
    bool ConvertWindowExists() override { return false; }
    // Takes the next queued answer; Cancel once they run out.
    bool AskRetryCancel(std::string_view warning) override {
        retryWarnings.emplace_back(warning);
        if (retryAnswers.empty()) {
            return false;
        }
        const bool retry = retryAnswers.front();
        retryAnswers.pop_front();
        return retry;
    }

    int closeRequests = 0;
    int beeps = 0;
    int logViews = 0;

    struct FolderDialog {
        std::string caption;
        std::string instruction;
        std::filesystem::path startFolder;
    };
    std::optional<std::filesystem::path> chosenFolder;
    std::vector<FolderDialog> folderDialogs;
    int convertWindows = 0;
    std::vector<std::string> convertProgress;
    std::vector<std::string> convertErrors;
    std::deque<bool> retryAnswers;
    std::vector<std::string> retryWarnings;
};

using FakeMainWindow = FakeMainWindowOf<>;

class MainDataTest : public ::testing::Test {
protected:
    MainDataTest() : setup(folder.Path()), data(folder.Path(), state, log, setup, window, clock) {
        log.SetLogFileName((folder.Path() / "Kurofel.log").string());
    }

    TempProgramFolder folder;
    FixedClock clock{EncodeDate(2026, 12, 14)};
    MainState state{clock};
    TLogFile log{clock};
    SetupConfig setup;
    FakeMainWindow window;
    MainData data;
};

} // namespace kurofel::test
