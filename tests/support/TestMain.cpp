// main() of the test programs without widgets: every test runs in private user folders.
#include "tests/support/PrivateUserFolders.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    const kurofel::test::PrivateUserFolders folders;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
