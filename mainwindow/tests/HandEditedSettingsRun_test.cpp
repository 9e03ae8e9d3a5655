// The automatic run of the real program over a settings file that a user edited by hand: a
// value that could not be written back, or a list that claims more lines than it holds, costs
// one warning in the log and leaves a clean file that keeps every line, never the run.
#include "common/LogFile.h"
#include "settings/ProfileFile.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Cp932Text.h"
#include "tests/support/ScopedRuntimeDir.h"
#include "tests/support/TempInstall.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace kurofel {
namespace {

using namespace std::string_literals;
using test::ChildOptions;
using test::ChildProcess;
using test::ChildStream;

int Count(const std::string& text, std::string_view part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

constexpr std::string_view kBodySection = "TSetupMacro.MacroMailBody_Lines";

TEST(HandEditedSettingsRun, AnUnwritableValueOrAnInflatedCountCostsOneWarningAndNoRun) {
    const struct {
        const char* name;
        std::string section; // the mail body section as the user left it
        std::string warning; // the one warning line that names the fault
        std::vector<std::string> body;
    } cases[] = {
        {"NUL",
         "Count=2\r\nItem0=%タイトル\r\nItem1=****\0****\r\n"s,
         "設定の値にあったNUL文字を取り除きました: [TSetupMacro.MacroMailBody_Lines] Item1",
         {"%タイトル", "********"}},
        {"Count",
         "Count=100000\r\nItem0=%タイトル\r\n",
         "設定の一覧の件数が正しくないので最後の項目まで読み込みます: "
         "[TSetupMacro.MacroMailBody_Lines] Count=100000 (1行)",
         {"%タイトル"}},
        {"gap",
         "Count=5\r\nItem0=%タイトル\r\nItem1=%発売日\r\nItem3=URL: %URL\r\n",
         "設定の一覧の件数が正しくないので最後の項目まで読み込みます: "
         "[TSetupMacro.MacroMailBody_Lines] Count=5 (4行)",
         {"%タイトル", "%発売日", "", "URL: %URL"}},
    };
    test::TempInstall install(KUROFEL_PROGRAM);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempProgramFolder home;
        test::ScopedRuntimeDir runtime;
        home.WriteIdlePlugIn();
        home.WriteFile("Kurofel.ini", "[" + std::string(kBodySection) + "]\r\n" + c.section);
        ChildOptions options;
        options.output = ChildStream::Pipe;
        options.errors = ChildStream::Pipe;
        // As a scheduler starts it: no display, and the user's folders under the test's HOME.
        options.unset = {"DISPLAY",       "WAYLAND_DISPLAY", "XDG_CONFIG_HOME",
                         "XDG_DATA_HOME", "XDG_CACHE_HOME",  "XDG_STATE_HOME"};
        options.set = {"HOME=" + home.Path().string(), "KUROFEL_HOME=" + home.Path().string()};
        ChildProcess run({install.Program().string(), "/auto"}, options);

        EXPECT_EQ(run.ReadAll(), "");
        EXPECT_EQ(run.Wait(), 0);
        const std::string log = home.ReadFile("Kurofel.log");
        EXPECT_EQ(Count(log, c.warning), 1) << test::Utf8(log);
        EXPECT_EQ(Count(log, kLogErrorMark), 0) << test::Utf8(log);
        const std::string ini = home.ReadFile("Kurofel.ini");
        EXPECT_EQ(ini.find('\0'), std::string::npos);
        const ProfileFile after(home / "Kurofel.ini");
        EXPECT_EQ(after.ReadString(kBodySection, "Count", "-"), std::to_string(c.body.size()));
        EXPECT_EQ(after.ReadSection(kBodySection).size(), c.body.size() + 1);
        for (std::size_t item = 0; item < c.body.size(); ++item) {
            EXPECT_EQ(after.ReadRawString(kBodySection, "Item" + std::to_string(item), "-"),
                      c.body[item]);
        }
    }
}

} // namespace
} // namespace kurofel
