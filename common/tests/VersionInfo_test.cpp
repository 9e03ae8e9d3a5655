/*
 * Checks how a version record is read from an ELF note with owner "FDO" and type kNoteType, whose
 * descriptor is a JSON object of record fields. Put, Note and BuildElf assemble small synthetic
 * images. These cover both ELF classes and both byte orders, and the note is reachable through the
 * section table, the program header table, or both. The fixture VersionInfoOfThisProgram loads the
 * running test binary, finds its note, then cuts, flips and overwrites bytes. The result must
 * always be the whole ThisProgramsRecord or an empty record, never a part. The last test shows
 * GetVersionInfo choosing between the ELF note and script header lines by file content.
 */
#include "common/VersionInfo.h"

#include "common/ByteSource.h"
#include "tests/support/Cp932Text.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kurofel {
namespace {

using test::ShowBytes;

// What common/VersionInfo.cmake gives this test program.
TVersionInfoRec ThisProgramsRecord() {
    TVersionInfoRec rec;
    rec.CompanyName = "Dorncrest";
    rec.FileDescription = "テスト用の版情報";
    rec.FileVersion = "3.2.1";
    rec.InternalName = "common_tests";
    rec.LegalCopyright = "Dorncrest \"Kurofel\" team; C:\\path\tend";
    rec.OriginalFileName = "common_tests";
    rec.ProductName = "共通テスト";
    rec.ProductVersion = "3.2.1";
    return rec;
}

// Notes with this type and owner "FDO" are read; the "other type" case shows any other type is
// ignored.
constexpr std::uint32_t kNoteType = 0xcafe1a7e;

// Writes the low `width` bytes of value, growing the string with zero bytes as needed. Example:
// value 0x0102 at width 2 gives bytes 02 01 little-endian, or 01 02 big-endian.
void Put(std::string& bytes, std::size_t at, std::uint64_t value, std::size_t width,
         bool bigEndian) {
    if (bytes.size() < at + width) {
        bytes.resize(at + width);
    }
    for (std::size_t i = 0; i < width; ++i) {
        bytes[at + (bigEndian ? width - 1 - i : i)] = static_cast<char>(value >> (8 * i));
    }
}

// Reads little-endian only. The fixture uses it on the running program, so its offsets assume a
// little-endian 64-bit image.
std::uint64_t Get(std::string_view bytes, std::size_t at, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = width; i-- > 0;) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

// Rounds n up to a multiple of align: Align(13, 4) is 16 and Align(16, 4) stays 16.
std::size_t Align(std::size_t n, std::size_t align) {
    return (n + align - 1) / align * align;
}

// Lays out an ELF note: name size (counting the terminating NUL), descriptor size, type, then name
// and descriptor, each padded to align. For "FDO" the 12-byte header plus 4 name bytes puts the
// descriptor at offset 16. A 5-byte descriptor pads to 8, so the whole note is 24 bytes.
std::string Note(bool bigEndian, std::string_view owner, std::uint32_t type, std::string_view desc,
                 std::size_t align = 4) {
    std::string note;
    Put(note, 0, owner.size() + 1, 4, bigEndian);
    Put(note, 4, desc.size(), 4, bigEndian);
    Put(note, 8, type, 4, bigEndian);
    note += owner;
    note.resize(Align(note.size() + 1, align), '\0');
    note += desc;
    note.resize(Align(note.size(), align), '\0');
    return note;
}

// A minimal ELF image: header, one note segment, the notes, and a section table of a null
// section and one note section.
struct ElfShape {
    bool elf64 = true;
    bool bigEndian = false;
    // With sections false, e_shoff is 0; with segments false, e_phoff and e_phnum are 0. The notes
    // are still in the image either way.
    bool sections = true;
    bool segments = true;
    bool extendedCount = false; // e_shnum 0, the count in section 0
    // Written as both p_align and sh_addralign. Note padding is chosen separately through Note's
    // own align argument.
    std::size_t align = 4;
};

// Layout: header, one program header right after it, notes at the next multiple of 8, then a
// two-entry section table at the next multiple of 8. For ELF64, phoff is 64 and the notes start at
// Align(120, 8) = 120. For ELF32, phoff is 52 and the notes start at Align(84, 8) = 88.
std::string BuildElf(const ElfShape& shape, std::string_view notes) {
    const bool be = shape.bigEndian;
    const std::size_t word = shape.elf64 ? 8 : 4;
    const std::size_t headerSize = shape.elf64 ? 64 : 52;
    const std::size_t phEntry = shape.elf64 ? 56 : 32;
    const std::size_t shEntry = shape.elf64 ? 64 : 40;
    // The magic is split into two literals because "\x7fELF" as one literal would read the hex
    // digit "E" into the escape.
    std::string elf = "\x7f"
                      "ELF";
    elf += static_cast<char>(shape.elf64 ? 2 : 1);
    elf += static_cast<char>(be ? 2 : 1);
    elf += '\x01';
    elf.resize(headerSize, '\0');
    const std::size_t phoff = headerSize;
    const std::size_t notesAt = Align(phoff + phEntry, 8);
    const std::size_t shoff = Align(notesAt + notes.size(), 8);
    Put(elf, 16, 2, 2, be); // executable
    // e_type is set at offset 16 (the comment above), and this is e_version 1. The offsets that
    // follow are e_phoff, e_shoff, e_ehsize, e_phentsize, e_phnum, e_shentsize and e_shnum for
    // each class.
    Put(elf, 20, 1, 4, be);
    Put(elf, shape.elf64 ? 0x20 : 0x1C, shape.segments ? phoff : 0, word, be);
    Put(elf, shape.elf64 ? 0x28 : 0x20, shape.sections ? shoff : 0, word, be);
    Put(elf, shape.elf64 ? 0x34 : 0x28, headerSize, 2, be);
    Put(elf, shape.elf64 ? 0x36 : 0x2A, phEntry, 2, be);
    Put(elf, shape.elf64 ? 0x38 : 0x2C, shape.segments ? 1 : 0, 2, be);
    Put(elf, shape.elf64 ? 0x3A : 0x2E, shEntry, 2, be);
    Put(elf, shape.elf64 ? 0x3C : 0x30, shape.sections && !shape.extendedCount ? 2 : 0, 2, be);

    // Program header fields: p_type 4, p_offset, p_filesz and p_align, at class-specific offsets.
    Put(elf, phoff, 4, 4, be); // PT_NOTE
    Put(elf, phoff + (shape.elf64 ? 8 : 4), notesAt, word, be);
    Put(elf, phoff + (shape.elf64 ? 32 : 16), notes.size(), word, be);
    Put(elf, phoff + (shape.elf64 ? 48 : 28), shape.align, word, be);

    elf.resize(notesAt, '\0');
    elf += notes;
    // The zero fill leaves section 0 as the null entry the format expects, apart from the extended
    // count.
    elf.resize(shoff + 2 * shEntry, '\0');
    if (shape.extendedCount) {
        Put(elf, shoff + (shape.elf64 ? 32 : 20), 2, word, be);
    }
    const std::size_t note = shoff + shEntry;
    Put(elf, note + 4, 7, 4, be); // SHT_NOTE
    // sh_offset, sh_size and sh_addralign of the note section, at offsets 24/32/48 in ELF64 and
    // 16/20/32 in ELF32.
    Put(elf, note + (shape.elf64 ? 24 : 16), notesAt, word, be);
    Put(elf, note + (shape.elf64 ? 32 : 20), notes.size(), word, be);
    Put(elf, note + (shape.elf64 ? 48 : 32), shape.align, word, be);
    return elf;
}

TVersionInfoRec ReadImage(std::string_view image) {
    TVersionInfoRec rec;
    // ReadVersionResource works on a byte source, so images are read from memory without writing
    // files.
    ReadVersionResource(MemoryBytes(image), rec);
    return rec;
}

TVersionInfoRec ReadPayload(std::string_view json) {
    // Default shape: ELF64, little-endian, both tables, holding one note.
    return ReadImage(BuildElf({}, Note(false, "FDO", kNoteType, json)));
}

std::string DescribeRecord(const TVersionInfoRec& rec) {
    return "ProductName " + ShowBytes(rec.ProductName) + ", FileVersion " +
           ShowBytes(rec.FileVersion) + ", LegalCopyright " + ShowBytes(rec.LegalCopyright);
}

TEST(VersionInfo, ReadsTheNoteThisTestProgramWasBuiltWith) {
    TVersionInfoRec rec;
    rec.Comment = "left over";
    EXPECT_TRUE(GetVersionInfo("/proc/self/exe", rec));
    // Comment was preset, and the expected record has it empty, so GetVersionInfo clears fields
    // the note does not set.
    EXPECT_EQ(rec, ThisProgramsRecord()) << DescribeRecord(rec);
}

// Twelve images: 2 classes × 2 byte orders × 3 places. Place 0 has sections only, place 1 segments
// only, and place 2 both with an extended section count. A GNU note comes first, so the reader
// must step over its 5-byte descriptor padded to 8.
TEST(VersionInfo, FindsTheNoteInEveryElfClassByteOrderAndPlace) {
    const std::string json =
        R"({"ProductName":"Tool","FileVersion":"1.0.0","LegalCopyright":"Someone"})";
    for (bool elf64 : {false, true}) {
        for (bool bigEndian : {false, true}) {
            for (int place = 0; place < 3; ++place) {
                ElfShape shape{.elf64 = elf64, .bigEndian = bigEndian};
                shape.sections = place != 1;
                shape.segments = place != 0;
                shape.extendedCount = place == 2;
                const std::string notes = Note(bigEndian, "GNU", 3, "\x01\x02\x03\x04\x05") +
                                          Note(bigEndian, "FDO", kNoteType, json);
                const TVersionInfoRec rec = ReadImage(BuildElf(shape, notes));
                EXPECT_EQ(rec.ProductName, "Tool") << elf64 << bigEndian << place;
                EXPECT_EQ(rec.FileVersion, "1.0.0") << elf64 << bigEndian << place;
                EXPECT_EQ(rec.LegalCopyright, "Someone") << elf64 << bigEndian << place;
            }
        }
    }
}

// With 8-byte padding the GNU descriptor of 4 bytes ends at 20, but the next note starts at
// Align(20, 8) = 24. A reader stepping by 4 would land 4 bytes early.
TEST(VersionInfo, NotesInAnAreaAlignedToEightArePaddedToEight) {
    const std::string notes = Note(false, "GNU", 5, "\x01\x02\x03\x04", 8) +
                              Note(false, "FDO", kNoteType, R"({"FileVersion":"2.0.0"})", 8);
    EXPECT_EQ(ReadImage(BuildElf({.align = 8}, notes)).FileVersion, "2.0.0");
}

TEST(VersionInfo, ValuesBecomeCp932AndAreCutTo256Bytes) {
    std::string json = R"({"ProductName":"a)";
    for (int i = 0; i < 200; ++i) {
        json += "\xE3\x81\x82"; // あ
    }
    json += R"(","CompanyName":"\u30af\u30ed\u30d5\u30a7\u30eb","FileVersion":"1.2.3\u0000x",)"
            R"("Comment":"\ud83d\ude00!","LeagalTradeMarks":"TM","SCRNSAVE":"s",)"
            R"("LegalTrademarks":"usual spelling","Comments":"usual spelling"})";
    const TVersionInfoRec rec = ReadPayload(json);

    std::string cut = "a";
    for (int i = 0; i < 127; ++i) {
        cut += "あ";
    }
    EXPECT_EQ(ShowBytes(rec.ProductName), ShowBytes(cut)); // 255 bytes: 256 would split a character
    EXPECT_EQ(rec.CompanyName, "クロフェル");
    EXPECT_EQ(rec.FileVersion, "1.2.3");
    EXPECT_EQ(rec.Comment, "?!");
    EXPECT_EQ(rec.LeagalTradeMarks, "TM");
    EXPECT_EQ(rec.SCRNSAVE, "s");
    EXPECT_EQ(rec.FileDescription, "");
}

