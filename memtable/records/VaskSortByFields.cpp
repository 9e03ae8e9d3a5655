// The table's sort on a field list: a hidden key-sorted index that becomes the current one.
#include "common/TrimBlanks.h"
#include "memtable/records/VaskMemTable.h"

#include <memory>

namespace kurofel {

void TVaskMemTable::SortByFields(std::string_view fieldText, unsigned options) {
    CheckActive();
    CheckBrowseMode();
    TVaskIndex* target = indexes_->RowOrderIndex();
    if (!TrimBlanks(fieldText).empty()) {
        const TIndexOptions indexOptions = static_cast<TIndexOptions>(
            ((options & 1) ? ixDescending : 0) | ((options & 2) ? ixCaseInsensitive : 0));
        // Made and sorted before anything changes, so a bad field text leaves the table as it was.
        auto index =
            std::make_unique<TVaskIndex>(*this, std::string(kDefaultSortIndexName),
                                         std::string(fieldText), indexOptions, false, true);
        index->RebuildIndex();
        target = indexes_->AddIndex(std::move(index));
    }
    // The old sort index goes only after the switch, which needs the current record's place.
    TVaskIndex* old = sortIndex_;
    sortIndex_ = target == indexes_->RowOrderIndex() ? nullptr : target;
    SwitchToIndex(target);
    if (old != nullptr) {
        indexes_->RemoveIndex(old);
    }
}

} // namespace kurofel
