/*
 * Keeps definitions in the order added; Add does not check for a name already present, so Find
 * returns the first one under that name.
 */
#include "memtable/records/IndexDefs.h"

#include "memtable/dataset/FieldDefs.h"
#include "memtable/dataset/NameText.h"

namespace kurofel {

TIndexDef& TIndexDefs::Add(std::string name, std::string fields, TIndexOptions options) {
    defs_.push_back({std::move(name), std::move(fields), options});
    // A later Add may reallocate defs_, which leaves this reference dangling.
    return defs_.back();
}

const TIndexDef* TIndexDefs::Find(std::string_view name) const {
    for (const auto& def : defs_) {
        if (SameName(def.Name, name)) {
            return &def;
        }
    }
    return nullptr;
}

} // namespace kurofel
