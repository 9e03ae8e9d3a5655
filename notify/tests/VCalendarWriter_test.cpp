/*
 * Tests how a book's release is written as a vCalendar file. The file name comes from the title,
 * with characters a file system refuses replaced, a length cap, and numbering when the name is
 * taken by another file. The tests also check the content against golden files, UTC times,
 * quoted-printable values, errors that name the file and leave nothing behind, mailing the file
 * when ticked, a cancel during the name search, and clearing stale temporary files. FakeMail
 * records each file it is asked to mail and can be made to fail. Channel builds a VCalendarChannel
 * over the fixture's data, templates and clock, with real or failing file operations.
 */
#include "notify/VCalendarWriter.h"

#include "common/Waits.h"
#include "notify/tests/CalendarFileTest.h"
#include "platform/cp932.h"
#include "platform/tests/FailingFileOps.h"
#include "tests/support/StaleTemps.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace kurofel::test {
namespace {

namespace fs = std::filesystem;

// Records the mailed files and can be made to throw; this channel only mails files, so a request
// for an info mail fails the test.
class FakeMail : public MailSender {
public:
    void SendInfoMail(const std::vector<std::string>&, const MailLinesSent&) override {
        ADD_FAILURE();
    }
    void SendFileByMail(const fs::path& file) override {
        files.push_back(file);
        if (fail) {
            // Thrown after the file is recorded, so a test can see both the attempt and the
            // failure.
            throw ENotifyError("メール送信失敗");
        }
    }
    std::vector<fs::path> files;
    bool fail = false;
};

class VCalendarWriterTest : public CalendarFileTest {
protected:
    // SystemFileOps by default; a test passes FailingFileOps to make one step of the file write
    // fail.
    VCalendarChannel Channel(FileOps& ops = SystemFileOps()) {
        return VCalendarChannel(data, awk, templates, mail, ops);
    }
    // Returns the error's text, or "no error" when the write succeeds, so each failure can be
    // compared as one string.
    std::string ErrorOf(VCalendarChannel& channel, const BookInfo& book) {
        try {
            channel.WriteVCalendar(book);
        } catch (const ENotifyError& error) {
            return error.what();
        }
        return "no error";
    }

    FakeMail mail;
};

TEST_F(VCalendarWriterTest, OneBookMatchesTheGoldenFile) {
    // With no save folder set, the file goes into the fixture folder, and nothing is mailed by
    // default.
    const std::optional<fs::path> file = Channel().WriteVCalendar(CalendarBook());
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, folder.Path() / fs::path(u8"本A.vcs"));
    EXPECT_EQ(ReadFileBytes(*file), GoldenFile("one-book.vcs"));
    EXPECT_TRUE(mail.files.empty());
}

TEST_F(VCalendarWriterTest, TakenNamesAreNumberedAndOnlyTheSameBooksFileIsRewritten) {
    setup.SetText("vCalSaveTo_Text", "cal");
    fs::create_directory(folder / "cal");
    folder.WriteFile(U8(u8"cal/本A.vcs"), "mine");
    VCalendarChannel channel = Channel();
    const fs::path numbered = folder / "cal" / fs::path(u8"本A(0).vcs");
    // A file already holding that name is not this book's, so the name gets the number (0).
    EXPECT_EQ(channel.WriteVCalendar(CalendarBook()), numbered);
    // The same title and release instant: the book's own file, written again in place.
    clock.AdvanceSeconds(60);
    // One minute later the same title and release instant reuse the numbered file, and its content
    // changes with the clock.
    EXPECT_EQ(channel.WriteVCalendar(CalendarBook()), numbered);
    EXPECT_NE(ReadFileBytes(numbered), GoldenFile("one-book.vcs")) << "not rewritten";
    // Another release date of that title is another book.
    BookInfo later = CalendarBook();
    // One day later is another book, so it takes the next free number, (1).
    later.ReleaseDate = TDateTime(later.ReleaseDate.Value + 1);
    EXPECT_EQ(channel.WriteVCalendar(later), folder / "cal" / fs::path(u8"本A(1).vcs"));
    clock.AdvanceSeconds(-60);
    EXPECT_EQ(channel.WriteVCalendar(CalendarBook()), numbered);
    // With the clock back at the first time, the rewrite matches the golden file again.
    EXPECT_EQ(ReadFileBytes(numbered), GoldenFile("one-book.vcs"));
    EXPECT_EQ(folder.ReadFile(U8(u8"cal/本A.vcs")), "mine");
    // The user's file plus the two numbered ones, and no leftovers.
    EXPECT_EQ(FolderEntries(folder / "cal").size(), 3u);
}