TEST(VersionInfo, AMalformedOrForeignNoteChangesNothing) {
    const std::string big = R"({"FileVersion":")" + std::string(70000, 'x') + R"("})";
    const struct {
        std::string image;
        const char* what;
    } cases[] = {
        {BuildElf({}, Note(false, "FDO", kNoteType, R"({"FileVersion":1})")), "number value"},
        {BuildElf({}, Note(false, "FDO", kNoteType, R"({"FileVersion":"1")")), "unclosed"},
        {BuildElf({}, Note(false, "FDO", kNoteType, "{\"FileVersion\":\"\xC0\xAF\"}")),
         "invalid UTF-8"},
        {BuildElf({}, Note(false, "FDO", kNoteType, big)), "payload over 64 KiB"},
        {BuildElf({}, Note(false, "FDX", kNoteType, R"({"FileVersion":"1"})")), "other owner"},
        {BuildElf({}, Note(false, "FDO", 1, R"({"FileVersion":"1"})")), "other type"},
        {BuildElf({}, Note(true, "FDO", kNoteType, R"({"FileVersion":"1"})")), "wrong byte order"},
        {"\x7f"
         "ELF",
         "magic only"},
        {"", "empty"},
    };
    // A preset FileVersion that survives shows each rejected note left the record untouched rather
    // than clearing it.
    for (const auto& c : cases) {
        TVersionInfoRec rec;
        rec.FileVersion = "kept";
        ReadVersionResource(MemoryBytes(c.image), rec);
        EXPECT_EQ(rec.FileVersion, "kept") << c.what;
    }
}

