// Field definitions: what a dataset's records hold (name, type, size, required), from which it
// lays out its records and makes its fields when it has none of its own.
#pragma once

#include "memtable/dataset/FieldTypes.h"

#include <string>
#include <string_view>
#include <vector>

namespace kurofel {

struct TFieldDef {
    std::string Name;
    TFieldType DataType = ftUnknown;
    int Size = 0;
    bool Required = false;
    int FieldNo = 0; // 1-based position in the definitions
};

// Text sizes must lie between 1 and this many bytes.
inline constexpr int kMaxTextFieldSize = 8192;

class TFieldDefs {
public:
    // Adds a definition; a text type needs a size from 1 to 8,192 bytes and a name may not be
    // empty or taken (ASCII letters compared without case).
    TFieldDef& Add(std::string name, TFieldType type, int size = 0, bool required = false);
    void Clear() { defs_.clear(); }
    int Count() const { return static_cast<int>(defs_.size()); }
    const TFieldDef& operator[](int i) const { return defs_[static_cast<std::size_t>(i)]; }
    // Position of the named definition, or -1.
    int IndexOf(std::string_view name) const;
    const TFieldDef* Find(std::string_view name) const;

private:
    std::vector<TFieldDef> defs_;
};

// Raises the dataset error for a text size outside 1 to 8,192 bytes.
void CheckFieldSize(std::string_view name, TFieldType type, int size);

} // namespace kurofel
