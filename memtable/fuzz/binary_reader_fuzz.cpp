// libFuzzer target: the input is read as a binary data file into a small open table (whose own
// fields take the values, unless the input brings definitions), and the table is written back.
// Besides the sanitizers it checks that every failure is the engine's own error.
#include "common/Exceptions.h"
#include "memtable/dataset/DatabaseError.h"
#include "memtable/dataset/DateTimeField.h"
#include "memtable/dataset/NumericField.h"
#include "memtable/dataset/StringField.h"
#include "memtable/files/BinaryLayout.h"
#include "memtable/records/VaskMemTable.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kurofel;
    TVaskMemTable table;
    table.AddField<TStringField>("Name", 20);
    table.AddField<TIntegerField>("Num");
    table.AddField<TDateTimeField>("When");
    table.Open();
    table.Persistence().LoadLimit = 1000;
    try {
        ReadBinaryStream(table, std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const Exception&) {
        // Malformed files end in the engine's errors; the table stays usable.
    }
    if (table.Active()) {
        std::string out;
        WriteBinaryStream(table, out, SaveBit(mtfSaveData) | SaveBit(mtfSaveDef));
    }
    return 0;
}
