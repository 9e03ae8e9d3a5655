/*
 * Tests TVaskCustomDeltaHandler: ResolveChanges visits every stored record and calls the handler
 * that matches its change status. A table and its handler clear their links to each other when
 * either is destroyed. RecordingHandler points the table at each visited record to read its Num,
 * then points it back, so the table's own current record is untouched.
 */
#include "memtable/dataset/DatabaseError.h"
#include "memtable/records/VaskDeltaHandler.h"
#include "memtable/records/VaskMemTable.h"
#include "memtable/tests/MemTableFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kurofel {
namespace {

// Notes which handler each record reached, as "U1" (unchanged, Num 1).
class RecordingHandler : public TVaskCustomDeltaHandler {
public:
    std::vector<std::string> seen;

    void HandleInserted() override { Note('I'); }
    void HandleDeleted() override { Note('D'); }
    void HandleModified() override { Note('M'); }
    void HandleUnchanged() override { Note('U'); }

private:
    void Note(char kind) {
        // Overrides the table's record so that FieldByName reads the record being resolved;
        // clearing the override afterwards restores normal reads.
        Table()->SetRecordOverride(Record());
        seen.push_back(kind + Table()->FieldByName("Num").AsString());
        Table()->SetRecordOverride(nullptr);
    }
};

TEST(VaskDeltaHandler, HandsEveryRecordOverByItsChange) {
    TVaskMemTable table;
    test::MakeNameNumTable(table);
    for (int i = 1; i <= 5; ++i) {
        test::AppendRow(table, "r", i);
    }
    TVaskCommon& store = table.Common();
    // The versions of a versioning store, set by hand: 2 modified, 3 inserted, 4 inserted and
    // then deleted, 5 deleted after being inserted and modified.
    TVaskRecord* older = store.NewRecord();
    older->ChangeStatus = 2;
    // By the expected output below, status 1 reaches HandleModified, 2 reaches HandleInserted and
    // 3 reaches HandleDeleted, while the untouched record of Num 1 reaches HandleUnchanged.
    store.Slot(1)->ChangeStatus = 1;
    store.Slot(2)->ChangeStatus = 2;
    store.Slot(3)->ChangeStatus = 3;
    // A status-3 record whose older version has status 2 is reported as unchanged.
    store.Slot(3)->OlderVersion = older;
    store.Slot(4)->ChangeStatus = 3;

    RecordingHandler handler;
    EXPECT_THROW(
        {
            try {
                // Without a table the call throws; the message is checked and the exception
                // rethrown for EXPECT_THROW.
                handler.ResolveChanges();
            } catch (const EMemTableError& e) {
                EXPECT_STREQ(e.what(), "Delta handler is not assigned to any memorytables.");
                throw;
            }
        },
        EMemTableError);
    table.SetDeltaHandler(&handler);
    EXPECT_EQ(handler.Table(), &table);
    handler.ResolveChanges();
    EXPECT_EQ(handler.seen, (std::vector<std::string>{"U1", "M2", "I3", "U4", "D5"}));
    // After resolving, the handler holds no current record.
    EXPECT_EQ(handler.Record(), nullptr);

    // The older version is detached before it is disposed of, so slot 3 is left pointing at no
    // freed record.
    store.Slot(3)->OlderVersion = nullptr;
    store.DisposeRecord(older, true, false);
}

TEST(VaskDeltaHandler, TableAndHandlerForgetEachOther) {
    RecordingHandler kept;
    {
        TVaskMemTable table;
        auto handler = std::make_unique<RecordingHandler>();
        table.SetDeltaHandler(handler.get());
        // Destroying the handler clears the table's link to it.
        handler.reset();
        EXPECT_EQ(table.DeltaHandler(), nullptr);
        table.SetDeltaHandler(&kept);
    }
    // Destroying the table clears the handler's link, so kept no longer points at it.
    EXPECT_EQ(kept.Table(), nullptr);
}

} // namespace
} // namespace kurofel