TEST_F(VCalendarWriterTest, ACancelDuringTheNameSearchWritesNothing) {
    folder.WriteFile(U8(u8"本A.vcs"), "1");
    folder.WriteFile(U8(u8"本A(0).vcs"), "2");
    int pumps = 0;
    // Every pump asks for a cancel, so the first check during the name search stops it.
    SetMessagePump([&] {
        ++pumps;
        state.cancelRequested = true;
    });
    VCalendarChannel channel = Channel();
    const std::string error = ErrorOf(channel, CalendarBook());
    SetMessagePump({});
    EXPECT_EQ(error, kVCalendarCancelledText);
    // Both existing names are tried, yet the pump runs once, so the cancel is seen at the first
    // check.
    EXPECT_EQ(pumps, 1);
    // No file was added and the existing ones are untouched.
    EXPECT_EQ(FolderEntries(folder.Path()).size(), 2u);
    EXPECT_EQ(folder.ReadFile(U8(u8"本A(0).vcs")), "2");
}

TEST_F(VCalendarWriterTest, TitlesBecomeNamesAFileSystemTakes) {
    const struct {
        const char* title;
        const char8_t* stem;
    } cases[] = {
        {"a/b", u8"a／b"},  {"..", u8"．."},
        {".x.", u8"．x."},  {"x\r\ny", u8"x\u240D\u240Ay"},
        {",;\\", u8",;＼"}, {":*?\"<>|\x7F", u8"：＊？＂＜＞｜\u2421"},
        {"", u8"無題"},     {"本", u8"本"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VCalendarFileStem(c.title), U8(c.stem)) << c.title;
    }
    // 100 kanji are 300 bytes of UTF-8: cut on a character, with room for the number.
    std::string longTitle;
    for (int i = 0; i < 100; ++i) {
        longTitle += "本";
    }
    // Cut on a character to 198 bytes, which is 66 kanji.
    EXPECT_EQ(VCalendarFileStem(longTitle).size(), 198u);
    EXPECT_EQ(VCalendarFileName("s", 0), "s.vcs");
    // A count of 0 gives no suffix; any other count n gives "(n-1)", so 2 gives "(1)".
    EXPECT_EQ(VCalendarFileName("s", 2), "s(1).vcs");

    BookInfo book = CalendarBook();
    // A title shaped like a path and a vCalendar line must stay inside one file name in the chosen
    // folder.
    book.Syoname = "a/b..c\r\nX-INJECT:1,;\\";
    const std::optional<fs::path> file = Channel().WriteVCalendar(book);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->parent_path(), folder.Path());
    // Only a leading dot is replaced, so the ".." inside the title stays.
    EXPECT_EQ(file->filename(), fs::path(u8"a／b..c\u240D\u240AX-INJECT：1,;＼.vcs"));
    EXPECT_TRUE(fs::is_regular_file(*file));
}

TEST_F(VCalendarWriterTest, FailuresNameTheFileAndLeaveNothingBehind) {
    // Error texts hold the path in CP932, so the expected prefix is converted the same way.
    const std::string root = cp932::FromUtf8(folder.Path().string());
    setup.SetText("vCalSaveTo_Text", "none");
    VCalendarChannel channel = Channel();
    // A save folder that does not exist fails with the file's full path.
    EXPECT_EQ(ErrorOf(channel, CalendarBook()), root + "/none/本A.vcs作成エラー");

    setup.SetText("vCalSaveTo_Text", "");
    // Every write fails with ENOSPC, as on a full disk.
    FailingFileOps full(ReplaceStep::Write, ENOSPC);
    VCalendarChannel failing = Channel(full);
    setup.SetChecked("vCalSendMail_Checked", true);
    EXPECT_EQ(ErrorOf(failing, CalendarBook()), root + "/本A.vcs作成エラー");
    // The failed write leaves no temporary or partial file.
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{});
    // Mailing is ticked, but a file that was never written is not mailed.
    EXPECT_TRUE(mail.files.empty());

    BookInfo undated = CalendarBook();
    undated.ReleaseDate = TDateTime(0);
    // An undated book gives no file and no mail.
    EXPECT_FALSE(channel.WriteVCalendar(undated));
    EXPECT_TRUE(mail.files.empty());
}

