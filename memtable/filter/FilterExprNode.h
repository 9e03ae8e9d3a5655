// The expression tree of a filter text: the node kinds and operator numbers the parser
// produces and the evaluator understands.
#pragma once

#include "memtable/dataset/FieldTypes.h"
#include "memtable/dataset/Variant.h"

#include <memory>
#include <string>

namespace kurofel {

class TDataSet;
class TField;

enum class TFilterNodeKind {
    Unknown,
    Field,
    Constant,
    Unary,
    Binary,
    TextCompare,
    Function,
    ListElement
};

// Operator numbers as they appear in the engine's messages.
enum TFilterOperator : int {
    coNOTDEFINED = 0,
    coISBLANK = 1,
    coNOTBLANK = 2,
    coEQ = 3,
    coNE = 4,
    coGT = 5,
    coLT = 6,
    coGE = 7,
    coLE = 8,
    coNOT = 9,
    coAND = 10,
    coOR = 11,
    coTUPLE = 12,
    coFIELD = 13,
    coCONST = 14,
    coMINUS = 15,
    coADD = 16,
    coSUB = 17,
    coMUL = 18,
    coDIV = 19,
    coMOD = 20,
    coREM = 21,
    coLIKE = 30,
    coIN = 31,
    coUPPER = 33,
    coLOWER = 34,
    coFUNC2 = 35,
    coLISTELEM2 = 36,
};

// The most values a list (an IN list, the arguments of a function) can hold.
inline constexpr int kFilterListSlots = 51;
// The deepest tree the parser builds.
inline constexpr int kFilterMaxHeight = 500;

struct TFilterNode {
    TFilterNodeKind Kind = TFilterNodeKind::Unknown;
    TFilterOperator Operator = coNOTDEFINED;
    // Field and function nodes: the name as written.
    std::string Name;
    // Constant nodes: the value and the field type it was written as.
    Variant Value;
    TFieldType ConstantType = ftUnknown;
    // Text compare nodes.
    bool CaseInsensitive = false;
    int PartialLength = 0;
    // Operands: Left alone for unary nodes and the argument of a function; a list element
    // holds its value in Left and the next element in Right.
    std::unique_ptr<TFilterNode> Left;
    std::unique_ptr<TFilterNode> Right;
    // Nodes on the longest path down from this one (bounds the evaluator's recursion).
    int Height = 1;

    // The field a field node resolved to, and in which dataset (looked up once per tree).
    mutable const TDataSet* ResolvedIn = nullptr;
    mutable TField* ResolvedField = nullptr;
};

} // namespace kurofel
