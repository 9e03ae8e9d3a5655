// What the program logic asks of the windows: questions, messages and the status
// line. The Qt windows implement it; tests use a recording fake.
#pragma once

#include <string>
#include <string_view>

namespace kurofel {

class UiPort {
public:
    virtual ~UiPort() = default;

    // A confirmation with the buttons Yes and No; true on Yes. CP932 text.
    virtual bool AskYesNo(std::string_view question) = 0;
    // An information message box. CP932 text.
    virtual void ShowMessage(std::string_view text) = 0;
    // The main window's status line. CP932 text.
    virtual void SetStatusText(std::string_view text) = 0;
};

} // namespace kurofel
