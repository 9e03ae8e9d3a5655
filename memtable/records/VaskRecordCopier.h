// Copies rows from one table into another whose fields pair up by name: the stored bytes of each
// value move as they are, with no conversion through text or numbers, so a list filled from a
// large table costs little more than the memory it takes.
#pragma once

#include "memtable/records/VaskRecord.h"

#include <string>
#include <utility>
#include <vector>

namespace kurofel {

class TVaskMemTable;

class TVaskRecordCopier {
public:
    // Pairs of (source field, target field) names. A pair whose target cannot take the source's
    // bytes as they are (another type, a narrower text, compressed values) leaves the copier
    // unusable; a missing field raises the missing-field error.
    TVaskRecordCopier(TVaskMemTable& from, TVaskMemTable& to,
                      const std::vector<std::pair<std::string, std::string>>& fields);
    bool Usable() const { return usable_; }
    // A new record of the target's store holding the paired values of `source` (a record of the
    // source's store); its other fields are null. Only while Usable().
    TVaskRecord* Copy(const TVaskRecord* source) const;

private:
    struct Move {
        int from; // in-line: the null byte's offset; out of line: the entry's
        int to;
        int size; // in-line: null byte and value
        bool outOfLine;
    };
    TVaskMemTable& from_;
    TVaskMemTable& to_;
    std::vector<Move> moves_;
    bool usable_ = true;
};

} // namespace kurofel
