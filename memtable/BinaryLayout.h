// The binary data-file layout: a table as a component-stream value sequence ("TPF0", version,
// field and index definitions, records). Any other program reading these files must follow it
// byte for byte.
#pragma once

#include "memtable/PersistentTypes.h"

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