// The test program's own file, and where its version note lies in it.
class VersionInfoOfThisProgram : public ::testing::Test {
protected:
    // Finds the note by searching for owner "FDO\0" followed by the start of the JSON; the length
    // 13 is needed because of the embedded NUL. The note header lies 12 bytes before the owner.
    // The descriptor starts 4 bytes after it, and its size sits at noteStart_ + 4. The final
    // assertion confirms the unmodified file reads fully before any test changes it.
    void SetUp() override {
        const auto file = FileBytes::Open("/proc/self/exe");
        ASSERT_TRUE(file && file->Read(0, file->Size(), bytes_));
        const std::size_t owner = bytes_.find(std::string("FDO\0{\"Company", 13));
        ASSERT_NE(owner, std::string::npos);
        noteStart_ = owner - 12;
        noteEnd_ = Align(owner + 4 + Get(bytes_, noteStart_ + 4, 4), 4);
        ASSERT_EQ(ReadImage(bytes_), ThisProgramsRecord());
    }

    // The first entry of a header table that `match` accepts.
    std::size_t EntryWhere(std::size_t tableAt, std::size_t count, std::size_t entrySize,
                           const std::function<bool(std::size_t entry)>& match) const {
        for (std::size_t i = 0; i < count; ++i) {
            if (match(tableAt + i * entrySize)) {
                return tableAt + i * entrySize;
            }
        }
        ADD_FAILURE() << "no such header";
        return 0;
    }

