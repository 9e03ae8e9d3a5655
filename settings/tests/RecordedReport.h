// A settings report whose lines are kept in order, as the log would take them: "W " before a
// plain line, "E " before an error line.
#pragma once

#include "settings/SettingsReport.h"

#include <string>
#include <string_view>
#include <vector>

namespace kurofel::test {

class RecordedReport {
public:
    RecordedReport() {
        report.SetWriter([this](std::string_view line, bool isError) {
            lines.push_back((isError ? "E " : "W ") + std::string(line));
            return true;
        });
    }
    RecordedReport(const RecordedReport&) = delete;
    RecordedReport& operator=(const RecordedReport&) = delete;

    SettingsReport report;
    std::vector<std::string> lines;
};

} // namespace kurofel::test
