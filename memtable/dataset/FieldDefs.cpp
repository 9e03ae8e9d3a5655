/*
 * Keeps the list of field definitions and checks each new one for a name, no duplicate and a valid
 * text size. Definitions are numbered from 1 in the order they are added. A lookup by name is a
 * linear scan with SameName that returns the first match.
 */
#include "memtable/dataset/FieldDefs.h"

#include "memtable/dataset/DataSetMessages.h"
#include "memtable/dataset/DatabaseError.h"
#include "memtable/dataset/NameText.h"

namespace kurofel {

void CheckFieldSize(std::string_view name, TFieldType type, int size) {
    // Only String and FixedChar are size-checked, to 1..kMaxTextFieldSize; other types accept any
    // size.
    const bool text = type == ftString || type == ftFixedChar;
    if (text && (size < 1 || size > kMaxTextFieldSize)) {
        DatabaseError(FormatMessage(msg::SInvalidFieldSize, std::string(name).c_str(), size));
    }
}

TFieldDef& TFieldDefs::Add(std::string name, TFieldType type, int size, bool required) {
    if (name.empty()) {
        DatabaseError(msg::SFieldNameMissing);
    }
    // Duplicates are judged by SameName, the same comparison that lookups use.
    if (Find(name) != nullptr) {
        DatabaseError(FormatMessage(msg::SDuplicateFieldName, name.c_str()));
    }
    CheckFieldSize(name, type, size);
    TFieldDef def;
    def.Name = std::move(name);
    def.DataType = type;
    def.Size = size;
    def.Required = required;
    // Numbers follow the order of addition, so the third definition added gets FieldNo 3.
    def.FieldNo = Count() + 1;
    defs_.push_back(std::move(def));
    return defs_.back();
}

int TFieldDefs::IndexOf(std::string_view name) const {
    for (std::size_t i = 0; i < defs_.size(); ++i) {
        if (SameName(defs_[i].Name, name)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

const TFieldDef* TFieldDefs::Find(std::string_view name) const {
    const int i = IndexOf(name);
    // Returns a pointer into the list, or null when no name matches.
    return i < 0 ? nullptr : &defs_[static_cast<std::size_t>(i)];
}

} // namespace kurofel