    // e_shoff at 0x28 and e_shnum at 0x3C, at their ELF64 offsets.
    std::size_t SectionTable() const { return Get(bytes_, 0x28, 8); }
    std::size_t SectionCount() const { return Get(bytes_, 0x3C, 2); }

    std::string bytes_;
    std::size_t noteStart_ = 0;
    std::size_t noteEnd_ = 0;
};

TEST_F(VersionInfoOfThisProgram, EveryCutCopyGivesTheWholeRecordOrNothing) {
    // With the section table cut off, the note segment still leads to the note.
    const std::string_view all = bytes_;
    // Tries every length up to 64 bytes past the note, then about 97 steps to the end, then the
    // section table's start, 100 bytes into it, and one byte short of the whole file.
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= noteEnd_ + 64; ++n) {
        lengths.push_back(n);
    }
    for (std::size_t n = noteEnd_; n < all.size(); n += all.size() / 97) {
        lengths.push_back(n);
    }
    for (std::size_t n : {SectionTable(), SectionTable() + 100, all.size() - 1}) {
        lengths.push_back(n);
    }
    for (std::size_t n : lengths) {
        const TVersionInfoRec rec = ReadImage(all.substr(0, n));
        // Any cut before the note's end yields an empty record, and any cut from there on yields
        // the whole record.
        EXPECT_EQ(rec, n < noteEnd_ ? TVersionInfoRec{} : ThisProgramsRecord())
            << "cut at " << n << " (note " << noteStart_ << "-" << noteEnd_
            << "): " << DescribeRecord(rec);
    }
}

