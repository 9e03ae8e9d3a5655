#include "settings/TaskCommand.h"

#include "settings/tests/FakeTaskTools.h"
#include "tests/support/Cp932Text.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace kurofel {
namespace {

// A scheduler tool that fails says why on stderr: the words come back with the result, and
// the failure text gives them, trimmed to one line, after the command and its exit code.
TEST(TaskCommandTest, AFailedToolsStderrIsKeptAndFollowsTheCommandInTheFailure) {
    test::TempProgramFolder folder;
    const auto tool = folder / "systemctl";
    test::WriteProgram(tool, "#!/bin/sh\n"
                             "echo 'the answer'\n"
                             "printf '  Failed to connect to bus: No such file or directory\\n"
                             "\\n\\tsecond\\tline \\n' >&2\n"
                             "exit 1\n");
    const std::vector<std::string> argv{tool.string(), "--user", "daemon-reload"};

    const TaskCommandResult result = RunTaskCommand(argv);
    EXPECT_TRUE(result.started);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.output, "the answer\n");
    EXPECT_EQ(result.errors,
              "  Failed to connect to bus: No such file or directory\n\n\tsecond\tline \n");
    EXPECT_EQ(TaskCommandFailure(argv, result),
              "(systemctl --user daemon-reload: 終了コード 1: Failed to connect to bus: "
              "No such file or directory / second line)");
}

// A tool that pours out its stderr costs a bounded amount: the result keeps the start, and
// the failure text a few hundred bytes of it.
TEST(TaskCommandTest, AFloodOnStderrIsKeptOnlyInPart) {
    test::TempProgramFolder folder;
    const auto tool = folder / "crontab";
    test::WriteProgram(tool, "#!/bin/sh\n"
                             "head -c 100000 /dev/zero | tr '\\0' 'x' >&2\n"
                             "exit 2\n");
    const std::vector<std::string> argv{tool.string(), "-"};

    const TaskCommandResult result = RunTaskCommand(argv, std::string("input"));
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.errors, std::string(kMaxTaskCommandErrors, 'x'));
    const std::string failure = TaskCommandFailure(argv, result);
    EXPECT_TRUE(failure.starts_with("(crontab -: 終了コード 2: xxx")) << test::Utf8(failure);
    EXPECT_TRUE(failure.ends_with("xxx...)")) << test::Utf8(failure);
    EXPECT_LT(failure.size(), 400u);
}

// A tool that says nothing leaves the failure text as it was.
TEST(TaskCommandTest, ASilentFailureNamesTheCommandAndTheExitCodeOnly) {
    test::TempProgramFolder folder;
    const auto tool = folder / "systemctl";
    test::WriteProgram(tool, "#!/bin/sh\nexit 3\n");
    const std::vector<std::string> argv{tool.string(), "--user", "is-enabled", "x.timer"};
    EXPECT_EQ(TaskCommandFailure(argv, RunTaskCommand(argv)),
              "(systemctl --user is-enabled x.timer: 終了コード 3)");
}

} // namespace
} // namespace kurofel
