/*
 * Appends key fields with their compare options, and finds a field's position by comparing
 * pointers, giving -1 when it is absent.
 */
#include "memtable/records/VaskFieldList.h"

namespace kurofel {

int TVaskFieldList::Add(TField* field, TVaskCompareOptions options) {
    entries_.push_back({field, options});
    return Count() - 1;
}

int TVaskFieldList::IndexOf(const TField* field) const {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].field == field) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace kurofel
