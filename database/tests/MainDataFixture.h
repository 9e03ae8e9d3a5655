// A main window's data side in a temporary program folder, with a recording window and a
// clock that stands still: the fixture of the database tests.
#pragma once

#include "common/LogFile.h"
#include "database/MainData.h"
#include "database/MainState.h"
#include "database/MainWindowPort.h"
#include "settings/SetupConfig.h"
#include "tests/support/FixedClock.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace kurofel::test {

// Records what the operations ask of the window; questions take the queued answers
// (Yes when none is queued).
class FakeMainWindow : public MainWindowPort {
public:
    bool AskYesNo(std::string_view question) override {
        questions.emplace_back(question);
        if (answers.empty()) {
            return true;
        }
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void ShowMessage(std::string_view text) override { messages.emplace_back(text); }
    void SetStatusText(std::string_view text) override { statusTexts.emplace_back(text); }
    void RequestClose() override { ++closeRequests; }
    void Beep() override { ++beeps; }
    void ViewLog() override { ++logViews; }

    std::deque<bool> answers;
    std::vector<std::string> questions;
    std::vector<std::string> messages;
    std::vector<std::string> statusTexts;
    int closeRequests = 0;
    int beeps = 0;
    int logViews = 0;
};

class MainDataTest : public ::testing::Test {
protected:
    MainDataTest() : setup(folder.Path()), data(folder.Path(), state, log, setup, window, clock) {
        log.SetLogFileName((folder.Path() / "Kurofel.log").string());
    }

    TempProgramFolder folder;
    FixedClock clock{EncodeDate(2026, 12, 14)};
    MainState state;
    TLogFile log{clock};
    SetupConfig setup;
    FakeMainWindow window;
    MainData data;
};

} // namespace kurofel::test
