// libFuzzer target: the input is a filter text (the first byte picks the filter options); when
// it parses, it is applied to a small table whose records hold values, nulls and empty texts.
#include "common/Exceptions.h"
#include "memtable/dataset/DateTimeField.h"
#include "memtable/dataset/NumericField.h"
#include "memtable/dataset/StringField.h"
#include "memtable/filter/FilterExprParser.h"
#include "memtable/records/VaskMemTable.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kurofel;
    if (size == 0) {
        return 0;
    }
    TFilterOptions options;
    options.CaseInsensitive = (data[0] & 1) != 0;
    options.NoPartialCompare = (data[0] & 2) != 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        ParseFilterExpression(text, options);
    } catch (const Exception&) {
        return 0;
    }

    TVaskMemTable table;
    table.AddField<TIntegerField>("Flag");
    table.AddField<TStringField>("SyoName", 20);
    table.AddField<TFloatField>("Price");
    table.AddField<TDateTimeField>("Sold");
    table.Open();
    const char* names[] = {"abc", "", "日本語*", nullptr};
    for (int i = 0; i < 4; ++i) {
        table.Append();
        if (i != 3) {
            table.FieldByName("Flag").SetAsInteger(i * 7 - 7);
            table.FieldByName("Price").SetAsFloat(i * 0.5);
            table.FieldByName("Sold").SetAsDateTime(TDateTime(39000.25 + i));
        }
        if (names[i] != nullptr) {
            table.FieldByName("SyoName").SetAsString(names[i]);
        }
        table.Post();
    }
    table.SetFilterOptions(options);
    try {
        table.SetFilter(text);
        table.SetFiltered(true);
        table.RecordCount();
        table.Last();
    } catch (const Exception&) {
        // Values that do not convert and unknown names end in the engine's errors.
    }
    if (table.State() != dsBrowse) {
        __builtin_trap();
    }
    return 0;
}