// Flips each byte before the note's end and each byte of the section table, which has 64-byte
// entries, one at a time. Each byte is restored before the next, so only one is wrong per read.
TEST_F(VersionInfoOfThisProgram, FlippedBytesInHeadersAndNoteNeverGiveAPartOfTheRecord) {
    std::vector<std::size_t> offsets;
    for (std::size_t at = 0; at < noteEnd_; ++at) {
        offsets.push_back(at);
    }
    for (std::size_t at = SectionTable(); at < SectionTable() + SectionCount() * 64; ++at) {
        offsets.push_back(at);
    }
    for (std::size_t at : offsets) {
        bytes_[at] = static_cast<char>(bytes_[at] ^ 0xFF);
        const TVersionInfoRec rec = ReadImage(bytes_);
        EXPECT_TRUE(rec == TVersionInfoRec{} || rec == ThisProgramsRecord())
            << "byte " << at << " flipped: " << DescribeRecord(rec);
        bytes_[at] = static_cast<char>(bytes_[at] ^ 0xFF);
    }
}

TEST_F(VersionInfoOfThisProgram, HugeSizesAndOffsetsAreRefusedWithoutHarm) {
    const std::size_t noteSection =
        EntryWhere(SectionTable(), SectionCount(), 64,
                   [&](std::size_t entry) { return Get(bytes_, entry + 24, 8) == noteStart_; });
    const std::size_t noteSegment =
        EntryWhere(Get(bytes_, 0x20, 8), Get(bytes_, 0x38, 2), 56, [&](std::size_t entry) {
            const std::uint64_t offset = Get(bytes_, entry + 8, 8);
            return Get(bytes_, entry, 4) == 4 && offset <= noteStart_ &&
                   noteStart_ < offset + Get(bytes_, entry + 32, 8);
        });
    constexpr std::uint64_t kHuge = 0xFFFFFFFFFFFFFFF0u;
    struct Write {
        std::size_t at, width;
        std::uint64_t value;
    };
    const struct {
        const char* what;
        std::vector<Write> writes;
        // Cases with found true break only the section table or the note section, so the reader
        // must fall back to the note segment. Cases that also clear e_shoff, or that damage the
        // note itself, must give nothing.
        bool found; // through the note segment when the section table is unusable
    } cases[] = {
        {"section table far beyond the end", {{0x28, 8, kHuge}}, true},
        {"section count 0 and a huge count in section 0",
         {{0x3C, 2, 0}, {SectionTable() + 32, 8, kHuge}},
         true},
        {"largest section entries and count", {{0x3A, 2, 0xFFFF}, {0x3C, 2, 0xFFFF}}, true},
        {"note section of huge size", {{noteSection + 32, 8, kHuge}}, true},
        {"note section starting 4 bytes before the end",
         {{noteSection + 24, 8, bytes_.size() - 4}},
         true},
        {"both header tables far beyond the end", {{0x20, 8, kHuge}, {0x28, 8, kHuge}}, false},
        {"largest program entries and no sections",
         {{0x36, 2, 0xFFFF}, {0x38, 2, 0xFFFF}, {0x28, 8, 0}},
         false},
        {"note segment of huge size and no sections",
         {{noteSegment + 32, 8, kHuge}, {0x28, 8, 0}},
         false},
        {"descriptor size 2^32-1", {{noteStart_ + 4, 4, 0xFFFFFFFF}}, false},
        {"name size 2^32-16", {{noteStart_, 4, 0xFFFFFFF0}}, false},
        {"descriptor size over 64 KiB", {{noteStart_ + 4, 4, 0x10004}}, false},
        {"descriptor size 0", {{noteStart_ + 4, 4, 0}}, false},
    };
    // Each case's writes are undone from this copy, so damage does not carry over into later
    // cases.
    const std::string original = bytes_;
    for (const auto& c : cases) {
        for (const Write& w : c.writes) {
            Put(bytes_, w.at, w.value, w.width, false);
        }
        const TVersionInfoRec rec = ReadImage(bytes_);
        EXPECT_EQ(rec, c.found ? ThisProgramsRecord() : TVersionInfoRec{})
            << c.what << ": " << DescribeRecord(rec);
        for (const Write& w : c.writes) {
            bytes_.replace(w.at, w.width, original, w.at, w.width);
        }
    }
}

