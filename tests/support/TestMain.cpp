// main() of the test programs without widgets: every test runs in private user folders.
#include "tests/support/PrivateUserFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    const kurofel::test::PrivateUserFolders folders;
    // The programs the tests start take their lock without the random pause of a real start.
    setenv("KUROFEL_START_PAUSE_MS", "0", 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
