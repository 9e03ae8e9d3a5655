// Turns a filter text into an expression tree: field names (bare, in [brackets] or in double
// quotes), text constants in single quotes ('' for a quote), numbers, TRUE and FALSE, the
// comparisons = <> < > <= >=, AND OR NOT, + - * / MOD REM, LIKE, IN (list), IS [NOT] NULL and
// function calls. Keywords are case-insensitive; "x = NULL" means x is blank.
#pragma once

#include "memtable/dataset/DataSet.h"
#include "memtable/filter/FilterExprNode.h"

#include <memory>
#include <string_view>

namespace kurofel {

// A text that does not parse raises EDatabaseError. With options.CaseInsensitive, and with a
// text constant ending in "*" unless options.NoPartialCompare, an = or <> comparison with a
// text constant becomes a text compare node.
std::unique_ptr<TFilterNode> ParseFilterExpression(std::string_view text,
                                                   const TFilterOptions& options);

} // namespace kurofel
