// What a view of a dataset (a grid model, a details pane) is told when the dataset changes.
// While the dataset's controls are disabled nothing is sent; enabling them sends one summary.
#pragma once

namespace kurofel {

class TField;

class TDataSetObserver {
public:
    virtual ~TDataSetObserver() = default;
    // The records, their order or the current record changed: re-read everything.
    virtual void DataSetChanged() {}
    // The current record moved by `distance` records (negative: backwards).
    virtual void DataSetScrolled(int distance) { (void)distance; }
    // A value of the current record changed; field is null when several may have.
    virtual void RecordChanged(TField* field) { (void)field; }
    // The state (closed, browse, edit, insert, ...) changed.
    virtual void StateChanged() {}
};

} // namespace kurofel