TEST_F(VersionInfoOfThisProgram, CutCopiesOnDiskAreReadWithoutRunningThem) {
    test::TempProgramFolder home;
    const struct {
        std::size_t length;
        bool found;
    } cases[] = {{10, false}, {noteEnd_ - 1, false}, {noteEnd_, true}, {noteEnd_ + 4096, true}};
    for (const auto& c : cases) {
        home.WriteFile("cut", std::string_view(bytes_).substr(0, c.length));
        TVersionInfoRec rec;
        EXPECT_TRUE(GetVersionInfo(home / "cut", rec));
        EXPECT_EQ(rec, c.found ? ThisProgramsRecord() : TVersionInfoRec{})
            << "cut at " << c.length << ": " << DescribeRecord(rec);
    }
}

// Files starting with the ELF magic are read only through their note, and any other file only
// through its script header lines. The name does not matter, as "tool.exe" shows. An ELF without
// the note, or with header lines after the magic, gives nothing. Missing files and folders give an
// empty record. The call returns true in every case.
TEST(VersionInfo, GetVersionInfoReadsProgramsByContentAndOtherFilesByTheirHeader) {
    test::TempProgramFolder home;
    const std::string script = "#!/bin/sh\n# MyTool\n# ver 1.20\n# by Someone\n";
    home.WriteFile("tool.exe", script); // not a program, whatever its name
    home.WriteFile("tool", script);
    home.WriteFile("program",
                   BuildElf({}, Note(false, "FDO", kNoteType, R"({"ProductName":"Prog"})")));
    home.WriteFile("program without note", BuildElf({}, Note(false, "GNU", 3, "id")));
    home.WriteFile("elf with a header line", "\x7f"
                                             "ELF\n# MyTool\n");

    TVersionInfoRec expectedScript;
    expectedScript.ProductName = "MyTool";
    expectedScript.FileVersion = "1.20";
    expectedScript.LegalCopyright = "Someone";
    TVersionInfoRec expectedProgram;
    expectedProgram.ProductName = "Prog";

    const struct {
        const char* file;
        TVersionInfoRec expected;
    } cases[] = {
        {"tool.exe", expectedScript},
        {"tool", expectedScript},
        {"program", expectedProgram},
        {"program without note", {}},
        {"elf with a header line", {}},
        {"missing", {}},
        {".", {}},
    };
    for (const auto& c : cases) {
        // Starting from a filled record shows GetVersionInfo first empties it, since cases without
        // a note expect {}.
        TVersionInfoRec rec = ThisProgramsRecord();
        EXPECT_TRUE(GetVersionInfo(home / c.file, rec));
        EXPECT_EQ(rec, c.expected) << c.file << ": " << DescribeRecord(rec);
    }
}

} // namespace
} // namespace kurofel
