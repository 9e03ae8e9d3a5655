// An ordered list of key fields, each with its compare options: what indexes, searches and sorts
// compare records over. Made from a text of field names such as "Syoname:DC;Choname".
#pragma once

#include "memtable/records/MemTableTypes.h"

#include <vector>

namespace kurofel {

class TField;

class TVaskFieldList {
public:
    virtual ~TVaskFieldList() = default;
    // Position of the new entry.
    int Add(TField* field, TVaskCompareOptions options);
    virtual void Clear() { entries_.clear(); }
    int Count() const { return static_cast<int>(entries_.size()); }
    TField* Fields(int i) const { return entries_[static_cast<std::size_t>(i)].field; }
    TVaskCompareOptions Options(int i) const {
        return entries_[static_cast<std::size_t>(i)].options;
    }
    void SetOptions(int i, TVaskCompareOptions options) {
        entries_[static_cast<std::size_t>(i)].options = options;
    }
    // Position of the field, or -1.
    int IndexOf(const TField* field) const;

private:
    struct Entry {
        TField* field;
        TVaskCompareOptions options;
    };
    std::vector<Entry> entries_;
};

} // namespace kurofel
