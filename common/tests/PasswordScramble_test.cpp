/*
 * Tests how a password is scrambled for storage with a key tied to the machine. The key is the
 * upper-case MD5 hex of the identity text, read from the first file in a list that holds non-blank
 * text. The password is padded with blanks or cut to 16 bytes, XORed with the key and written as
 * 32 hex digits. Decoding reverses this and keeps the padding. The fixture writes made-up identity
 * files so each test picks its key.
 */
#include "common/PasswordScramble.h"

#include "tests/support/Cp932Text.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

namespace kurofel {
namespace {

using std::filesystem::path;

// Identity files of made-up machines in a private folder.
class PasswordScramble : public ::testing::Test {
protected:
    // Writes one identity file and returns it as a one-item list, the form the encode and decode
    // calls take.
    std::vector<path> Machine(std::string_view name, std::string_view idFileText) {
        folder_.WriteFile(name, idFileText);
        return {folder_ / name};
    }
    path Missing() const { return folder_ / "no-such-machine-id"; }

    test::TempProgramFolder folder_;
};

TEST_F(PasswordScramble, KeyIsTheUpperCaseMd5OfTheIdentityText) {
    EXPECT_EQ(MachineKeyFromText("abc"), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(MachineKeyFromText(""), "D41D8CD98F00B204E9800998ECF8427E");
}

TEST_F(PasswordScramble, StoredFormIsThePaddedPasswordXoredWithTheKey) {
    // Expected forms computed apart: (password + blanks)[0..16) XOR MD5("abc").
    const auto abc = Machine("abc-id", "abc\n");
    struct Case {
        std::string password, stored, decoded;
    } cases[] = {
        {"", "B02170B81CF26F90F6B61F5D08C15F52", std::string(16, ' ')},
        {"Kurofel", "DB7422F75AB72390F6B61F5D08C15F52", "Kurofel         "},
        {"ABCDEFGHIJKLMNOPQRST", "D14313DC799408F89FDC743165AF3022", "ABCDEFGHIJKLMNOP"},
    };
    // Decoding gives back exactly 16 bytes: a short password keeps its blank padding and a long
    // one loses everything past the sixteenth byte.
    for (const auto& c : cases) {
        EXPECT_EQ(EncodePassword(c.password, abc), c.stored) << c.password;
        EXPECT_EQ(DecodePassword(c.stored, abc), c.decoded) << c.password;
    }
}

TEST_F(PasswordScramble, RoundTripsOnTheSameMachineAndDiffersOnAnother) {
    const auto one = Machine("one", "3d1219c7c4c5404aaa1f6d2a48adfda4\n");
    const auto other = Machine("other", "0123456789abcdef0123456789abcdef\n");
    const std::string password = "パス word";
    const std::string stored = EncodePassword(password, one);
    EXPECT_EQ(stored.size(), 32u);
    EXPECT_EQ(EncodePassword(password, one), stored);
    // Seven blanks pad it, so the literal takes nine bytes in the program's encoding.
    EXPECT_EQ(DecodePassword(stored, one), password + "       ");
    EXPECT_NE(EncodePassword(password, other), stored);
    EXPECT_NE(DecodePassword(stored, other), DecodePassword(stored, one));
    // The real machine gives a stable form too.
    EXPECT_EQ(EncodePassword(password), EncodePassword(password));
    EXPECT_EQ(DecodePassword(EncodePassword(password)), password + "       ");
}

TEST_F(PasswordScramble, AHalfDoubleByteCharacterIsNotKept) {
    const auto abc = Machine("abc-id", "abc");
    // The 16th byte is the lead byte of "あ": the cut steps back before it.
    const std::string password = "123456789012345あ";
    // The lead byte is dropped and a blank fills its place, so no half character is decoded.
    EXPECT_EQ(DecodePassword(EncodePassword(password, abc), abc), "123456789012345 ");
}

TEST_F(PasswordScramble, StoredTextOfAnotherLengthDecodesToEmpty) {
    const auto abc = Machine("abc-id", "abc");
    for (std::size_t length : {0u, 31u, 33u}) {
        // Only exactly 32 characters are decoded; any other length, including empty, gives an
        // empty result rather than a partial one.
        EXPECT_EQ(DecodePassword(std::string(length, 'A'), abc), "") << length;
    }
}

TEST_F(PasswordScramble, NonHexadecimalDigitsCountAsZero) {
    const auto abc = Machine("abc-id", "abc");
    const std::string stored = "DB7422F75AB72390F6B61F5D08C15F52";
    for (std::size_t at : {0u, 7u, 31u}) {
        for (char bad : {'G', 'z', ' ', '\x82'}) {
            std::string broken = stored, zeroed = stored;
            broken[at] = bad;
            zeroed[at] = '0';
            // A non-hex character, even a CP932 lead byte, decodes like '0' at that place.
            EXPECT_EQ(DecodePassword(broken, abc), DecodePassword(zeroed, abc))
                << at << " " << test::ShowBytes(std::string(1, bad));
        }
    }
    std::string lower = stored;
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // Lower-case hex digits read the same as upper-case.
    EXPECT_EQ(DecodePassword(lower, abc), "Kurofel         ");
}

TEST_F(PasswordScramble, IdentityFallsBackToTheNextFileThenToTheEmptyVolumeForm) {
    const auto second = Machine("second", "abc\n");
    const auto blank = Machine("blank", " \r\n");
    // Missing files and files of only blanks and line ends are skipped, and the text read is
    // trimmed.
    EXPECT_EQ(MachineIdText({Missing(), second[0]}), "abc");
    EXPECT_EQ(MachineIdText({blank[0], second[0]}), "abc");
    EXPECT_EQ(MachineIdText({Missing(), blank[0]}), "00000000:");
    // With no usable file the fixed text "00000000:" stands in for the identity, and the key
    // follows from it as the next checks show.
    EXPECT_EQ(MachineIdText({}), "00000000:");

    const auto emptyVolume = Machine("empty-volume", "00000000:");
    EXPECT_EQ(EncodePassword("x", {Missing(), Missing()}), EncodePassword("x", emptyVolume));
    EXPECT_EQ(EncodePassword("x", {Missing(), second[0]}), EncodePassword("x", second));
}

} // namespace
} // namespace kurofel
