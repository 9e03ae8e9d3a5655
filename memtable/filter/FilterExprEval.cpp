/*
 * Evaluates a parsed filter tree against the record the dataset's field reads currently point to,
 * and returns Variants. EvaluateNode dispatches on the node kind, and each handler recurses back
 * through EvaluateNode for its children. Comparisons all go through CompareFilterValues, which
 * orders nulls first and hands other pairs to CompareNonNull's type rules. Arithmetic keeps whole
 * results whole unless they overflow. Field nodes cache their resolved TField in the node, keyed
 * by dataset, so a tree evaluated for every record looks each field up once.
 */
#include "memtable/filter/FilterExprEval.h"

#include "common/TrimBlanks.h"
#include "memtable/dataset/DataSet.h"
#include "memtable/dataset/DatabaseError.h"
#include "memtable/dataset/DateTimeText.h"
#include "memtable/dataset/NameText.h"
#include "memtable/filter/FilterExprMessages.h"
#include "memtable/filter/LikeMatch.h"
#include "platform/CompareText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace kurofel {

namespace {

// Only Integer and Int64 count as whole here; callers test Boolean and empty values separately
// where those should join the integer path.
bool IsWhole(const Variant& v) {
    return v.Type() == TVarType::Integer || v.Type() == TVarType::Int64;
}

// Uses only operator<, so for doubles a NaN on either side is neither less nor greater and comes
// out as 0 (equal).
template <typename T> int Order(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Folds std::string::compare into -1/0/1; the order is byte-wise and case-sensitive, with no
// locale.
int CompareTexts(const std::string& a, const std::string& b) {
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The order of two values that are not null; an empty value is 0 or the empty text.
int CompareNonNull(const Variant& a, const Variant& b) {
    // Two empty values are equal whatever their declared kinds.
    if (a.IsEmpty() && b.IsEmpty()) {
        return 0;
    }
    if (a.IsEmpty()) {
        // Swapping and negating leaves the branches below to handle an empty value only on the
        // right.
        return -CompareNonNull(b, a);
    }
    if (b.IsEmpty()) {
        // Against text an empty value is the empty text; otherwise it is the integer 0, reached
        // through this same function, e.g. Float 2.5 against empty goes through AsFloat and gives
        // 1.
        return a.Text() != nullptr ? CompareTexts(*a.Text(), std::string())
                                   : CompareNonNull(a, Variant(0));
    }
    // Two texts compare byte-wise even when both look like numbers, so "10" orders before "9".
    if (a.Text() != nullptr && b.Text() != nullptr) {
        return CompareTexts(*a.Text(), *b.Text());
    }
    // If either side is Boolean, both are converted with AsBoolean, and false orders before true.
    if (a.Type() == TVarType::Boolean || b.Type() == TVarType::Boolean) {
        return Order(a.AsBoolean(), b.AsBoolean());
    }
    // Two whole values compare as int64 so that values beyond double's exact range (2^53) keep
    // their order.
    if (IsWhole(a) && IsWhole(b)) {
        return Order(a.AsInt64(), b.AsInt64());
    }
    // A text against a date reads as a date, against any other number as a number.
    if (a.Type() == TVarType::Date || b.Type() == TVarType::Date) {
        return Order(a.AsDateTime().Value, b.AsDateTime().Value);
    }
    // All remaining pairs (floats, currency, text against a number) compare as doubles; a text
    // that does not convert raises EVariantError.
    return Order(a.AsFloat(), b.AsFloat());
}

// Picks the narrowest form: a 32-bit int when the value fits, otherwise Int64, and the separately
// computed double when the caller flagged overflow, e.g. 3000000000 becomes Int64.
Variant WholeOrFloat(bool overflow, std::int64_t whole, double fallback) {
    if (overflow) {
        return Variant(fallback);
    }
    if (whole >= std::numeric_limits<int>::min() && whole <= std::numeric_limits<int>::max()) {
        return Variant(static_cast<int>(whole));
    }
    return Variant(whole);
}

Variant Arithmetic(TFilterOperator op, const Variant& a, const Variant& b) {
    // A null on either side makes the result null before any conversion is attempted.
    if (a.IsNull() || b.IsNull()) {
        return Variant::Null();
    }
    // Only two texts concatenate; a text added to a number falls through to numeric conversion.
    if (op == coADD && a.Text() != nullptr && b.Text() != nullptr) {
        return Variant(*a.Text() + *b.Text());
    }
    // MOD and REM give the same result here: C++ % on int64, truncating toward zero with the
    // dividend's sign, so -7 MOD 3 is -1.
    if (op == coMOD || op == coREM) {
        const std::int64_t x = a.AsInt64();
        const std::int64_t y = b.AsInt64();
        // A zero divisor raises EMemTableError before the % below could run.
        if (y == 0) {
            MemTableError(msg::SFilterDivisionByZero);
        }
        // A divisor of -1 always leaves remainder 0, and answering it directly avoids INT64_MIN %
        // -1, which overflows in C++.
        return WholeOrFloat(false, y == -1 ? 0 : x % y, 0);
    }
    // Division always yields a double, even for whole operands: 7 / 2 gives 3.5. The zero test
    // runs after conversion, so 0.0 is caught too.
    if (op == coDIV) {
        const double y = b.AsFloat();
        if (y == 0) {
            MemTableError(msg::SFilterDivisionByZero);
        }
        return Variant(a.AsFloat() / y);
    }
    const bool dates = a.Type() == TVarType::Date || b.Type() == TVarType::Date;
    // Whole, Boolean and empty operands stay on the exact int64 path unless a date is involved.
    // For example, 2147483647 + 1 gives 2147483648 as Int64, while INT64_MAX + 1 overflows and
    // becomes a double.
    if (!dates && (IsWhole(a) || a.Type() == TVarType::Boolean || a.IsEmpty()) &&
        (IsWhole(b) || b.Type() == TVarType::Boolean || b.IsEmpty())) {
        const std::int64_t x = a.AsInt64();
        const std::int64_t y = b.AsInt64();
        std::int64_t r = 0;
        bool overflow = false;
        double fallback = 0;
        if (op == coADD) {
            // The GCC/Clang builtins report overflow; in that case WholeOrFloat discards the
            // wrapped r and uses fallback.
            overflow = __builtin_add_overflow(x, y, &r);
            fallback = static_cast<double>(x) + static_cast<double>(y);
        } else if (op == coSUB) {
            overflow = __builtin_sub_overflow(x, y, &r);
            fallback = static_cast<double>(x) - static_cast<double>(y);
        } else {
            overflow = __builtin_mul_overflow(x, y, &r);
            fallback = static_cast<double>(x) * static_cast<double>(y);
        }
        return WholeOrFloat(overflow, r, fallback);
    }
    // Floats, currency, texts and dates (as day counts) are computed in double.
    const double x = a.AsFloat();
    const double y = b.AsFloat();
    const double r = op == coADD ? x + y : (op == coSUB ? x - y : x * y);
    // A day count moved by a number stays a date; the difference of two dates is a number.
    if (dates && !(op == coSUB && a.Type() == TVarType::Date && b.Type() == TVarType::Date) &&
        op != coMUL) {
        // For example, Date + 1 is a date one day later, Date - Date is a plain number of days,
        // and Date * 2 is a plain number.
        return Variant(TDateTime(r));
    }
    return Variant(r);
}

Variant Negate(const Variant& v) {
    // Null and empty values are returned unchanged, so -NULL stays null.
    if (v.IsNull() || v.IsEmpty()) {
        return v;
    }
    // A negated date stays a date, holding the negative day count.
    if (v.Type() == TVarType::Date) {
        return Variant(TDateTime(-v.AsFloat()));
    }
    if (IsWhole(v) || v.Type() == TVarType::Boolean) {
        const std::int64_t x = v.AsInt64();
        // INT64_MIN has no int64 negation, so it becomes the double 9223372036854775808.
        if (x == std::numeric_limits<std::int64_t>::min()) {
            return Variant(-static_cast<double>(x));
        }
        // The result is re-narrowed, so -(-2147483648) no longer fits an int and becomes Int64
        // 2147483648.
        return WholeOrFloat(false, -x, 0);
    }
    return Variant(-v.AsFloat());
}

// Only ASCII letters change case; bytes of multibyte characters pass through untouched. A null
// becomes the empty text, not null.
std::string ChangeCase(const Variant& v, bool upper) {
    std::string text = v.IsNull() ? std::string() : v.AsString();
    const char from = upper ? 'a' : 'A';
    for (char& c : text) {
        if (c >= from && c <= from + 25) {
            c = static_cast<char>(c + (upper ? 'A' - 'a' : 'a' - 'A'));
        }
    }
    return text;
}

// A null is matched as the empty text rather than propagating.
std::string LikeText(const Variant& v) {
    return v.IsNull() ? std::string() : v.AsString();
}

} // namespace

bool CompareFilterValues(TFilterOperator op, const Variant& a, const Variant& b) {
    // A comparison involving null never converts values: = is true only when both sides are null,
    // and <> is true when exactly one is.
    if (a.IsNull() || b.IsNull()) {
        const bool both = a.IsNull() && b.IsNull();
        switch (op) {
        case coEQ:
            return both;
        case coNE:
            return !both;
        default:
            break;
        }
        // A null orders before every other value.
        const int order = both ? 0 : (a.IsNull() ? -1 : 1);
        // For example, NULL < 5 is true and NULL >= NULL is true. Any operator other than GT, LT
        // or GE falls to the <= case.
        return op == coGT   ? order > 0
               : op == coLT ? order < 0
               : op == coGE ? order >= 0
                            : order <= 0;
    }
    const int order = CompareNonNull(a, b);
    switch (op) {
    case coEQ:
        return order == 0;
    case coNE:
        return order != 0;
    case coGT:
        return order > 0;
    case coLT:
        return order < 0;
    case coGE:
        return order >= 0;
    // LE and any unlisted operator both map to <=.
    default:
        return order <= 0;
    }
}

// Each handler raises its own errors for operators it does not know.
Variant TFilterExprEvaluator::EvaluateNode(const TFilterNode& node) {
    switch (node.Kind) {
    case TFilterNodeKind::Field:
        return Field(node);
    case TFilterNodeKind::Constant:
        return Constant(node);
    case TFilterNodeKind::Unary:
        return Unary(node);
    case TFilterNodeKind::Binary:
        return Binary(node);
    case TFilterNodeKind::TextCompare:
        return TextCompare(node);
    case TFilterNodeKind::Function:
        return Function(node);
    case TFilterNodeKind::ListElement:
        return List(node);
    case TFilterNodeKind::Unknown:
        break;
    }
    // An Unknown node yields an empty Variant, which EvaluateBoolean reads as False.
    return Variant();
}

bool TFilterExprEvaluator::EvaluateBoolean(const TFilterNode& root) {
    return EvaluateNode(root).AsBoolean();
}

Variant TFilterExprEvaluator::Field(const TFilterNode& node) {
    if (node.Operator != coFIELD) {
        MemTableError(FormatMessage(msg::SUnknownOperator, static_cast<int>(node.Operator)));
    }
    // The cache is keyed by the dataset's address, so a tree used with another dataset re-resolves
    // its fields. FieldByName raises the missing-field error, and the mutable members let a const
    // node be updated.
    if (node.ResolvedIn != &table_ || node.ResolvedField == nullptr) {
        node.ResolvedField = &table_.FieldByName(node.Name);
        node.ResolvedIn = &table_;
    }
    const TField& field = *node.ResolvedField;
    // A 32-bit integer in one read of the store instead of two (null test, then value): the
    // purchase list's filter reads one for every book.
    if ((field.DataType() == ftInteger || field.DataType() == ftAutoInc) &&
        field.DataSize() == static_cast<int>(sizeof(std::int32_t))) {
        // GetData returning false marks a null field; the DataSize test guarantees the 4-byte
        // buffer holds the whole value.
        std::int32_t value = 0;
        return field.GetData(&value) ? Variant(static_cast<int>(value)) : Variant::Null();
    }
    return field.AsVariant();
}

// Comparisons read a constant where it stands: the filter is evaluated once per record.
const Variant& TFilterExprEvaluator::Operand(const TFilterNode& node, Variant& scratch) {
    // A constant is returned by reference into the tree, avoiding a copy. A computed value lives
    // in scratch, so the caller must keep scratch alive as long as it uses the reference.
    if (node.Kind == TFilterNodeKind::Constant) {
        CheckConstant(node);
        return node.Value;
    }
    scratch = EvaluateNode(node);
    return scratch;
}

Variant TFilterExprEvaluator::Constant(const TFilterNode& node) {
    CheckConstant(node);
    return node.Value;
}

// The parser shown creates only string, integer, float and Boolean constants; any type outside
// this list raises SUnknownFilterFieldType with the type's number.
void TFilterExprEvaluator::CheckConstant(const TFilterNode& node) {
    switch (node.ConstantType) {
    case ftString:
    case ftFixedChar:
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftBoolean:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftDate:
    case ftTime:
    case ftDateTime:
        return;
    default:
        MemTableError(
            FormatMessage(msg::SUnknownFilterFieldType, static_cast<int>(node.ConstantType)));
    }
}

Variant TFilterExprEvaluator::Unary(const TFilterNode& node) {
    // A missing operand evaluates as an empty value, so ISBLANK on it is true.
    const Variant operand = node.Left ? EvaluateNode(*node.Left) : Variant();
    switch (node.Operator) {
    case coISBLANK:
        return Variant(operand.IsEmpty() || operand.IsNull());
    case coNOTBLANK:
        return Variant(!(operand.IsEmpty() || operand.IsNull()));
    case coNOT:
        // NOT goes through AsBoolean, so it follows the same conversion rules as EvaluateBoolean.
        return Variant(!operand.AsBoolean());
    case coMINUS:
        return Negate(operand);
    case coUPPER:
    case coLOWER:
        return Variant(ChangeCase(operand, node.Operator == coUPPER));
    default:
        MemTableError(FormatMessage(msg::SOperatorNotSupported, static_cast<int>(node.Operator)));
    }
}

Variant TFilterExprEvaluator::Binary(const TFilterNode& node) {
    if (!node.Left || !node.Right) {
        MemTableError(FormatMessage(msg::SOperatorNotSupported, static_cast<int>(node.Operator)));
    }
    switch (node.Operator) {
    case coAND:
        // The && and || short-circuit, so the right side is not evaluated, and cannot raise, once
        // the left decides the result.
        return Variant(EvaluateNode(*node.Left).AsBoolean() &&
                       EvaluateNode(*node.Right).AsBoolean());
    case coOR:
        return Variant(EvaluateNode(*node.Left).AsBoolean() ||
                       EvaluateNode(*node.Right).AsBoolean());
    case coEQ:
    case coNE:
    case coGT:
    case coLT:
    case coGE:
    case coLE: {
        // Each side gets its own scratch value, declared first so that the left reference stays
        // valid while the right side is evaluated.
        Variant leftValue;
        Variant rightValue;
        const Variant& left = Operand(*node.Left, leftValue);
        return Variant(CompareFilterValues(node.Operator, left, Operand(*node.Right, rightValue)));
    }
    case coADD:
    case coSUB:
    case coMUL:
    case coDIV:
    case coMOD:
    case coREM: {
        // Evaluating left in its own statement fixes left-before-right order, which
        // function-argument order alone would leave unspecified.
        const Variant left = EvaluateNode(*node.Left);
        return Arithmetic(node.Operator, left, EvaluateNode(*node.Right));
    }
    case coLIKE: {
        const std::string text = LikeText(EvaluateNode(*node.Left));
        return Variant(LikeMatch(text, LikeText(EvaluateNode(*node.Right))));
    }
    case coIN: {
        const Variant left = EvaluateNode(*node.Left);
        const Variant right = EvaluateNode(*node.Right);
        // A one-value list arrives from List as text, so x IN (5) compares x with "5". An Integer
        // 5 still matches because mixed pairs compare as doubles.
        if (!right.IsArray()) {
            return Variant(CompareFilterValues(coEQ, left, right));
        }
        // List pads unused slots with empty values, so the first empty element ends the scan.
        for (const Variant& value : right.Elements()) {
            if (value.IsEmpty()) {
                break;
            }
            if (CompareFilterValues(coEQ, left, value)) {
                return Variant(true);
            }
        }
        return Variant(false);
    }
    default:
        MemTableError(FormatMessage(msg::SOperatorNotSupported, static_cast<int>(node.Operator)));
    }
}

Variant TFilterExprEvaluator::TextCompare(const TFilterNode& node) {
    if (!node.Left || !node.Right) {
        MemTableError(FormatMessage(msg::SOperatorNotSupported, static_cast<int>(node.Operator)));
    }
    if (node.Operator == coLIKE) {
        const std::string text = LikeText(EvaluateNode(*node.Left));
        return Variant(LikeMatch(text, LikeText(EvaluateNode(*node.Right))));
    }
    if (node.Operator != coEQ && node.Operator != coNE) {
        MemTableError(FormatMessage(msg::SOperatorNotSupported, static_cast<int>(node.Operator)));
    }
    std::string left = EvaluateNode(*node.Left).AsString();
    std::string right = EvaluateNode(*node.Right).AsString();
    if (node.PartialLength > 0) {
        const auto n = static_cast<std::size_t>(node.PartialLength);
        left.resize(std::min(left.size(), n));
        right.resize(std::min(right.size(), n));
    }
    // The engine's own text equality: with the flag, case-folded as its searches do.
    const bool equal = LocaleEqual(left, right, node.CaseInsensitive);
    return Variant(node.Operator == coEQ ? equal : !equal);
}

Variant TFilterExprEvaluator::List(const TFilterNode& node) {
    std::vector<Variant> slots(kFilterListSlots);
    std::size_t next = 0;
    auto place = [&](Variant value) {
        if (next >= slots.size()) {
            MemTableError(msg::SFilterTooManyValues);
        }
        slots[next++] = std::move(value);
    };
    // Elements are chained through Right; anything that is not a LISTELEM2 element raises
    // SOperatorNotSupported.
    for (const TFilterNode* element = &node; element != nullptr; element = element->Right.get()) {
        if (element->Kind != TFilterNodeKind::ListElement || element->Operator != coLISTELEM2) {
            MemTableError(
                FormatMessage(msg::SOperatorNotSupported, static_cast<int>(element->Operator)));
        }
        Variant value = element->Left ? EvaluateNode(*element->Left) : Variant();
        if (value.IsArray()) {
            // A nested list spreads over the slots from its own on.
            for (const Variant& inner : value.Elements()) {
                // An empty inner value marks the end of that list's filled slots.
                if (inner.IsEmpty()) {
                    break;
                }
                place(inner);
            }
        } else {
            place(std::move(value));
        }
    }
    // Fewer than two values collapse to the first value's text (empty text for an empty list)
    // instead of an array.
    if (next < 2) {
        return Variant(slots[0].AsString());
    }
    // The array always holds kFilterListSlots entries, with the unused ones empty, which is why
    // every reader stops at the first empty element.
    return Variant::Array(std::move(slots));
}

Variant TFilterExprEvaluator::Function(const TFilterNode& node) {
    if (node.Operator != coFUNC2) {
        MemTableError(FormatMessage(msg::SOperatorNotSupported, static_cast<int>(node.Operator)));
    }
    // The name is upper-cased in ASCII so that function names match in any letter case.
    std::string name = node.Name;
    for (char& c : name) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - ('a' - 'A'));
        }
    }
    // The argument is a single value, or an array from List when several were written.
    const Variant arg = node.Left ? EvaluateNode(*node.Left) : Variant();
    auto invalidParameter = [&]() {
        MemTableError(FormatMessage(msg::SInvalidFunctionParameter, name.c_str()));
    };
    if (name == "UPPER" || name == "LOWER") {
        return Variant(ChangeCase(arg, name == "UPPER"));
    }
    if (name == "SUBSTRING") {
        // Indexing args[2] relies on List's array always holding kFilterListSlots entries; an
        // omitted count is empty there.
        const std::vector<Variant>& args = arg.Elements();
        if (args.size() < 2 || args[0].IsEmpty() || args[0].IsNull() || args[1].IsEmpty()) {
            invalidParameter();
        }
        std::string text;
        std::int64_t start = 0;
        std::int64_t count = 0;
        try {
            text = args[0].AsString();
            start = args[1].AsInt64();
            count = args[2].IsEmpty() ? 0 : args[2].AsInt64();
        } catch (const EVariantError&) {
            invalidParameter();
        }
        // Start is 1-based; a start below 1 begins at 0, and a start past the end gives "". A
        // count of zero or less takes the rest. For example, SUBSTRING('abcdef', 2, 3) starts at
        // offset 1 with length 3 and gives "bcd".
        const std::size_t from =
            start < 1 ? 0 : std::min(text.size(), static_cast<std::size_t>(start - 1));
        const std::size_t length = count <= 0 ? std::string::npos : static_cast<std::size_t>(count);
        return Variant(text.substr(from, length));
    }
    if (name == "TRIM" || name == "TRIMLEFT" || name == "TRIMRIGHT") {
        const std::string text = arg.IsNull() ? std::string() : arg.AsString();
        std::string_view s = text;
        // TrimBlanks returns a view inside s, so pointer differences give its offset. For "  ab
        // ", trimmed starts at offset 2 with size 2: TRIMLEFT gives "ab  " and TRIMRIGHT keeps the
        // first 4 bytes, "  ab".
        const std::string_view trimmed = TrimBlanks(s);
        if (name == "TRIMLEFT") {
            s.remove_prefix(static_cast<std::size_t>(trimmed.data() - s.data()));
        } else if (name == "TRIMRIGHT") {
            s = s.substr(0, static_cast<std::size_t>(trimmed.data() - s.data()) + trimmed.size());
        } else {
            s = trimmed;
        }
        return Variant(std::string(s));
    }
    if (name == "GETDATE") {
        // The time comes from the injected clock, not directly from the system.
        return Variant(clock_.Now());
    }
    if (name == "YEAR" || name == "MONTH" || name == "DAY") {
        int year = 0, month = 0, day = 0;
        DecodeDate(arg.AsDateTime(), year, month, day);
        return Variant(name == "YEAR" ? year : name == "MONTH" ? month : day);
    }
    if (name == "HOUR" || name == "MINUTE" || name == "SECOND") {
        int hour = 0, minute = 0, second = 0, msec = 0;
        // Milliseconds are decoded but no function returns them.
        DecodeTime(arg.AsDateTime(), hour, minute, second, msec);
        return Variant(name == "HOUR" ? hour : name == "MINUTE" ? minute : second);
    }
    if (name == "DATE" || name == "TIME") {
        const bool date = name == "DATE";
        // With two arguments, the second replaces the short date or short time format used to
        // parse the first; a failed parse or a failed conversion raises SInvalidFunctionParameter.
        if (arg.IsArray()) {
            const std::vector<Variant>& args = arg.Elements();
            TFormatSettings fs = DefaultFormatSettings();
            TDateTime value;
            try {
                (date ? fs.ShortDateFormat : fs.ShortTimeFormat) = args[1].AsString();
                if (!TryStrToDateTime(args[0].AsString(), value, fs, clock_)) {
                    invalidParameter();
                }
            } catch (const EVariantError&) {
                invalidParameter();
            }
            return Variant(value);
        }
        // With one argument, DATE returns the whole day count as Int64, not a date, and TIME
        // returns the fraction as a date-time. For example, 45000.75 gives 45000 and 0.75; trunc
        // goes toward zero, so -1.25 gives -1 and -0.25.
        const double days = arg.AsDateTime().Value;
        if (date) {
            return Variant(static_cast<std::int64_t>(std::trunc(days)));
        }
        return Variant(TDateTime(days - std::trunc(days)));
    }
    // Every name not matched above raises SInvalidFunctionName with the upper-cased name.
    MemTableError(FormatMessage(msg::SInvalidFunctionName, name.c_str()));
}

} // namespace kurofel
