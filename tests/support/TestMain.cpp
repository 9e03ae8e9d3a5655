// main() of the test programs without widgets: every test runs in private user folders.
#include "tests/support/PrivateUserFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    const kurofel::test::PrivateUserFolders folders;
    // The programs the tests start pause for nothing: not before their lock (a random second
    // at most) nor between the parts of a split mail (5 s).
    setenv("KUROFEL_START_PAUSE_MS", "0", 1);
    setenv("KUROFEL_MAIL_PART_PAUSE_MS", "0", 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
