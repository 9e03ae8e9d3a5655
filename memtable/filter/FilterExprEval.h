// Evaluates a filter expression tree against the fields of a dataset: the values read are
// those of the record the dataset's field reads currently go to.
#pragma once

#include "common/Clock.h"
#include "memtable/dataset/Variant.h"
#include "memtable/filter/FilterExprNode.h"

namespace kurofel {

class TDataSet;

class TFilterExprEvaluator {
public:
    explicit TFilterExprEvaluator(const TDataSet& table, const Clock& clock = SystemClock())
        : table_(table), clock_(clock) {}

    // The value of a node; errors are EMemTableError, EVariantError (conversions) and the
    // dataset's missing-field error.
    Variant EvaluateNode(const TFilterNode& node);
    // The root's value as a Boolean: an empty value is False, a null one a conversion error.
    bool EvaluateBoolean(const TFilterNode& root);

private:
    Variant Unary(const TFilterNode& node);
    Variant Binary(const TFilterNode& node);
    Variant TextCompare(const TFilterNode& node);
    Variant Function(const TFilterNode& node);
    Variant List(const TFilterNode& node);
    Variant Field(const TFilterNode& node);
    Variant Constant(const TFilterNode& node);
    static void CheckConstant(const TFilterNode& node);
    const Variant& Operand(const TFilterNode& node, Variant& scratch);

    const TDataSet& table_;
    const Clock& clock_;
};

// The comparison of = <> > < >= <= between two values, nulls included.
bool CompareFilterValues(TFilterOperator op, const Variant& a, const Variant& b);

} // namespace kurofel
