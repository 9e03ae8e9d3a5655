// main() of the widget test programs: one QApplication on the offscreen
// platform for every test of the program, in private user folders.
#include "tests/support/PrivateUserFolders.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    // Before the application, which reads the folders as it starts.
    const kurofel::test::PrivateUserFolders folders;
    // The programs the tests start pause for nothing: not before their lock (a random second
    // at most) nor between the parts of a split mail (5 s).
    setenv("KUROFEL_START_PAUSE_MS", "0", 1);
    setenv("KUROFEL_MAIL_PART_PAUSE_MS", "0", 1);
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