TEST_F(VCalendarWriterTest, TheFileIsMailedWhenTickedAndAMailFailureIsReported) {
    setup.SetChecked("vCalSendMail_Checked", true);
    VCalendarChannel channel = Channel();
    NotifyRun run{state.MailBody, {}};
    // The ticked channel mails the file written for the book.
    channel.NotifyBook(CalendarBook(), run);
    EXPECT_EQ(mail.files, std::vector<fs::path>{folder.Path() / fs::path(u8"本A.vcs")});

    // The book written again mails its own file again: whether it is due is the drivers' call.
    mail.fail = true;
    // The mail failure is reported with the mail error's own text.
    EXPECT_EQ(ErrorOf(channel, CalendarBook()), "メール送信失敗");
    EXPECT_EQ(mail.files, std::vector<fs::path>(2, folder.Path() / fs::path(u8"本A.vcs")));
    // The written file stays even though the mailing failed.
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{U8(u8"本A.vcs")})
        << "the file stays in the folder";
}

TEST_F(VCalendarWriterTest, TimesAreUtcAtTheirOwnInstant) {
    // Berlin changes its offset between the clock's date and the release, so each time must use
    // the offset in force at its own instant.
    UseTimeZone("Europe/Berlin");
    clock.Set(TDateTime(EncodeDate(2026, 1, 15).Value + EncodeTime(12, 0, 0, 0).Value));
    BookInfo book = CalendarBook();
    book.ReleaseDate = EncodeDate(2026, 7, 10);
    setup.SetChecked("isPrivateVCal_Checked", false);
    const std::string text = ReadFileBytes(*Channel().WriteVCalendar(book));
    // Local midnight on 10 July is UTC+2, which is 22:00Z the day before.
    EXPECT_NE(text.find("\r\nDTSTART:20260709T220000Z\r\nDTEND:20260709T220000Z\r\n"),
              std::string::npos)
        << text;
    // Noon on 15 January is UTC+1, which is 11:00Z.
    EXPECT_NE(text.find("\r\nLAST-MODIFIED:20260115T110000Z\r\n"), std::string::npos);
    // Unticking the private option gives CLASS:PUBLIC.
    EXPECT_NE(text.find("\r\nCLASS:PUBLIC\r\n"), std::string::npos);
}

TEST(VCalendarText, EveryByteIsEncodedAndEachValueHoldsOnlyItsOwnText) {
    std::string description(400, 'd');
    const std::string text =
        VCalendarText({EncodeDate(2005, 3, 8), "abc", description, true, EncodeDate(2005, 3, 1)});
    // Every byte becomes an =XX escape, ordinary letters included.
    EXPECT_NE(text.find("\r\nSUMMARY;ENCODING=QUOTED-PRINTABLE:=61=62=63\r\n"), std::string::npos);
    std::string encoded;
    for (int i = 0; i < 400; ++i) {
        encoded += "=64";
    }
    // The 400-character description stays on one line, with no soft line breaks.
    EXPECT_NE(text.find("\r\nDESCRIPTION;ENCODING=QUOTED-PRINTABLE:" + encoded + "\r\n"),
              std::string::npos);
}

// A write killed before its link leaves its temporary file in the user's calendar folder; the
// next run clears it, and nothing that is not ours.
TEST_F(VCalendarWriterTest, TheFirstFileInAFolderClearsOnlyOurLeftoversThere) {
    setup.SetText("vCalSaveTo_Text", "cal");
    // Plants files in the save folder next to the book's file name; OnlyOursGone checks that the
    // write removed the program's own leftovers and kept all the others.
    const PlantedLeftovers planted = PlantLeftovers(folder / "cal", U8(u8"本A.vcs"));
    ASSERT_TRUE(Channel().WriteVCalendar(CalendarBook()));
    EXPECT_TRUE(planted.OnlyOursGone());
}

} // namespace
} // namespace kurofel::test
