/*
 * Checks how a script's leading comment lines give a product name, version and author, and how the
 * first line's "#!" marks give its title. The fixture writes each case's text over one file named
 * "plugin" in a temporary program folder. It then reads that file back through
 * ReadScriptVersionInfo or ReadScriptTitle. Read copies ProductName, FileVersion and
 * LegalCopyright into a Header, so the case tables compare three plain strings.
 */
#include "common/ScriptHeader.h"

#include "tests/support/Cp932Text.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

namespace kurofel {
namespace {

using test::ShowBytes;

// Field order matches Read's return, so case tables can brace-initialise the expected values as
// {name, version, author}.
struct Header {
    std::string product, version, author;
};

class ScriptHeader : public ::testing::Test {
protected:
    // Each call overwrites the same file and starts from an empty record, so a field the header
    // does not supply reads back as "". The default Hash rules take only lines starting with "#".
    Header Read(std::string_view text, ScriptComments comments = ScriptComments::Hash) {
        home_.WriteFile("plugin", text);
        TVersionInfoRec rec;
        ReadScriptVersionInfo(home_ / "plugin", rec, comments);
        return {rec.ProductName, rec.FileVersion, rec.LegalCopyright};
    }

    // Shares the "plugin" file with Read, so the last write wins whichever helper wrote it.
    std::string Title(std::string_view text) {
        home_.WriteFile("plugin", text);
        return ReadScriptTitle(home_ / "plugin");
    }

    test::TempProgramFolder home_;
};

TEST_F(ScriptHeader, ReadsNameVersionAndAuthorFromHeaderLines) {
    const struct {
        std::string text;
        Header expected;
    } cases[] = {
        {"#MyTool\n#ver 1.20\n#by Someone\n", {"MyTool", "1.20", "Someone"}},
        {"#! perl.exe -w !#\r\n# MyTool\r\n#  ver 1.20 \r\n# by Someone\r\n",
         {"MyTool", "1.20", "Someone"}},
        // Leading comment marks go from the name only; a version without a blank is the
        // whole piece; "Version" and "BY" count in any case.
        {"#// * MyTool\n# Version 2.0 beta\n# BY Some One\n", {"MyTool", "2.0 beta", "Some One"}},
        {"# ver1.5\n", {"", "ver1.5", ""}},
        // Text before the word stays as it is, a blank included.
        {"# MyTool ver 1.20\n", {"MyTool ", "1.20", ""}},
        {"# MyTool by Someone\n", {"MyTool ", "", "Someone"}},
        // Both words on one line: the name ends at the first, its piece at the second.
        {"# MyTool ver 1.20 by Someone\n", {"MyTool ", "1.20", "Someone"}},
        {"# MyTool by Someone ver 1.20\n", {"MyTool ", "1.20", "Someone"}},
        // The first value found stays.
        {"# First\n# ver 1\n# Second ver 2 by Me\n", {"First", "1", "Me"}},
        // "プ" ends in the byte of "v": no "ver" starts inside a character.
        {"# スープer\n", {"スープer", "", ""}},
        {"#!/bin/sh\necho # MyTool\n'MyTool\nrem MyTool\n", {"", "", ""}},
        {"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n# MyTool\n", {"", "", ""}},
        {"1\n2\n3\n4\n5\n6\n7\n8\n9\n# MyTool\n", {"MyTool", "", ""}},
        {"", {"", "", ""}},
    };
    for (const auto& c : cases) {
        const Header got = Read(c.text);
        // Only product goes through ShowBytes, since it is the field that holds multibyte text in
        // these cases.
        EXPECT_EQ(ShowBytes(got.product), ShowBytes(c.expected.product)) << c.text;
        EXPECT_EQ(got.version, c.expected.version) << c.text;
        EXPECT_EQ(got.author, c.expected.author) << c.text;
    }
}

TEST_F(ScriptHeader, ThePlugInRulesAlsoTakeQuoteAndRemLines) {
    const std::string text = "' MyTool\nREM ver 1.20\nrem by Someone\n";
    // HashQuoteRem also accepts lines opened by a quote or by "rem" in either case, as "REM" and
    // "rem" both count here.
    const Header plugIn = Read(text, ScriptComments::HashQuoteRem);
    EXPECT_EQ(plugIn.product, "MyTool");
    EXPECT_EQ(plugIn.version, "1.20");
    EXPECT_EQ(plugIn.author, "Someone");
    const Header main = Read(text);
    // Concatenating the three fields checks that all of them stay empty in a single comparison.
    EXPECT_EQ(main.product + main.version + main.author, "");
}

// Reading does not overwrite a field that already holds text: ProductName keeps "Kept" while the
// empty FileVersion takes "3".
TEST_F(ScriptHeader, FilledFieldsAndUnreadableFilesAreLeftAlone) {
    TVersionInfoRec rec;
    rec.ProductName = "Kept";
    home_.WriteFile("plugin", "# Other\n# ver 3\n");
    ReadScriptVersionInfo(home_ / "plugin", rec);
    EXPECT_EQ(rec.ProductName, "Kept");
    EXPECT_EQ(rec.FileVersion, "3");

    // A missing path and a folder path both fail to read, and the record keeps the values from the
    // first read.
    ReadScriptVersionInfo(home_ / "missing", rec);
    ReadScriptVersionInfo(home_.Path(), rec);
    EXPECT_EQ(rec.ProductName, "Kept");
    EXPECT_EQ(rec.FileVersion, "3");
}

// Only the first line is searched. "!#" ends the command when present, and blanks around it are
// trimmed. The "@rem" case shows the marks need not open the line. A first line that is empty, or
// lacks "#!", gives "".
TEST_F(ScriptHeader, TitleIsTheCommandBetweenTheMarksOfTheFirstLine) {
    const struct {
        std::string text;
        std::string title;
    } cases[] = {
        {"#! perl.exe -w !#\nprint 1;\n", "perl.exe -w"},
        {"#!/usr/bin/perl -w\r\n", "/usr/bin/perl -w"},
        {"@rem #!cscript //nologo!# & exit\n", "cscript //nologo"},
        {"#!python", "python"},
        {"print 1;\n#! perl.exe -w !#\n", ""},
        {"\n#! perl.exe !#\n", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Title(c.text), c.title) << c.text;
    }
    EXPECT_EQ(ReadScriptTitle(home_ / "missing"), "");
    EXPECT_EQ(ReadScriptTitle(home_.Path()), "");
}

} // namespace
} // namespace kurofel
