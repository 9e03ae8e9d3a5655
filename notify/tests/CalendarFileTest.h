// The fixture of the calendar-file tests: a main window's data side in a temporary program
// folder, the default templates, a fixed time zone and one small book.
#pragma once

#include "database/tests/MainDataFixture.h"
#include "notify/BookInfo.h"
#include "notify/tests/SampleBook.h"
#include "regexp/AWKStr.h"
#include "settings/MacroConfig.h"
#include "tests/support/ScopedEnv.h"

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

namespace kurofel::test {

class CalendarFileTest : public MainDataTest {
protected:
    CalendarFileTest() : templates(folder.Path()) {
        UseTimeZone("Asia/Tokyo");
        clock.Set(TDateTime(EncodeDate(2005, 3, 7).Value + EncodeTime(15, 30, 12, 0).Value));
    }
    ~CalendarFileTest() override {
        tz.reset();
        ::tzset();
    }

    void UseTimeZone(const char* zone) {
        tz.emplace("TZ", zone);
        ::tzset();
    }

    MacroConfig templates;
    TAWKStr awk;
    std::optional<ScopedEnv> tz;
};

// UTF-8 text (a file name) as the bytes of a std::string.
inline std::string U8(std::u8string_view text) {
    return std::string(text.begin(), text.end());
}

// The expected file `name` of the golden folder.
inline std::string GoldenFile(const char* name) {
    return ReadFileBytes(std::filesystem::path(KUROFEL_NOTIFY_GOLDEN_DIR) / name);
}

} // namespace kurofel::test
