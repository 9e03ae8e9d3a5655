/*
 * Tests the folder lookups. ProgramDir takes KUROFEL_HOME, made absolute against the current
 * folder, and falls back to the executable's folder when the variable is unset or empty.
 * ProgramFilesDir is the executable's folder whatever that variable says. ProgramFilesDirOf maps a
 * folder whose last level is exactly "plug-in" to its parent and leaves any other folder as it is.
 * HomeVariable sets or clears the variable for one scope and puts the old value back when the
 * scope ends.
 */
#include "platform/ProgramDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace kurofel {
namespace {

namespace fs = std::filesystem;

// Sets or clears KUROFEL_HOME for one test and puts the old value back.
class HomeVariable {
public:
    explicit HomeVariable(const char* value) {
        // The old value is copied first, since setenv or unsetenv may make the pointer stale.
        if (const char* old = std::getenv("KUROFEL_HOME")) {
            old_ = old;
        }
        // A null value clears the variable instead of setting it.
        if (value != nullptr) {
            setenv("KUROFEL_HOME", value, 1);
        } else {
            unsetenv("KUROFEL_HOME");
        }
    }
    ~HomeVariable() {
        // The variable is cleared again if it was unset before.
        if (old_) {
            setenv("KUROFEL_HOME", old_->c_str(), 1);
        } else {
            unsetenv("KUROFEL_HOME");
        }
    }

private:
    std::optional<std::string> old_;
};

TEST(ProgramDir, HomeVariableWinsAndIsMadeAbsolute) {
    {
        HomeVariable home("/opt/kurofel-home");
        EXPECT_EQ(ProgramDir(), fs::path("/opt/kurofel-home"));
    }
    {
        HomeVariable home("relative/home");
        // A relative value is resolved against the current folder.
        EXPECT_EQ(ProgramDir(), fs::current_path() / "relative/home");
    }
}

TEST(ProgramDir, WithoutTheVariableItIsTheExecutablesFolder) {
    // An empty value counts the same as no variable.
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        HomeVariable home(value);
        const fs::path dir = ProgramDir();
        EXPECT_TRUE(dir.is_absolute()) << dir;
        // The name the test program was started under, found apart from /proc/self/exe.
        EXPECT_TRUE(fs::is_regular_file(dir / program_invocation_short_name)) << dir;
    }
}

TEST(ProgramDir, TheProgramFilesAreBesideTheExecutableWhateverTheHomeIs) {
    for (const char* value : {static_cast<const char*>(nullptr), "/opt/kurofel-home"}) {
        HomeVariable home(value);
        const fs::path dir = ProgramFilesDir();
        EXPECT_TRUE(fs::is_regular_file(dir / program_invocation_short_name)) << dir;
    }
    // A plug-in runs from the main program's plug-in folder.
    EXPECT_EQ(ProgramFilesDirOf("/opt/Kurofel/plug-in"), fs::path("/opt/Kurofel"));
    EXPECT_EQ(ProgramFilesDirOf("/opt/Kurofel"), fs::path("/opt/Kurofel"));
    EXPECT_EQ(ProgramFilesDirOf("/opt/plug-ins"), fs::path("/opt/plug-ins"));
}

} // namespace
} // namespace kurofel
