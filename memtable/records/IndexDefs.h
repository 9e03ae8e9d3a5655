// Definitions of a table's key-sorted indexes: a name, the key fields as text ("Syoname;ISBN")
// and the index options (unique, descending, case-insensitive, not maintained).
#pragma once

#include "memtable/records/MemTableTypes.h"

#include <string>
#include <string_view>
#include <vector>

namespace kurofel {

struct TIndexDef {
    std::string Name;
    std::string Fields;
    TIndexOptions Options = 0;
};

class TIndexDefs {
public:
    TIndexDef& Add(std::string name, std::string fields, TIndexOptions options = 0);
    void Clear() { defs_.clear(); }
    int Count() const { return static_cast<int>(defs_.size()); }
    const TIndexDef& operator[](int i) const { return defs_[static_cast<std::size_t>(i)]; }
    // The definition of that name (ASCII letters compared without case), or null.
    const TIndexDef* Find(std::string_view name) const;

private:
    std::vector<TIndexDef> defs_;
};

} // namespace kurofel
