// The mail tests' common ground: settings in a temporary program folder pointed at a
// scripted server, a log file to read back, the user's cancel flag and the collected trace.
#pragma once

#include "common/LogFile.h"
#include "common/Waits.h"
#include "notify/Pop3Login.h"
#include "notify/SmtpTransport.h"
#include "settings/SetupConfig.h"
#include "tests/support/ScriptedMailServer.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kurofel::test {

class MailServerFixture : public ::testing::Test {
protected:
    MailServerFixture() {
        log.SetLogFileName((folder / "Kurofel.log").string());
        log.SetActive(true);
        smtp.Trace = [this](std::string_view line) { trace += std::string(line) + "\n"; };
        pop3.Trace = smtp.Trace;
    }
    ~MailServerFixture() override { SetMessagePump({}); }

    void UseServer(const ScriptedMailServer& server, std::string timeOut = "60") {
        setup.SetText("SmtpServer_Text", "127.0.0.1");
        setup.SetText("SMTPPort_Text", std::to_string(server.SmtpPort()));
        setup.SetText("POP3ServerAddress_Text", " 127.0.0.1 ");
        setup.SetText("POP3ServerPort_Text", std::to_string(server.Pop3Port()));
        setup.SetText("POP3UserID_Text", "reader ");
        setup.SetText("TimeOut_Text", timeOut);
    }

    std::string LogText() const { return folder.ReadFile("Kurofel.log"); }

    // The journal entries of one server ("smtp " or "pop3 ").
    static std::vector<std::string> Entries(const ScriptedMailServer& server,
                                            std::string_view prefix) {
        std::vector<std::string> entries;
        for (const std::string& entry : server.Journal()) {
            if (entry.starts_with(prefix)) {
                entries.push_back(entry);
            }
        }
        return entries;
    }

    // Where the first entry starting with `prefix` stands in the journal; -1 when none does.
    static long Position(const ScriptedMailServer& server, std::string_view prefix) {
        const std::vector<std::string> journal = server.Journal();
        const auto found = std::find_if(journal.begin(), journal.end(), [&](const auto& entry) {
            return entry.starts_with(prefix);
        });
        return found == journal.end() ? -1 : static_cast<long>(found - journal.begin());
    }

    TempProgramFolder folder;
    SetupConfig setup{folder.Path()};
    TLogFile log;
    bool cancel = false;
    std::string password = "s3cr3t-Pw";
    std::string trace;
    SmtpTransport smtp{setup, [this] { return cancel; },
                       [this](std::string_view text) { log.WriteLog(text, true); }};
    Pop3Login pop3{setup, [this] { return password; }, [this] { return cancel; },
                   [this](std::string_view text) { log.WriteLog(text, true); }};
};

} // namespace kurofel::test
