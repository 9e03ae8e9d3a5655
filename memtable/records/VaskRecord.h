// A record of the table engine: one allocation holding a header and, right behind it, the values
// block (data fields, calculated fields, bookmark entries, out-of-line entries). The same shape
// serves stored records, the dataset's record buffers and search keys.
#pragma once

#include <cstdint>

namespace kurofel {

class TVaskRecordPool;

struct TVaskRecord {
    std::int32_t IndexPos;     // position in the current index (buffers), -1 when none
    std::int32_t SlotNo;       // slot in the store; a buffer's names the record it came from
    std::int32_t SerialNo;     // never reused while the store lives, -1 before storing
    std::uint8_t InStore;      // 1 for a record in the store
    std::int32_t TxLevel;      // transaction level of the last change, -1 when fresh
    std::uint8_t ChangeStatus; // 0 unchanged, 1 modified, 2 inserted, 3 deleted
    TVaskRecord* OlderVersion;
    std::uint8_t* Values;
    TVaskRecordPool* Pool; // where the record's memory came from
};

// The change status of a record deleted under versioning, kept in a data file.
inline constexpr std::uint8_t kDeletedStatus = 3;

// Values start at this offset from the record.
inline constexpr std::size_t kVaskRecordHeaderSize = (sizeof(TVaskRecord) + 15) & ~std::size_t{15};

} // namespace kurofel
