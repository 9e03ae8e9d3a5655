/*
 * Exercises the blob streams of TVaskMemTable: how bytes written through a stream reach the stored
 * record on Post, when a field becomes null, and which modes and states refuse writing. It also
 * covers streams that outlive their edit or their table, and compression events that transform the
 * stored bytes. ReadAll opens a read stream and copies its bytes. Most tests follow the order
 * Append or Edit, then stream, then Post, because a stream that stores can only be created while
 * the table is editing.
 */
#include "memtable/records/VaskBlobStream.h"

#include "memtable/dataset/DataSetMessages.h"
#include "memtable/dataset/DatabaseError.h"
#include "memtable/files/PersistentMessages.h"
#include "memtable/records/MemTableMessages.h"
#include "memtable/tests/MemTableFixture.h"
#include "tests/support/Cat.h"

#include <gtest/gtest.h>

#include <functional>

namespace kurofel {
namespace {

// Opens a read-mode stream on the field of the current record and copies its whole content; the
// stream is released when the function returns.
std::string ReadAll(TVaskMemTable& table, const char* field) {
    const auto stream = table.CreateBlobStream(table.FieldByName(field), bmRead);
    return std::string(stream->Bytes());
}

TEST(VaskBlobStream, WrittenBytesReachTheStoredRecordOnPost) {
    TVaskMemTable table;
    test::MakeBlobTable(table);
    // The explicit length of 4 keeps the leading NUL byte, which a plain literal would cut off, so
    // the value holds seven bytes in all.
    const std::string bytes = std::string("\x00\x87\x90\xFF", 4) + "abc";
    table.Append();
    {
        auto stream = table.CreateBlobStream(table.FieldByName("Data"), bmWrite);
        // A write-mode stream counts as modified from the start, before any byte is written.
        EXPECT_TRUE(stream->Modified());
        stream->Write(bytes);
    }
    table.Post();
    table.First();
    EXPECT_FALSE(table.FieldByName("Data").IsNull());
    // The browse buffer holds no block of its own: the bytes come from the stored record.
    EXPECT_EQ(ReadAll(table, "Data"), bytes);
    EXPECT_EQ(table.FieldByName("Data").AsString(), bytes);

    // Read-write: the stream starts with the value, at position 0.
    table.Edit();
    {
        auto stream = table.CreateBlobStream(table.FieldByName("Data"), bmReadWrite);
        EXPECT_FALSE(stream->Modified());
        EXPECT_EQ(stream->Position(), 0u);
        // Moving to the end turns the write into an append: the value grows by one byte instead of
        // its first byte being overwritten.
        stream->SetPosition(stream->Size());
        stream->Write("!");
        // Flush hands the bytes to the record buffer and clears the modified flag, so releasing
        // the stream afterwards has nothing left to store.
        stream->Flush();
        EXPECT_FALSE(stream->Modified());
    }
    table.Post();
    EXPECT_EQ(ReadAll(table, "Data"), bytes + "!");

    // A cancelled edit leaves the stored value as it was.
    table.Edit();
    table.FieldByName("Data").SetAsString("other");
    EXPECT_EQ(table.FieldByName("Data").AsString(), "other");
    table.Cancel();
    EXPECT_EQ(ReadAll(table, "Data"), bytes + "!");
}

TEST(VaskBlobStream, ZeroBytesMakeTheFieldNull) {
    TVaskMemTable table;
    test::MakeBlobTable(table);
    table.Append();
    table.FieldByName("Note").SetAsString("memo");
    table.Post();
    EXPECT_FALSE(table.FieldByName("Note").IsNull());
    table.Edit();
    // A write stream released without any write stores zero bytes, and on Post that turns the
    // field null.
    table.CreateBlobStream(table.FieldByName("Note"), bmWrite).reset();
    table.Post();
    EXPECT_TRUE(table.FieldByName("Note").IsNull());
    EXPECT_EQ(ReadAll(table, "Note"), "");
}

TEST(VaskBlobStream, ReadModeWritesStayInTheStream) {
    TVaskMemTable table;
    test::MakeBlobTable(table);
    table.Append();
    table.FieldByName("Data").SetAsString("kept");
    table.Post();
    table.Edit();
    {
        auto stream = table.CreateBlobStream(table.FieldByName("Data"), bmRead);
        // Writing in read mode changes only the stream's own copy: "XX" overwrites the first two
        // bytes of "kept", yet the stream stays unmodified and Post keeps the old value.
        stream->Write("XX");
        EXPECT_FALSE(stream->Modified());
        EXPECT_EQ(stream->Bytes(), "XXpt");
    }
    table.Post();
    EXPECT_EQ(table.FieldByName("Data").AsString(), "kept");
}

TEST(VaskBlobStream, WritingIsRefusedWhereValuesCannotBeStored) {
    TVaskMemTable table;
    test::MakeBlobTable(table);
    table.Append();
    table.FieldByName("Num").SetAsInteger(1);
    table.Post();
    TField& data = table.FieldByName("Data");

    const auto expectError = [](const std::function<void()>& action, const std::string& text) {
        try {
            action();
            ADD_FAILURE() << "no error: " << text;
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.what(), text);
        }
    };
    // After Post the table is browsing, so both modes that could store are refused.
    expectError([&] { table.CreateBlobStream(data, bmWrite); }, msg::SNotEditing);
    expectError([&] { table.CreateBlobStream(data, bmReadWrite); }, msg::SNotEditing);
    data.SetReadOnly(true);
    table.Edit();
    expectError([&] { table.CreateBlobStream(data, bmWrite); },
                FormatMessage(msg::SFieldReadOnly, "Data"));
    data.SetReadOnly(false);
    // A field that is not a blob is refused even for reading, with the field name and the Blob
    // type in the message.
    expectError([&] { table.CreateBlobStream(table.FieldByName("Num"), bmRead); },
                FormatMessage(msg::SFieldAccessError, "Num", "Blob"));

