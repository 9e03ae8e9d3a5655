// libFuzzer target: the input is read as a CSV data file into a small open table (the first
// byte picks the quote and delimiters), and the table is written back.
#include "common/Exceptions.h"
#include "memtable/dataset/BooleanField.h"
#include "memtable/dataset/DatabaseError.h"
#include "memtable/dataset/NumericField.h"
#include "memtable/dataset/StringField.h"
#include "memtable/files/CsvLayout.h"
#include "memtable/records/VaskMemTable.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kurofel;
    if (size == 0) {
        return 0;
    }
    TVaskMemTable table;
    table.AddField<TStringField>("Name", 20);
    table.AddField<TIntegerField>("Num");
    table.AddField<TBooleanField>("Flag");
    const std::uint8_t mode = data[0];
    if (mode & 1) {
        table.Persistence().CSVQuote = 0;
    }
    if (mode & 2) {
        table.Persistence().CSVRecordDelimiter = 0;
    }
    table.Open();
    table.Persistence().LoadLimit = 1000;
    try {
        ReadCsvStream(table, std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    } catch (const Exception&) {
        // Values that do not convert and bad definitions end in the engine's errors.
    }
    if (table.Active()) {
        if (table.State() != dsBrowse) {
            table.Cancel();
        }
        std::string out;
        WriteCsvStream(table, out, SaveBit(mtfSaveData) | SaveBit(mtfSaveDef));
    }
    return 0;
}
