/*
 * Shows the favourites table in an editable Qt view as a snapshot of its rows, plus an optional
 * empty new row at the end, converting texts between CP932 and UTF-8. An edit goes through
 * setData, which stores the typed text in the table, reads a fresh snapshot and maps each old row
 * to its new place by bookmark so that the view's persistent indexes follow. Table notifications
 * sent while the model itself stores or reads are ignored through busy_; the others are folded
 * into one queued reload that runs only when the table is inactive or browsing. AppendNewRow and
 * DropNewRow add and remove the new row; Mark and RowOf translate between rows and bookmarks.
 */
#include "mainwindow/ui/FavoriteTableModel.h"

#include "memtable/records/VaskMemTable.h"
#include "platform/cp932.h"
#include "settings/SetupConfig.h"

#include <QColor>
#include <QLineEdit>

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

namespace kurofel {

namespace {

// The settings keep colours as BBGGRR numbers.
QColor FromColorValue(int value) {
    // For example 0x0080FF gives red 255, green 128 and blue 0.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// The text colour of the rows.
constexpr int kTextColorIndex = 2;

// Puts the low 32 bits of the slot above those of the serial and XORs in the generation; equal
// marks share all three parts, so they hash alike and can key an unordered map.
struct MarkHash {
    std::size_t operator()(const TBookmark& mark) const {
        const auto slot = static_cast<std::uint64_t>(static_cast<std::uint32_t>(mark.Slot));
        const auto serial = static_cast<std::uint32_t>(mark.Serial);
        return std::hash<std::uint64_t>{}((slot << 32 | serial) ^ mark.Generation);
    }
};

} // namespace

FavoriteTableModel::FavoriteTableModel(TVaskMemTable& favorites, const SetupConfig& setup,
                                       QObject* parent)
    : QAbstractTableModel(parent), favorites_(favorites), setup_(setup) {
    favorites_.AddObserver(this);
    Reload();
}

FavoriteTableModel::~FavoriteTableModel() {
    favorites_.RemoveObserver(this);
}

int FavoriteTableModel::rowCount(const QModelIndex& parent) const {
    // The snapshot's rows, plus one while the new row is shown.
    return parent.isValid() ? 0 : rows_.Count() + (newRow_ ? 1 : 0);
}

int FavoriteTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(kFavoriteFields.size());
}

QVariant FavoriteTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return QString::fromStdString(cp932::ToUtf8(Text(index.row(), index.column())));
    case Qt::BackgroundRole: {
        // The record numbers count from 1.
        const bool evenRecord = (index.row() + 1) % 2 == 0;
        if (evenRecord) {
            return FromColorValue(setup_.OddColorValue());
        }
        const int eve = setup_.EveColorValue(-1);
        return eve < 0 ? QVariant() : QVariant(FromColorValue(eve));
    }
    case Qt::ForegroundRole:
        return FromColorValue(setup_.ColorValue(kTextColorIndex));
    default:
        return {};
    }
}

QVariant FavoriteTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= static_cast<int>(kFavoriteFields.size())) {
        return {};
    }
    const TField* field = favorites_.FindField(kFavoriteFields[static_cast<std::size_t>(section)]);
    return field == nullptr
               ? QVariant()
               : QVariant(QString::fromStdString(cp932::ToUtf8(field->DisplayLabel())));
}

Qt::ItemFlags FavoriteTableModel::flags(const QModelIndex& index) const {
    // Every cell, the new row's included, is editable.
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

bool FavoriteTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Refuses other roles, invalid or out-of-range rows, and any edit while the table is not
    // active.
    if (role != Qt::EditRole || !index.isValid() || index.row() >= rowCount() ||
        !favorites_.Active()) {
        return false;
    }
    const std::string typed =
        cp932::FromUtf8(value.toString().toStdString(), cp932::Unmappable::Geta);
    const bool useRegExp = setup_.Checked("UseRegExp_Checked");
    const bool newRow = IsNewRow(index.row());
    TBookmark stored;
    // While busy_ is set the table's own notifications schedule no reload; it is cleared before
    // rethrowing so a failed store leaves the model listening.
    busy_ = true;
    try {
        // An existing row stores into the record its bookmark names; the new row appends a record,
        // whose mark is the table's bookmark right after the append.
        if (!newRow) {
            if (StoreTypedKeyword(favorites_, rows_.Mark(index.row()), index.column(), typed,
                                  useRegExp)) {
                stored = rows_.Mark(index.row());
            }
        } else if (!AppendTypedKeyword(favorites_, index.column(), typed, useRegExp).empty()) {
            stored = favorites_.GetBookmark();
        }
    } catch (...) {
        busy_ = false;
        throw;
    }
    busy_ = false;
    if (stored.Empty()) {
        // For the new row an unstored edit is only refused; it stays an empty new row.
        if (!newRow) {
            // The favourite went behind the editor's back: show what the table holds.
            ScheduleReload();
        }
        return false;
    }
    ReadAfterStore(index.row(), stored);
    return true;
}