    // A value is bounded.
    auto stream = table.CreateBlobStream(data, bmWrite);
    // At position kMaxBlobSize one more byte would pass the bound, so the write throws.
    stream->SetPosition(kMaxBlobSize);
    expectError([&] { stream->Write("x"); }, msg::SWriteError);

    // A stream that outlives its edit has nowhere to store; its destruction only reports.
    stream->SetPosition(0);
    stream->Write("late");
    table.Post();
    // Post ended the edit, so the buffered "late" has nowhere to go: Flush throws, and the
    // destructor reports the same error through OnDestroyError instead of throwing.
    expectError([&] { stream->Flush(); }, msg::SNotEditing);
    std::vector<std::string> reported;
    table.OnDestroyError = [&](TVaskMemTable&, const std::exception& e) {
        reported.push_back(e.what());
    };
    stream.reset();
    EXPECT_EQ(reported, std::vector<std::string>{msg::SNotEditing});
    // The late bytes never reached the record, so Data keeps the null it had before.
    EXPECT_TRUE(table.FieldByName("Data").IsNull());

    // A stream whose table closed is left behind quietly.
    table.Edit();
    stream = table.CreateBlobStream(data, bmWrite);
    stream->Write("lost");
    table.Close();
    // Closing the table while the stream holds bytes makes Flush fail, but destruction reports
    // nothing: the count of reported errors stays at 1.
    expectError([&] { stream->Flush(); }, msg::SDataSetClosed);
    stream.reset();
    EXPECT_EQ(reported.size(), 1u);
}

TEST(VaskBlobStream, CompressionEventsStoreAndReadTheTransformedBytes) {
    TVaskMemTable table;
    test::MakeBlobTable(table);
    int compressions = 0;
    // Stores "Z" followed by the reversed bytes, so "abc" is kept as "Zcba"; the decompression
    // below undoes both steps.
    table.OnCompressBlobStream = [&](std::string_view plain, std::string& packed) {
        ++compressions;
        packed = test::Cat("Z", std::string(plain.rbegin(), plain.rend()));
    };
    table.OnDecompressBlobStream = [](std::string_view packed, std::string& plain) {
        ASSERT_FALSE(packed.empty());
        EXPECT_EQ(packed[0], 'Z');
        plain.assign(packed.rbegin(), packed.rend() - 1);
    };
    table.Append();
    table.FieldByName("Data").SetAsString("abc");
    table.FieldByName("Note").SetAsString("");
    table.Post();
    // Only Data was compressed: the empty Note is stored as null and never reaches the event.
    EXPECT_EQ(compressions, 1);
    EXPECT_EQ(table.FieldByName("Data").AsString(), "abc");
    EXPECT_TRUE(table.FieldByName("Note").IsNull());
    table.OnDecompressBlobStream = nullptr;
    // With no decompression event, the reader sees the transformed bytes exactly as stored.
    EXPECT_EQ(table.FieldByName("Data").AsString(), "Zcba");
}

} // namespace
} // namespace kurofel
