// Small tables for the engine's tests: a table of (Name text 10, Num integer) rows, one with blob
// fields and the book table's shape.
#pragma once

#include "memtable/dataset/BlobField.h"
#include "memtable/dataset/DateTimeField.h"
#include "memtable/dataset/NumericField.h"
#include "memtable/dataset/StringField.h"
#include "memtable/records/VaskMemTable.h"

#include <string>
#include <vector>

namespace kurofel::test {

// A table with the fields Name (text 10) and Num (integer), open and empty.
inline void MakeNameNumTable(TVaskMemTable& table) {
    table.AddField<TStringField>("Name", 10);
    table.AddField<TIntegerField>("Num");
    table.Open();
}

// A table with the fields Num (integer), Data (blob) and Note (memo), open and empty.
inline void MakeBlobTable(TVaskMemTable& table) {
    table.AddField<TIntegerField>("Num");
    table.AddField<TBlobField>("Data");
    table.AddField<TMemoField>("Note");
    table.Open();
}

inline void AppendRow(TVaskMemTable& table, const std::string& name, int num) {
    table.Append();
    table.FieldByName("Name").SetAsString(name);
    table.FieldByName("Num").SetAsInteger(num);
    table.Post();
}

// The Num values from first to last in the current order.
inline std::vector<int> Nums(TVaskMemTable& table) {
    std::vector<int> nums;
    table.First();
    while (!table.Eof()) {
        nums.push_back(table.FieldByName("Num").AsInteger());
        table.Next();
    }
    return nums;
}

} // namespace kurofel::test
