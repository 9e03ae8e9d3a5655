// The windows as the tests' logic sees them: a stand-in that keeps every question, message
// and status text it is given and answers the questions it was told to.
#pragma once

#include "common/UiPort.h"

#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace kurofel::test {

// `Port` is UiPort or an interface built on it; a fake of the larger interface derives from
// this and adds the rest.
template <class Port = UiPort> class RecordingUiPort : public Port {
public:
    // Takes the next queued answer; Yes once they run out.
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

    std::deque<bool> answers;
    std::vector<std::string> questions;
    std::vector<std::string> messages;
    std::vector<std::string> statusTexts;
};

using RecordingUi = RecordingUiPort<>;

} // namespace kurofel::test