// Picks the cheapest notice: a reset when the row count or a mark no longer fits, one row's
// dataChanged when no row moves, else a layout change. Rows A, B, C plus a new row that became D
// sorted after A: fresh is A, D, B, C, so A goes to 0, B to 2, C to 3 and the new row to 1.
void FavoriteTableModel::ReadAfterStore(int row, const TBookmark& stored) {
    FavoriteRows fresh;
    busy_ = true;
    try {
        fresh.Fill(favorites_);
    } catch (...) {
        busy_ = false;
        throw;
    }
    busy_ = false;
    const bool storedNew = IsNewRow(row);
    // The new row stays only when the edit was made in another row.
    const bool keepNewRow = newRow_ && !storedNew;
    const int count = rowCount();
    // Where each row goes: a stored favourite follows its mark, the new row the favourite it
    // became, a new row still empty stays last. Most rows stay where they were.
    std::unordered_map<TBookmark, int, MarkHash> freshRows;
    const auto freshRow = [&](const TBookmark& mark) {
        // The map is built at most once, and only when some row is not found at its old place.
        if (freshRows.empty()) {
            for (int at = 0; at < fresh.Count(); ++at) {
                freshRows.emplace(fresh.Mark(at), at);
            }
        }
        const auto found = freshRows.find(mark);
        return found == freshRows.end() ? -1 : found->second;
    };
    std::vector<int> moved(static_cast<std::size_t>(count));
    bool anyMoved = false;
    bool lost = fresh.Count() + (keepNewRow ? 1 : 0) != count;
    for (int from = 0; from < count && !lost; ++from) {
        // An untouched new row keeps the last place, after all fresh rows.
        int to = fresh.Count();
        if (from < rows_.Count()) {
            const TBookmark& mark = rows_.Mark(from);
            to = from < fresh.Count() && fresh.Mark(from) == mark ? from : freshRow(mark);
        } else if (storedNew) {
            to = freshRow(stored);
        }
        // A mark missing from the fresh snapshot ends the mapping and forces the reset.
        lost = to < 0;
        anyMoved = anyMoved || to != from;
        moved[static_cast<std::size_t>(from)] = to;
    }
    const auto take = [&] {
        rows_ = std::move(fresh);
        newRow_ = keepNewRow;
        if (storedNew) {
            // Keeps the appended record's mark so RowOf can find it with an empty mark once the
            // new row is gone.
            storedNewRow_ = stored;
        }
    };
    if (lost) {
        // The table changed besides the stored text; the editors find their favourites by
        // their marks.
        beginResetModel();
        take();
        endResetModel();
    } else if (!anyMoved) {
        take();
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    } else {
        emit layoutAboutToBeChanged();
        take();
        // Each persistent index moves to its old row's new place in the same column.
        for (const QModelIndex& old : persistentIndexList()) {
            changePersistentIndex(
                old, index(moved.at(static_cast<std::size_t>(old.row())), old.column()));
        }
        emit layoutChanged();
    }
}

bool FavoriteTableModel::StoreTypedText(const QModelIndex& index, QLineEdit& edit) {
    // Only text the user changed is stored; clearing the flag keeps a second call for the same
    // text from storing it again.
    if (!edit.isModified()) {
        return false;
    }
    edit.setModified(false);
    return setData(index, edit.text(), Qt::EditRole);
}

void FavoriteTableModel::Reload() {
    // Skipped while busy_ is set: the store or read in progress already updates the model from its
    // own snapshot.
    if (busy_) {
        return;
    }
    beginResetModel();
    busy_ = true;
    try {
        rows_.Fill(favorites_);
    } catch (...) {
        busy_ = false;
        // On failure the reset is still ended, so the view never stays inside a begun reset.
        endResetModel();
        throw;
    }
    busy_ = false;
    endResetModel();
}

const std::string& FavoriteTableModel::Text(int row, int field) const {
    // The new row shows empty text in every column.
    static const std::string kNothingTyped;
    if (IsNewRow(row)) {
        return kNothingTyped;
    }
    return rows_.At(row).at(static_cast<std::size_t>(field));
}

bool FavoriteTableModel::RowEmpty(int row) const {
    for (int field = 0; field < columnCount(); ++field) {
        if (!Text(row, field).empty()) {
            return false;
        }
    }
    return true;
}

TBookmark FavoriteTableModel::Mark(int row) const {
    // Rows outside the snapshot, the new row included, give an empty mark.
    return row >= 0 && row < rows_.Count() ? rows_.Mark(row) : TBookmark{};
}

int FavoriteTableModel::RowOf(const TBookmark& mark) const {
    if (!mark.Empty()) {
        return rows_.Find(mark);
    }
    // An empty mark stands for the new row: its place while shown, else the row of the record it
    // was stored as.
    return newRow_ ? rows_.Count() : rows_.Find(storedNewRow_);
}

int FavoriteTableModel::AppendNewRow() {
    // A second call only returns the new row's place, which equals the snapshot's count.
    if (!newRow_) {
        storedNewRow_ = {};
        beginInsertRows(QModelIndex(), rows_.Count(), rows_.Count());
        newRow_ = true;
        endInsertRows();
    }
    return rows_.Count();
}

void FavoriteTableModel::DropNewRow() {
    // Without a new row there is nothing to remove and no signal is sent.
    if (newRow_) {
        beginRemoveRows(QModelIndex(), rows_.Count(), rows_.Count());
        newRow_ = false;
        endRemoveRows();
    }
}

// Both table notifications go through ScheduleReload, never straight to Reload.
void FavoriteTableModel::DataSetChanged() {
    ScheduleReload();
}

void FavoriteTableModel::StateChanged() {
    ScheduleReload();
}

void FavoriteTableModel::ScheduleReload() {
    // The table tells in the middle of its own steps (a post, a close): it is read once they
    // are over, and once for any number of changes.
    if (busy_ || reloadPending_) {
        return;
    }
    reloadPending_ = true;
    // The lambda runs from the event loop after the current table call has returned; the pending
    // flag is cleared first so later changes can schedule again, and in any state but inactive or
    // browse no reload happens until another notification schedules one.
    QMetaObject::invokeMethod(
        this,
        [this] {
            reloadPending_ = false;
            if (favorites_.State() == dsInactive || favorites_.State() == dsBrowse) {
                Reload();
            }
        },
        Qt::QueuedConnection);
}

} // namespace kurofel
