// The kinds of field the dataset layer knows, numbered as the data-file layouts number them, and
// the kinds of value a field holds (stored data or computed).
#pragma once

#include <string_view>

namespace kurofel {

enum TFieldType : int {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftParadoxOle,
    ftDBaseOle,
    ftTypedBinary,
    ftCursor,
    ftFixedChar,
    ftWideString,
    ftLargeint,
    ftADT,
    ftArray,
    ftReference,
    ftDataSet,
    ftHugeBlob,
    ftHugeClob,
    ftVariant,
    ftInterface,
    ftIDispatch,
    ftGuid,
    ftTimeStamp,
    ftFMTBcd,
};
inline constexpr int kFieldTypeCount = ftFMTBcd + 1;

enum TFieldKind : int { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };

// "Unknown", "String", "SmallInt", ..., "FMTBcdField": the names the data files carry.
std::string_view FieldTypeName(TFieldType type);
// "Data", "Calculated", "Lookup", "InternalCalc", "Aggregate".
std::string_view FieldKindName(TFieldKind kind);

// Blob, Memo, Graphic, FmtMemo, ParadoxOle, DBaseOle and TypedBinary.
constexpr bool IsBlobType(TFieldType type) {
    return type >= ftBlob && type <= ftTypedBinary;
}

} // namespace kurofel
