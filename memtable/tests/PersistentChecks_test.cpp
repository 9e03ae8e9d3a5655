// The checks and transforms around a data file's bytes: the fields a file must define for a
// table to load it, and the compression events of the save and the load.
#include "memtable/dataset/DataSetMessages.h"
#include "memtable/dataset/DatabaseError.h"
#include "memtable/files/BinaryLayout.h"
#include "memtable/files/CsvLayout.h"
#include "memtable/tests/MemTableFixture.h"
#include "tests/support/Cat.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

namespace kurofel {
namespace {

using test::TempProgramFolder;

// One field for DefinedFile to create; integers are given size 0.
struct FieldSpec {
    const char* name;
    TFieldType type;
    int size;
};

// The bytes of a table of these fields written with its definitions.
std::string DefinedFile(TVaskMemTablePersistentSaveFormat format,
                        const std::vector<FieldSpec>& fields) {
    TVaskMemTable table;
    for (const FieldSpec& f : fields) {
        table.CreateField(f.name, f.type, f.size);
    }
    table.Open();
    // Adding mtfSaveDef to mtfSaveData writes the field definitions into the bytes, and those
    // definitions are what the expected-field check reads.
    const TVaskMemTableSaveFlags flags = SaveBit(mtfSaveData) | SaveBit(mtfSaveDef);
    std::string out;
    if (format == mtsfBinary) {
        WriteBinaryStream(table, out, flags);
    } else {
        WriteCsvStream(table, out, flags);
    }
    return out;
}

// A Name/Num table expecting both fields (names in another case than the fields').
void MakeExpectingTable(TVaskMemTable& table) {
    test::MakeNameNumTable(table);
    // The expected names differ in case from the table's fields, so matching ignores case. The
    // error message, however, spells the name as ExpectedFields does (NAME, num).
    table.Persistence().ExpectedFields = {{"NAME", ftString, 10}, {"num", ftInteger, 0}};
}

// Chooses the reader by layout so each case runs through the matching one.
void Read(TVaskMemTable& table, TVaskMemTablePersistentSaveFormat format, std::string_view bytes) {
    if (format == mtsfBinary) {
        ReadBinaryStream(table, bytes);
    } else {
        ReadCsvStream(table, bytes);
    }
}

// A field counts as lacking when the file defines it with another type or, for text, another size.
// A CSV header of quoted names acts as definitions in any order and case. An unquoted header or an
// empty first line defines nothing, while a file of line ends only still loads.
TEST(PersistentChecks, AFileLackingAnExpectedFieldDoesNotLoad) {
    std::string plainBinary;
    {
        TVaskMemTable table;
        test::MakeNameNumTable(table);
        test::AppendRow(table, "a", 1);
        // Saved with data only, so the file carries no definitions and the check lets it through.
        WriteBinaryStream(table, plainBinary, SaveBit(mtfSaveData));
    }
    const struct {
        const char* what;
        TVaskMemTablePersistentSaveFormat format;
        std::string bytes;
        const char* missing; // null: the file loads
    } cases[] = {
        {"binary, both defined", mtsfBinary,
         DefinedFile(mtsfBinary, {{"Name", ftString, 10}, {"Num", ftInteger, 0}}), nullptr},
        {"binary, one lacking", mtsfBinary, DefinedFile(mtsfBinary, {{"Name", ftString, 10}}),
         "num"},
        {"binary, other type", mtsfBinary,
         DefinedFile(mtsfBinary, {{"Name", ftString, 10}, {"Num", ftString, 10}}), "num"},
        {"binary, other text size", mtsfBinary,
         DefinedFile(mtsfBinary, {{"Name", ftString, 20}, {"Num", ftInteger, 0}}), "NAME"},
        {"binary without definitions", mtsfBinary, plainBinary, nullptr},
        {"csv, both defined", mtsfCSV,
         DefinedFile(mtsfCSV, {{"Name", ftString, 10}, {"Num", ftInteger, 0}}), nullptr},
        {"csv, one lacking", mtsfCSV, DefinedFile(mtsfCSV, {{"Num", ftInteger, 0}}), "NAME"},
        {"csv header", mtsfCSV, "\"Num\",\"name\",\r\n\"1\",\"a\",\r\n", nullptr},
        {"csv header lacking one", mtsfCSV, "\"Name\",\"Other\",\r\n\"a\",\"1\",\r\n", "num"},
        {"csv header without names", mtsfCSV, "Name,Num\r\na,1\r\n", "NAME"},
        {"csv without header", mtsfCSV, "\r\n\"a\",\"1\"\r\n", "NAME"},
        {"csv of line ends only", mtsfCSV, "\r\n\r\n", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TVaskMemTable table;
        MakeExpectingTable(table);
        if (c.missing == nullptr) {
            EXPECT_NO_THROW(Read(table, c.format, c.bytes));
            continue;
        }
        try {
            Read(table, c.format, c.bytes);
            ADD_FAILURE() << "loaded";
        } catch (const EDatabaseError& e) {
            // When both fields are lacking, the message names NAME, the first in ExpectedFields
            // order.
            EXPECT_EQ(e.what(), FormatMessage(msg::SFieldNotFound, c.missing));
        }
        // Refused before anything changed: the table keeps its fields and has no record.
        EXPECT_TRUE(table.Active());
        EXPECT_EQ(table.FieldCount(), 2);
        EXPECT_EQ(table.RecordCount(), 0);

        // The same bytes load into a table with no ExpectedFields, so each refusal comes from the
        // check alone.
        TVaskMemTable unchecked;
        test::MakeNameNumTable(unchecked);
        EXPECT_NO_THROW(Read(unchecked, c.format, c.bytes));
    }
}

// A persistent table whose Open is refused must leave the data file byte for byte as it was and
// create no backup, even though Close runs afterwards.
TEST(PersistentChecks, ARefusedFileIsNotWrittenBack) {
    for (const auto format : {mtsfBinary, mtsfCSV}) {
        SCOPED_TRACE(format == mtsfBinary ? "binary" : "csv");
        TempProgramFolder folder;
        const std::string file = DefinedFile(format, {{"Name", ftString, 10}});
        folder.WriteFile("Data.dat", file);
        std::vector<std::string> log;
        {
            TVaskMemTable table;
            table.AddField<TStringField>("Name", 10);
            table.AddField<TIntegerField>("Num");
            // The file defines only Name, so expecting Num makes Open throw.
            table.Persistence().ExpectedFields = {{"Num", ftInteger, 0}};
            table.SetPersistent(true);
            table.SetPersistentFile((folder / "Data.dat").string());
            table.Persistence().PersistentSaveFormat = format;
            table.Persistence().PersistentBackup = true;
            table.Persistence().PersistentBackupExt = ".old";
            table.OnPersistentLog = [&](const std::string& line) { log.push_back(line); };
            EXPECT_THROW(table.Open(), EDatabaseError);
            table.Close();
        }
        // Two log lines come from the refused load, and the first carries the field-not-found
        // message.
        ASSERT_EQ(log.size(), 2u);
        EXPECT_NE(log[0].find(FormatMessage(msg::SFieldNotFound, "Num")), std::string::npos);
        EXPECT_EQ(folder.ReadFile("Data.dat"), file);
        EXPECT_FALSE(folder.Exists("Data.old"));
    }
}

// A stand-in compression: a mark, then the bytes in reverse order.
std::string Pack(std::string_view plain) {
    // The leading Z lets the load event tell packed bytes from plain ones. Reversing makes the
    // saved file differ from the plain bytes, so a skipped event shows in the comparison.
    return test::Cat("Z", std::string(plain.rbegin(), plain.rend()));
}

TEST(PersistentChecks, CompressSaveAndDecompressLoadInBothLayouts) {
    for (const auto format : {mtsfBinary, mtsfCSV}) {
        SCOPED_TRACE(format == mtsfBinary ? "binary" : "csv");
        TempProgramFolder folder;
        const auto makeTable = [&](TVaskMemTable& table) {
            table.AddField<TStringField>("Name", 10);
            table.AddField<TIntegerField>("Num");
            table.SetPersistent(true);
            table.SetPersistentFile((folder / "Data.dat").string());
            table.Persistence().PersistentSaveFormat = format;
            table.OnCompressSave = [](std::string_view plain, std::string& packed) {
                packed = Pack(plain);
            };
            table.OnDecompressLoad = [](std::string_view packed, std::string& plain) {
                if (packed.empty() || packed[0] != 'Z') {
                    throw std::runtime_error("not packed");
                }
                // Reversing all the bytes puts the mark last, and rend() - 1 stops before it. For
                // example, "Zba" read backwards gives a, b, then the Z is skipped, leaving "ab".
                plain.assign(packed.rbegin(), packed.rend() - 1);
            };
        };
        std::string plain;
        {
            TVaskMemTable table;
            test::MakeNameNumTable(table);
            test::AppendRow(table, "a", 1);
            test::AppendRow(table, "b", 2);
            // The reference bytes use the table's default save options. The file must equal Pack
            // of them, which ties a persistent Close to those same options.
            const TVaskMemTableSaveFlags flags = table.Persistence().PersistentSaveOptions;
            if (format == mtsfBinary) {
                WriteBinaryStream(table, plain, flags);
            } else {
                WriteCsvStream(table, plain, flags);
            }
        }
        {
            TVaskMemTable table;
            makeTable(table);
            table.Open();
            test::AppendRow(table, "a", 1);
            test::AppendRow(table, "b", 2);
            // Closing the persistent table saves, passing the bytes through OnCompressSave.
            table.Close();
        }
        EXPECT_EQ(folder.ReadFile("Data.dat"), Pack(plain));
        {
            TVaskMemTable table;
            makeTable(table);
            // Open reads the file through OnDecompressLoad and must recover both rows.
            table.Open();
            EXPECT_EQ(test::Nums(table), (std::vector<int>{1, 2}));
            // Closing without saving leaves the packed file as it is.
            table.CloseWithoutSaving();
        }
        // The reader reads only what the event gives.
        folder.WriteFile("Data.dat", plain);
        TVaskMemTable table;
        makeTable(table);
        // The log handler is set to do nothing, so the test checks only what Open throws.
        table.OnPersistentLog = [](const std::string&) {};
        // The plain bytes lack the mark, so the event's exception reaches the caller of Open and
        // no record is loaded.
        EXPECT_THROW(table.Open(), std::runtime_error);
        EXPECT_EQ(table.RecordCount(), 0);
        table.CloseWithoutSaving();
    }
}

} // namespace
} // namespace kurofel
