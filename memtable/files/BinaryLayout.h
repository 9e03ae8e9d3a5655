// The binary data-file layout: a table as a component-stream value sequence. Any other program
// reading these files must follow it byte for byte.
//
// Values (ValueStream.h): a tag byte, then the value; numbers are little-endian.
//   00 end of list            01 start of list          08 False    09 True
//   02 int8, 03 int16, 04 int32: an integer, always written in the shortest form
//   05 + 10 bytes: 80-bit extended number (64-bit significand with its explicit top bit, then
//      sign and 15-bit exponent biased by 16383)
//   06 + u8 length, 0C + u32 length: text bytes as they are (0C when longer than 255)
//   14 + u32 length: UTF-8 text
//   12 + u32 count of UTF-16LE code units: never written, read like 14
// A text is CP932: written with 06/0C when every byte is below 0x80, else converted to UTF-8
// and written with 14 at any length. Reading turns 12 and 14 back into CP932. Blob bytes
// (Blob, Graphic, ParadoxOle, dBaseOle, TypedBinary) go as a text when they survive the trip
// through UTF-8 and back, else as they are with 06/0C. Where a floating value is read, 05 or
// any integer form is taken.
//
// Stream, as WriteBinaryStream writes it:
//   "TPF0"                 4 bytes
//   version                the integer 251 (03 FB 00)
//   01 field def* 00       the definitions only with mtfSaveDef
//   01 index def* 00       the definitions only with mtfSaveIndexDef
//   01 record* 00
// field def (ten values): name, type name, size (int), display name, edit mask, display width
//   (int), required (bool), read-only (bool), kind name ("Data" unless mtfSaveFieldKind),
//   default expression. Type names, exact and case-sensitive, numbered 0-37 (FieldTypeName):
//   Unknown String SmallInt Integer Word Boolean Float Currency BCD Date Time DateTime Bytes
//   VarBytes AutoInc Blob Memo Graphic FmtMemo ParadoxOle dBaseOle TypedBinary Cursor
//   FixedChar WideString LargeInt ADT Array Reference DataSet HugeBlob HugeClob Variant
//   Interface Dispatch Guid SQLTimeStamp FMTBcdField. "Unknown" is refused. Kind names
//   (FieldKindName): Data Calculated Lookup InternalCalc Aggregate.
// index def (seven values): name, field list (names separated by ";"), display name (written
//   as the name; the reader names the index after it), then four booleans: descending,
//   case-insensitive, not maintained, unique.
// record: 01, then one or more versions, then 00. The first version is the record itself;
//   with mtfSaveDeltas its older versions follow, newest first. A version is the change
//   status (int: 0 unchanged, 1 modified, 2 inserted, 3 deleted), then for each saved field
//   in field order a null flag (09 null, 08 a value follows) and the value:
//     SmallInt, Integer, Word, AutoInc      integer
//     Boolean                               08 / 09
//     Float, Currency, BCD, LargeInt        05 number (a currency amount is not scaled)
//     Date, Time, DateTime                  05 days since 1899-12-30, time of day as fraction
//     the blob types above                  blob bytes
//     any other type                        text
// An empty table without definitions is the 13 bytes 54 50 46 30 03 FB 00 01 00 01 00 01 00.
//
// Versions read. When the value after "TPF0" starts a list, the stream has no version and
// counts as 100; any other version number is taken, and these are the steps that change:
//   below 200  no index-definition list
//   below 230  a record is its field values alone: no 01/00 frame, no status, one version
//   below 249  no null flags: every field has a value
//   below 250  a field def has no kind
//   below 251  a field def has no default expression
// The reader keeps the table's own fields and indexes when the lists are empty, and then reads
// every field of the table in order, so a file is read only with the table that wrote it.
// Definitions that are there are checked against the table's ExpectedFields before they
// replace its fields. With OnCompressSave / OnDecompressLoad assigned, this layout is what
// those events turn into the file's bytes and back.
// It refuses, with EMemTableError: a stream of 1-3 bytes (read error) or one not starting
// "TPF0" (invalid image); a wrong tag where a kind of value is due, a null flag other than
// 08/09, a status outside 0-3, a LargeInt beyond 9.2e18, a Currency or BCD beyond 9.2e14 and
// a date-time beyond 3e6 days (invalid property value); more than 4096 definitions in a list;
// a stream that ends inside a value. A date-time 0 reads as null. Records read before a
// failure stay in the table. An empty stream gives no records and no error.
#pragma once

#include "memtable/files/PersistentTypes.h"

#include <string>
#include <string_view>

namespace kurofel {

class TVaskMemTable;
class FileOps;

// Appends the table to out (the table must be open), through OnCompressSave when assigned.
void WriteBinaryStream(TVaskMemTable& table, std::string& out, TVaskMemTableSaveFlags flags);
// Adds the stream's records to the table (read through OnDecompressLoad when assigned);
// replaces definitions when the stream carries them, after checking them for the table's
// ExpectedFields.
void ReadBinaryStream(TVaskMemTable& table, std::string_view data);

// The file operations: the file is created (appended to with mtfSaveAppend), written, flushed
// to disk and closed; every failure raises EMemTableError.
void WriteBinaryTable(TVaskMemTable& table, const std::string& path, TVaskMemTableSaveFlags flags,
                      FileOps* ops = nullptr);
void ReadBinaryTable(TVaskMemTable& table, const std::string& path, FileOps* ops = nullptr);

} // namespace kurofel
