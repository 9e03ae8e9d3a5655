/*
 * Tests ChildProcess and RunChild. They cover how the child's environment is built from the
 * caller's and how a test talks to the child over pipes. They also cover redirecting its streams
 * from a file and to the null device, and how its end is reported. Finally, a program that cannot
 * start must throw from the constructor and give -1 from RunChild.
 */
#include "tests/support/ChildProcess.h"

#include "tests/support/Cat.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>
#include <string>

namespace kurofel::test {
namespace {

TEST(ChildProcess, TheEnvironmentIsTheCallersLessTheUnsetAndWithTheSetOnes) {
    ScopedEnv kept("KUROFEL_CHILD_KEPT", "caller");
    ScopedEnv dropped("KUROFEL_CHILD_DROPPED", "caller");
    ScopedEnv replaced("KUROFEL_CHILD_REPLACED", "caller");
    ChildOptions options;
    options.unset = {"KUROFEL_CHILD_DROPPED"};
    // "a=b c" shows that only the first "=" splits the name from the value and that a space is
    // kept.
    options.set = {"KUROFEL_CHILD_REPLACED=child", "KUROFEL_CHILD_NEW=a=b c"};
    options.output = ChildStream::Pipe;
    const ChildResult run = RunChild({"env"}, options);
    ASSERT_EQ(run.exitCode, 0);
    // The leading newline lets every variable, the first included, be matched as "\nNAME=value\n",
    // so a name that merely ends another's cannot match.
    const std::string variables = "\n" + run.output;
    for (const char* present :
         {"KUROFEL_CHILD_KEPT=caller", "KUROFEL_CHILD_REPLACED=child", "KUROFEL_CHILD_NEW=a=b c"}) {
        EXPECT_NE(variables.find(Cat("\n", present, "\n")), std::string::npos) << present;
    }
    // Matching "\nNAME=" with no value catches the variable whatever value it has.
    for (const char* absent : {"KUROFEL_CHILD_DROPPED=", "KUROFEL_CHILD_REPLACED=caller"}) {
        EXPECT_EQ(variables.find("\n" + std::string(absent)), std::string::npos) << absent;
    }
}

TEST(ChildProcess, TalksOverItsPipesLineByLine) {
    ChildOptions options;
    options.input = ChildStream::Pipe;
    options.output = ChildStream::Pipe;
    options.errors = ChildStream::Pipe;
    ChildProcess child(
        {"sh", "-c", "while read -r line; do echo \"got $line\"; done; echo end >&2; exit 3"},
        options);
    ASSERT_TRUE(child.Write("one\n"));
    EXPECT_EQ(child.ReadLine(), "got one");
    // After one line, the loop blocks in `read`, so the child is still alive.
    EXPECT_TRUE(child.Running()) << "it waits for more input";
    ASSERT_TRUE(child.Write("two\nthree\n"));
    EXPECT_EQ(child.ReadLine(), "got two");
    // Closing input ends the loop; the child then writes "end" to its error stream and exits with
    // 3. The expected text holds both the output line and that error line.
    child.CloseInput();
    EXPECT_EQ(child.ReadAll(), "got three\nend\n");
    EXPECT_EQ(child.ReadLine(), "") << "the output has ended";
    EXPECT_EQ(child.Wait(), 3);
    EXPECT_FALSE(child.Running());
}

TEST(ChildProcess, StreamsComeFromAFileAndGoToTheNullDevice) {
    TempProgramFolder folder;
    folder.WriteFile("input.txt", "from the file\n");
    ChildOptions options;
    options.inputFile = folder / "input.txt";
    options.output = ChildStream::Pipe;
    options.errors = ChildStream::Discard;
    const ChildResult run =
        RunChild({"sh", "-c", "cat; echo lost >&2; readlink /proc/self/fd/2"}, options);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "from the file\n/dev/null\n");
}

TEST(ChildProcess, HowItEndedIsItsExitCodeOrItsSignal) {
    ChildOptions options;
    options.input = ChildStream::Pipe;
    ChildProcess waiting({"cat"}, options);
    EXPECT_TRUE(waiting.Running());
    waiting.Signal(SIGTERM);
    // A child ended by a signal is reported as 128 plus the signal number, e.g. 143 for SIGTERM
    // (15 on Linux).
    EXPECT_EQ(waiting.Wait(), 128 + SIGTERM);

    // One that has not ended when the wait is over is killed.
    ChildProcess stuck({"cat"}, options);
    // Wait(0) allows no time, and cat still waits on its open input pipe, so it is killed and -1
    // is returned. A later Wait also returns -1.
    EXPECT_EQ(stuck.Wait(0), -1);
    EXPECT_FALSE(stuck.Running());
    EXPECT_EQ(stuck.Wait(), -1);
}

TEST(ChildProcess, AProgramThatCannotStartIsAnError) {
    TempProgramFolder folder;
    folder.WriteFile("not-a-program", "text\n");
    for (const std::string& program :
         {std::string("kurofel-no-such-program"), (folder / "not-a-program").string()}) {
        SCOPED_TRACE(program);
        EXPECT_THROW(ChildProcess({program}), std::runtime_error);
        EXPECT_EQ(RunChild({program}).exitCode, -1);
    }
}

} // namespace
} // namespace kurofel::test
