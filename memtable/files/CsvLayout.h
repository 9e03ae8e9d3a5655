// The CSV data-file layout: an optional definition block, a header line of column names and one
// line per record, in CP932 with CR LF line ends. Any other program reading these files must
// follow it byte for byte.
//
// The table's CSV options set the characters: CSVQuote (default '"'), CSVFieldDelimiter
// (default ','), CSVRecordDelimiter (default ',', written before the CR LF of the header and
// record lines; 0 for none), CSVTrueString / CSVFalseString (default "True" / "False").
// Quoting encloses a value in CSVQuote and doubles each CSVQuote byte inside it, byte by byte as
// the reader reads, so that every byte string reads back as it was written. (Earlier versions
// took the byte after a lead byte for a trail byte and left a quote there single; with the
// default quote that changes nothing for CP932 text, whose trail bytes are never '"', and such
// a file reads as it always did.) With CSVQuote 0 values go as they are.
//
// Stream, as WriteCsvStream writes it. Each line of the definition block is one quoted value
// (the version line two) and ends CR LF:
//   with mtfSaveDef:
//     "@@FILE VERSION@@" <field delimiter> "251"
//     "@@TABLEDEF START@@"
//     one field definition line per field (only the saved ones with mtfSkipRest):
//       Name=Type,Size,"DisplayName","EditMask",DisplayWidth[,REQ][,RO],Kind,"Default"
//       Type is a type name of the binary layout (BinaryLayout.h); the display name, edit
//       mask and default expression are always in double-quote characters (a quote inside
//       doubled), whatever CSVQuote is; REQ when required, RO when read-only; Kind is
//       "Data" unless mtfSaveFieldKind. With the default quote a line reads, for example,
//       "Name=String,20,""Name"","""",0,Data,"""""
//     with mtfSaveIndexDef:
//       "@@INDEXDEF START@@"
//       one line per index: Name=<fields quoted>,<name quoted>[,DESC][,CASE][,NONMT][,UNIQ]
//       "@@INDEXDEF END@@"
//     "@@TABLEDEF END@@"
//   unless mtfSaveNoHeader, the header: each field's display name quoted, field delimiters
//     between them, then the record delimiter, CR LF
//   one line per record: the columns in field order, field delimiters between them, then the
//     record delimiter, CR LF. A null value is an empty, unquoted column; any other is quoted:
//       String, FixedChar, Memo, FmtMemo       the escaped text (below)
//       Bytes, VarBytes, Blob, Graphic,
//       ParadoxOle, dBaseOle, TypedBinary      the six-bit text (below)
//       Boolean                                CSVTrueString or CSVFalseString
//       any other type                         the field's text: dates "dd/mm/yyyy", time
//                                              separator ':', decimal point '.', thousands
//                                              ',', no currency sign (mtfSaveInLocalFormat
//                                              writes the default settings instead)
//   mtfSaveDeltas is refused before anything is written.
// With OnCompressSave / OnDecompressLoad assigned, this layout is what those events turn into
// the file's bytes and back.
//
// Escapes: the byte 0, LF, CR and "%" are written "%0", "%n", "%c", "%%", so a record stays
// on one line. Reading turns those four pairs back; a "%" before any other byte, or at the
// end, stays as it is.
//
// Six-bit text: the bytes are taken as one bit string, lowest bit of the first byte first, and
// cut into groups of 6 bits; each group g is the character g + 32 (from ' ' to '_'). n bytes
// give (4n + 2) / 3 characters, the last one padded with zero bits. Decoding takes
// (character - 32) & 0x3F as the next 6 bits and drops the bits that do not fill a byte.
//
// Reading. A line ends at CR, LF or the byte 0, and a run of them ends one line, so there are
// no empty lines; a last line without an end is read too. A stream that starts with the byte 0
// is refused. A field, with CSVQuote set: bytes before the quote are skipped; an unquoted
// empty column is null; a quote that is never closed keeps the value only up to its last
// doubled quote (empty when there is none). The first field of each line is compared exactly
// with the markers; the version is not used. A definition line is split as a comma list
// (double-quote characters removed); REQ, RO and INV (not visible) count wherever ",REQ",
// ",RO", ",INV" occur in it; the kind is skipped (fields made from definitions hold data) and
// the item after it is the default expression. An index line gives the field list and the
// display name, which names the index. The first line outside the block that is no marker is
// the header (a stream written with mtfSaveNoHeader gives up its first record to it). A header
// column maps to the first field whose display name equals it with ASCII letters upper-cased;
// a column that names no field is ignored; a null column takes the field at its position.
// The table's ExpectedFields are checked against the definitions, else against the header.
// Values are read under the settings above (never the local ones); a Boolean is true exactly
// when it equals CSVTrueString; columns beyond the line's end keep what a new record starts
// with. EMemTableError for: an unknown type name, a definition without "=", more than 4096
// field definitions, a stream that ends inside the definition block, a value the field cannot
// take (records posted before it stay). An empty stream gives no records and no error.
#pragma once

#include "memtable/files/PersistentTypes.h"

#include <string>
#include <string_view>

namespace kurofel {

class TVaskMemTable;
class FileOps;

// Appends the table to out (the table must be open), through OnCompressSave when assigned.
void WriteCsvStream(TVaskMemTable& table, std::string& out, TVaskMemTableSaveFlags flags);
// Adds the stream's records to the table (read through OnDecompressLoad when assigned). The
// table's ExpectedFields are checked before any record is read: against the definition block
// when there is one, else against the header's column names.
void ReadCsvStream(TVaskMemTable& table, std::string_view data);

void WriteCsvTable(TVaskMemTable& table, const std::string& path, TVaskMemTableSaveFlags flags,
                   FileOps* ops = nullptr);
void ReadCsvTable(TVaskMemTable& table, const std::string& path, FileOps* ops = nullptr);

// "%0", "%n", "%c", "%%" for the byte 0, LF, CR and "%"; and back.
std::string EscapeCsvText(std::string_view text);
std::string UnescapeCsvText(std::string_view text);
std::string EncodeSixBit(std::string_view bytes);
std::string DecodeSixBit(std::string_view text);

} // namespace kurofel
