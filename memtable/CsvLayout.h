// The CSV data-file layout: an optional definition block, a header line of column names and one
// quoted line per record, in code page 932 with CR LF line ends.
#pragma once

#include "memtable/PersistentTypes.h"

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
