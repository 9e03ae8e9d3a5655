// Writing a table to a named file in either data-file layout.
#include "memtable/files/BinaryLayout.h"
#include "memtable/files/CsvLayout.h"
#include "memtable/records/VaskMemTable.h"

namespace kurofel {

void TVaskMemTable::WriteCsvFile(const std::string& fileName, TVaskMemTableSaveFlags flags) {
    WriteCsvTable(*this, fileName, flags, fileOps_);
}

void TVaskMemTable::WriteBinaryFile(const std::string& fileName, TVaskMemTableSaveFlags flags) {
    WriteBinaryTable(*this, fileName, flags, fileOps_);
}

} // namespace kurofel
