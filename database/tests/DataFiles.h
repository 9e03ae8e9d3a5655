// Data files for the start-up tests, written and read back by tables defined like the
// program's own.
#pragma once

#include "database/BookTables.h"
#include "memtable/dataset/Variant.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace kurofel::test {

using DefineTable = void (*)(TVaskMemTable&);
// Field name and value of one row.
using TableRow = std::vector<std::pair<std::string, Variant>>;

// Writes `rows` as the whole content of `file`, as a table defined by `define` saves it.
inline void WriteTableFile(DefineTable define, const std::filesystem::path& file,
                           const std::vector<TableRow>& rows) {
    std::filesystem::remove(file);
    TVaskMemTable table;
    define(table);
    table.SetPersistentFile(file.string());
    table.Persistence().PersistentBackup = false;
    table.Open();
    for (const TableRow& row : rows) {
        table.Append();
        for (const auto& [name, value] : row) {
            table.FieldByName(name).SetAsVariant(value);
        }
        table.Post();
    }
    table.Close();
}

// The rows of `file`, each as its `fields`' texts joined by "|".
inline std::vector<std::string> ReadTableFile(DefineTable define, const std::filesystem::path& file,
                                              const std::vector<std::string>& fields) {
    TVaskMemTable table;
    define(table);
    table.SetPersistentFile(file.string());
    table.Open();
    std::vector<std::string> rows;
    for (table.First(); !table.Eof(); table.Next()) {
        std::string row;
        for (const std::string& name : fields) {
            if (!row.empty()) {
                row += '|';
            }
            row += table.FieldByName(name).AsString();
        }
        rows.push_back(row);
    }
    table.CloseWithoutSaving();
    return rows;
}

} // namespace kurofel::test
