/*
 * Tests PasswordStore and the POP3 password helpers against FakeSecrets, an in-memory secret
 * backend whose State is owned by the fixture. Because each backend holds that State by reference,
 * a test can switch availability or refusal between calls, and every store built later sees what
 * an earlier one stored. When the backend is unavailable or refuses, the password falls back to a
 * private file under config. Once a password has moved into the store, the settings file keeps
 * only a marker in its hint. The session-bus test is the only one that uses the real backend
 * maker, with the environment variable swapped for each case.
 */
#include "settings/PasswordStore.h"

#include "common/PasswordScramble.h"
#include "settings/ProfileFile.h"
#include "settings/SetupConfig.h"
#include "settings/tests/SharedFileTests.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>
#include <optional>

namespace kurofel {
namespace {

// A secret store in memory that can be switched off or made to refuse.
class FakeSecrets : public SecretBackend {
public:
    // The State is a fixture member and outlives every FakeSecrets made from it, so it stands in
    // for a service that persists across program starts.
    struct State {
        bool available = true;
        bool refuses = false;
        std::optional<std::string> stored;
    };
    explicit FakeSecrets(State& state) : state_(state) {}
    bool Available() override { return state_.available; }
    std::optional<std::string> Lookup() override { return state_.stored; }
    // Returning false while refuses is set lets a test watch the store fall back to the file even
    // though the service reports itself available.
    bool Store(std::string_view password) override {
        if (state_.refuses) {
            return false;
        }
        state_.stored = std::string(password);
        return true;
    }
    bool Clear() override {
        state_.stored.reset();
        return true;
    }

private:
    // A reference, not a copy: flags the test changes after construction are seen by the backend
    // at once.
    State& state_;
};

struct PasswordStoreTest : ::testing::Test {
    test::TempProgramFolder folder;
    FakeSecrets::State secrets;
    std::filesystem::path file = folder / "config" / "pop3-password";

    // Each call builds a fresh store over the same State and path, which is how a test plays a
    // later start of the program.
    PasswordStore Store() { return PasswordStore(std::make_unique<FakeSecrets>(secrets), file); }
};

TEST_F(PasswordStoreTest, WithoutASecretServiceThePasswordGoesToAPrivateFile) {
    secrets.available = false;
    PasswordStore store = Store();
    EXPECT_EQ(store.Load(), "");
    store.Save("pa ss本");
    EXPECT_EQ(store.Load(), "pa ss本");
    EXPECT_FALSE(secrets.stored);
    // The fallback file must be readable by its owner only.
    EXPECT_EQ(test::FileMode(file), 0600u);
    // Saving an empty password deletes the file rather than leaving an empty one behind.
    store.Save("");
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(store.Load(), "");
}

TEST_F(PasswordStoreTest, TheSecretServiceTakesThePasswordAndNoFileStays) {
    secrets.available = false;
    // This store leaves old in the file; the next store, with the service on, must hand the
    // password to the service and delete that file.
    Store().Save("old");
    secrets.available = true;
    PasswordStore store = Store();
    store.Save("new");
    EXPECT_EQ(secrets.stored, "new");
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(store.Load(), "new");

    secrets.refuses = true;
    // When the service refuses, the password goes to the file again, as its plain bytes.
    store.Save("refused");
    EXPECT_EQ(test::ReadFileBytes(file), "refused");
}

TEST_F(PasswordStoreTest, WithoutASessionBusTheSecretServiceIsNotAvailable) {
    // Three cases: the variable unset, set empty, and an address naming a socket path that was
    // never created; none may count as available.
    for (const std::optional<std::string>& address :
         {std::optional<std::string>(), std::optional<std::string>(""),
          std::optional<std::string>("unix:path=" + (folder / "no-bus").string())}) {
        test::ScopedEnv env("DBUS_SESSION_BUS_ADDRESS", address);
        EXPECT_FALSE(MakeSecretServiceBackend()->Available()) << address.value_or("(unset)");
    }
}

TEST_F(PasswordStoreTest, AScrambledPasswordInTheSettingsMovesToTheStore) {
    secrets.available = false;
    const std::string scrambled = EncodePassword("secret");
    ASSERT_TRUE(IsScrambledPassword(scrambled));
    folder.WriteFile("Kurofel.ini",
                     "[TSetup]\r\nPOP3UserID_Text=me\r\nPOP3Password_Hint=" + scrambled + "\r\n");
    SetupConfig setup(folder.Path());
    setup.Load();
    PasswordStore store = Store();

    // The first load finds the 32-digit scrambled hint, decodes it, saves it to the store and
    // rewrites the hint as the marker, which the file shows as stored.
    EXPECT_EQ(LoadPop3Password(setup, store), "secret");
    EXPECT_EQ(store.Load(), "secret");
    EXPECT_EQ(setup.Text("POP3Password_Hint"), kPasswordHintMarker);
    const std::string ini = folder.ReadFile("Kurofel.ini");
    EXPECT_EQ(ini.find(scrambled), std::string::npos);
    EXPECT_EQ(ini, "[TSetup]\r\nPOP3UserID_Text=me\r\nPOP3Password_Hint=stored\r\n");
    // Later reads come from the store.
    EXPECT_EQ(LoadPop3Password(setup, store), "secret");
}

TEST_F(PasswordStoreTest, SavingLeavesOnlyTheMarkerInTheSettings) {
    secrets.available = false;
    SetupConfig setup(folder.Path());
    setup.Load();
    PasswordStore store = Store();
    SavePop3Password(setup, store, "typed password");
    EXPECT_EQ(ProfileFile(folder / "Kurofel.ini").ReadString("TSetup", "POP3Password_Hint", ""),
              "stored");
    EXPECT_EQ(folder.ReadFile("Kurofel.ini").find("typed"), std::string::npos);
    EXPECT_EQ(LoadPop3Password(setup, store), "typed password");

    // An empty password empties the hint rather than writing the marker; the default "-" not
    // coming back shows the key is still present.
    SavePop3Password(setup, store, "");
    EXPECT_EQ(ProfileFile(folder / "Kurofel.ini").ReadString("TSetup", "POP3Password_Hint", "-"),
              "");
    EXPECT_EQ(store.Load(), "");
}

// The length must be exactly 32 and every character a hex digit in either case: 31 digits fail,
// and so does a G in the last place.
TEST_F(PasswordStoreTest, OnlyThirtyTwoHexadecimalDigitsCountAsAScrambledPassword) {
    EXPECT_TRUE(IsScrambledPassword("0123456789abcdefABCDEF0123456789"));
    EXPECT_FALSE(IsScrambledPassword("0123456789abcdefABCDEF012345678"));
    EXPECT_FALSE(IsScrambledPassword("0123456789abcdefABCDEF012345678G"));
    EXPECT_FALSE(IsScrambledPassword(kPasswordHintMarker));
    EXPECT_FALSE(IsScrambledPassword(""));
}

} // namespace
} // namespace kurofel
