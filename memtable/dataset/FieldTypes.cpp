/*
 * Maps field types and field kinds to their names through fixed lookup tables indexed by the enum
 * value; a value outside a table's range falls back to that table's first name.
 */
#include "memtable/dataset/FieldTypes.h"

namespace kurofel {

std::string_view FieldTypeName(TFieldType type) {
    static constexpr std::string_view kNames[kFieldTypeCount] = {
        "Unknown",      "String",     "SmallInt", "Integer",     "Word",      "Boolean",
        "Float",        "Currency",   "BCD",      "Date",        "Time",      "DateTime",
        "Bytes",        "VarBytes",   "AutoInc",  "Blob",        "Memo",      "Graphic",
        "FmtMemo",      "ParadoxOle", "dBaseOle", "TypedBinary", "Cursor",    "FixedChar",
        "WideString",   "LargeInt",   "ADT",      "Array",       "Reference", "DataSet",
        "HugeBlob",     "HugeClob",   "Variant",  "Interface",   "Dispatch",  "Guid",
        "SQLTimeStamp", "FMTBcdField"};
    // A type outside 0 to kFieldTypeCount - 1, such as -1 or 38, gives "Unknown" instead of
    // reading past the table.
    return type >= 0 && type < kFieldTypeCount ? kNames[type] : kNames[0];
}

std::string_view FieldKindName(TFieldKind kind) {
    static constexpr std::string_view kNames[] = {"Data", "Calculated", "Lookup", "InternalCalc",
                                                  "Aggregate"};
    return kind >= fkData && kind <= fkAggregate ? kNames[kind] : kNames[0];
}

} // namespace kurofel
