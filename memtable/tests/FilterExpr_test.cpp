/*
 * Tests filter expressions from parsing to evaluation. FilterExprTest keeps a table holding a
 * single record; Outcome sets a filter text, turns filtering on and reports whether that record is
 * counted, or the message of what was thrown. Other tests cover when the tree is built, records of
 * deleted status, OnFilterRecord coming before the expression, state after an error, filter
 * options making text-compare nodes, the parser's node shapes and depth limit, the evaluator's
 * errors on hand-built nodes, the clock, and LikeMatch.
 */
#include "memtable/dataset/DatabaseError.h"
#include "memtable/dataset/DateTimeField.h"
#include "memtable/dataset/NumericField.h"
#include "memtable/dataset/StringField.h"
#include "memtable/files/BinaryLayout.h"
#include "memtable/filter/FilterExprEval.h"
#include "memtable/filter/FilterExprMessages.h"
#include "memtable/filter/FilterExprParser.h"
#include "memtable/filter/LikeMatch.h"
#include "memtable/records/VaskMemTable.h"
#include "memtable/tests/MemTableFixture.h"
#include "tests/support/Cp932Text.h"
#include "tests/support/FixedClock.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kurofel {
namespace {

using test::Hex;
using test::ShowBytes;

constexpr const char* kAccept = "accept";
constexpr const char* kReject = "reject";

// A table of one book: Flag (integer), SyoName (text 40), Sold (date-time).
class FilterExprTest : public ::testing::Test {
protected:
    void SetUp() override {
        table_.AddField<TIntegerField>("Flag");
        table_.AddField<TStringField>("SyoName", 40);
        table_.AddField<TDateTimeField>("Sold");
        table_.Open();
    }

    void SetRecord(std::optional<int> flag, const char* name) {
        // Filtering is switched off and the filter cleared first, so RecordCount and the deleting
        // loop see every row whatever the last case set.
        table_.SetFiltered(false);
        table_.SetFilter("");
        while (table_.RecordCount() > 0) {
            table_.First();
            table_.Delete();
        }
        table_.Append();
        // An empty flag or a null name leaves that field null; Sold is always 2007-01-15 13:45:30
        // for the date cases.
        if (flag) {
            table_.FieldByName("Flag").SetAsInteger(*flag);
        }
        if (name != nullptr) {
            table_.FieldByName("SyoName").SetAsString(name);
        }
        table_.FieldByName("Sold").SetAsDateTime(
            TDateTime(EncodeDate(2007, 1, 15).Value + EncodeTime(13, 45, 30, 0).Value));
        table_.Post();
    }

    // "accept", "reject" or the error's text.
    std::string Outcome(const char* filter) {
        try {
            table_.SetFilter(filter);
            table_.SetFiltered(true);
            // With exactly one record in the table, a count of 1 means the filter accepted it.
            return table_.RecordCount() == 1 ? kAccept : kReject;
        } catch (const std::exception& e) {
            return e.what();
        }
    }

    TVaskMemTable table_;
};

// Builds "Flag in (1, 2, ..., count)"; InList(3) gives "Flag in (1, 2, 3)".
std::string InList(int count) {
    std::string text = "Flag in (";
    for (int i = 1; i <= count; ++i) {
        text += (i > 1 ? ", " : "") + std::to_string(i);
    }
    return text + ")";
}

TEST_F(FilterExprTest, RecordsAgainstExpressions) {
    const std::string in51 = InList(51);
    const std::string in52 = InList(52);
    // Per the cases: a null Flag satisfies <> 0 and < 0 but not = 0 or > 0. Comparing with NULL
    // means is-blank, and a null as the whole filter is an error. The right side of a true OR and
    // of a false AND is not evaluated. An IN list allows 51 values, so in52 is refused. Text
    // against a number is converted, while two texts compare byte by byte with case.
    const struct {
        std::string filter;
        std::optional<int> flag;
        const char* name;
        std::string result;
    } cases[] = {
        // The purchase list's filter: null <> 0 holds.
        {"Flag<>0", 0, "a", kReject},
        {"Flag<>0", 1, "a", kAccept},
        {"Flag<>0", 8, "a", kAccept},
        {"Flag<>0", std::nullopt, "a", kAccept},
        {"Flag=0", std::nullopt, "a", kReject},
        {"Flag > 0", std::nullopt, "a", kReject},
        {"Flag < 0", std::nullopt, "a", kAccept},
        // NULL as is-blank, IS [NOT] NULL.
        {"Flag = NULL", std::nullopt, "a", kAccept},
        {"NULL = Flag", 1, "a", kReject},
        {"Flag <> null", 1, "a", kAccept},
        {"Flag is null", std::nullopt, "a", kAccept},
        {"Flag IS NOT NULL", std::nullopt, "a", kReject},
        {"SyoName = NULL", 1, nullptr, kAccept},
        // A null value as the whole filter is an error, not a rejection.
        {"Flag", std::nullopt, "a", "Could not convert variant of type (Null) into type (Boolean)"},
        {"not (Flag = 2)", std::nullopt, "a", kAccept}, // Flag = 2 is False for a null Flag
        {"Flag", 3, "a", kAccept},
        {"Flag", 0, "a", kReject},
        // Keywords in any case; and/or/not.
        {"flag<>0 AnD syoname LiKe 'a*'", 1, "abc", kAccept},
        {"Flag = 1 and SyoName = 'x'", 1, "abc", kReject},
        {"Flag = 2 or SyoName = 'abc'", 1, "abc", kAccept},
        {"not Flag = 1", 1, "abc", kReject},
        {"Flag = 1 or Flag", 1, "a", kAccept}, // the right side of a True OR is not evaluated
        {"Flag = 2 and Flag", std::nullopt, "a", kReject},
        // like: case-insensitive letters, "%" plain, "?" one character, sets.
        {"SyoName like 'A*'", 1, "abc", kAccept},
        {"SyoName like 'A*'", 1, "ABC", kAccept},
        {"SyoName like 'A*'", 1, "bA", kReject},
        {"SyoName like '10%'", 1, "10%", kAccept},
        {"SyoName like '10%'", 1, "100", kReject},
        {"SyoName like '?b[cx]'", 1, "Abx", kAccept},
        {"SyoName like '?b[cx]'", 1, "Aby", kReject},
        {"SyoName like '*本*'", 1, "日本語", kAccept},
        {"SyoName like '?語'", 1, "本語", kAccept},
        {"SyoName like '?語'", 1, "日本語", kReject},
        {"SyoName like 'a*'", 1, nullptr, kReject},
        {"not SyoName like 'a*'", 1, "b", kAccept},
        {"SyoName not like 'a*'", 1, "abc", kReject},
        // in: up to 51 values; a single value is an equality.
        {"Flag in (1, 2, 3)", 2, "a", kAccept},
        {"Flag in (1, 2, 3)", 4, "a", kReject},
        {"Flag in (7)", 7, "a", kAccept},
        {"Flag not in (1, 2)", 3, "a", kAccept},
        {"SyoName in ('x', 'abc')", 1, "abc", kAccept},
        {in51, 51, "a", kAccept},
        {in51, 52, "a", kReject},
        {in52, 52, "a", msg::SFilterTooManyValues},
        // Comparisons: text against number converts, two texts compare byte by byte.
        {"SyoName = 5", 1, "5", kAccept},
        {"SyoName = 5", 1, "x", "Could not convert variant of type (String) into type (Double)"},
        {"SyoName > 'abc'", 1, "abd", kAccept},
        {"SyoName < 'B'", 1, "a", kReject},
        {"SyoName < 'abcd'", 1, "abc", kAccept},
        {"SyoName = 'ABC'", 1, "abc", kReject},
        {"Sold > '2007/01/15'", 1, "a", kAccept},
        {"Sold < 39000", 1, "a", kReject},
        // Arithmetic.
        {"Flag * 2 + 1 = 7", 3, "a", kAccept},
        {"Flag - 5 = -2", 3, "a", kAccept},
        {"-Flag = -3", 3, "a", kAccept},
        {"Flag mod 3 = 1", 4, "a", kAccept},
        {"Flag rem 3 = 1", 4, "a", kAccept},
        {"Flag / 2 = 1.5", 3, "a", kAccept},
        {"Flag / 0 = 1", 3, "a", msg::SFilterDivisionByZero},
        {"Flag + 1 = NULL", std::nullopt, "a", kAccept},
        {"SyoName + 'd' = 'abcd'", 1, "abc", kAccept},
        {"Flag = 2147483647 + 1", 1, "a", kReject},
        // Functions.
        {"UPPER(SyoName) = 'ABC'", 1, "aBc", kAccept},
        {"lower(SyoName) = 'abc'", 1, "aBc", kAccept},
        {"upper(SyoName) = ''", 1, nullptr, kAccept},
        {"substring(SyoName, 2, 1) = 'b'", 1, "abc", kAccept},
        {"substring(SyoName, 2) = 'bc'", 1, "abc", kAccept},
        {"substring(SyoName) = 'a'", 1, "abc",
         "Invalid or missing parameter for function SUBSTRING"},
        {"trim(SyoName) = 'x'", 1, " x\t", kAccept},
        {"trimleft(SyoName) = 'x '", 1, " x ", kAccept},
        {"trimright(SyoName) = ' x'", 1, " x ", kAccept},
        {"year(Sold) = 2007 and month(Sold) = 1 and day(Sold) = 15", 1, "a", kAccept},
        {"hour(Sold) = 13 and minute(Sold) = 45 and second(Sold) = 30", 1, "a", kAccept},
        {"date(Sold) = 39097", 1, "a", kAccept},
        {"date('15/01/2007', 'dd/mm/yyyy') = date(Sold)", 1, "a", kAccept},
        {"date('x', 'dd/mm/yyyy') = 1", 1, "a", "Invalid or missing parameter for function DATE"},
        {"hour(time('13:45', 'h:nn')) = 13", 1, "a", kAccept},
        {"getdate() > Sold", 1, "a", kAccept},
        {"foo(Flag) = 1", 1, "a", "Invalid function name FOO"},
        // Names the table does not have.
        {"Nope = 1", 1, "a", "項目 'Nope' が見つかりません"},
        {"[SyoName] = 'a' and \"Flag\" = 1", 1, "a", kAccept},
        // Texts that do not parse.
        {"Flag > NULL", 1, "a", msg::SFilterNullCompare},
        {"Flag + NULL = 1", 1, "a", msg::SFilterNullCompare},
        {"Flag <> ", 1, "a", msg::SFilterUnexpectedEnd},
        {"(Flag = 1", 1, "a", msg::SFilterMissingParen},
        {"SyoName = 'abc", 1, "a", msg::SFilterUnterminatedString},
        {"Flag = = 1", 1, "a", "フィルタ式の '=' の位置が正しくありません"},
        {"Flag = 1 Flag", 1, "a", "フィルタ式の 'Flag' の位置が正しくありません"},
        {"Flag # 1", 1, "a", "フィルタ式に使えない文字 '#' があります"},
        {"Flag is 1", 1, "a", "フィルタ式の '1' の位置が正しくありません"},
        {"SyoName = 'it''s'", 1, "it's", kAccept},
    };
    for (const auto& c : cases) {
        // Each case rebuilds the single record before the filter is applied, so no case depends on
        // the one before it.
        SetRecord(c.flag, c.name);
        EXPECT_EQ(Outcome(c.filter.c_str()), c.result)
            << c.filter << " with Flag " << (c.flag ? std::to_string(*c.flag) : "null")
            << ", SyoName " << (c.name ? c.name : "null");
    }
}

TEST_F(FilterExprTest, BlankTextGivesNoTreeAndAcceptsEverything) {
    SetRecord(0, "a");
    // Text of only blanks gives no tree, needs no record test and accepts every record.
    table_.SetFilter("  \t ");
    table_.SetFiltered(true);
    EXPECT_EQ(table_.FilterTree(), nullptr);
    EXPECT_FALSE(table_.NeedsRecordTest());
    EXPECT_EQ(table_.RecordCount(), 1);
}

TEST_F(FilterExprTest, TreeIsBuiltOnOpenAndTestedOnlyWhileFiltered) {
    table_.Close();
    // Setting the filter on a closed table builds nothing; Open parses it.
    table_.SetFilter("Flag<>0");
    EXPECT_EQ(table_.FilterTree(), nullptr);
    table_.Open();
    ASSERT_NE(table_.FilterTree(), nullptr);
    for (int flag : {0, 4}) {
        table_.Append();
        table_.FieldByName("Flag").SetAsInteger(flag);
        table_.Post();
    }
    // The expression is tested only while Filtered is set, though FindFirst applies it with
    // filtering off.
    EXPECT_FALSE(table_.NeedsRecordTest());
    table_.SetFiltered(true);
    EXPECT_TRUE(table_.NeedsRecordTest());
    EXPECT_EQ(table_.RecordCount(), 1);
    EXPECT_EQ(table_.FieldByName("Flag").AsInteger(), 4);
    // Finding applies the expression while filtering is off.
    table_.SetFiltered(false);
    table_.First();
    EXPECT_EQ(table_.RecordCount(), 2);
    EXPECT_TRUE(table_.FindFirst());
    EXPECT_EQ(table_.FieldByName("Flag").AsInteger(), 4);
}

TEST_F(FilterExprTest, RecordHeldAsDeletedIsNeverAccepted) {
    SetRecord(1, "a");
    // A ChangeStatus of 3 marks the record deleted, so the filter and AcceptRecord reject it even
    // though Flag = 1 holds; setting it back to 0 makes it count again.
    table_.CurrentIndex()->Reference(0)->ChangeStatus = 3;
    EXPECT_EQ(Outcome("Flag = 1"), kReject);
    EXPECT_FALSE(table_.AcceptRecord(table_.CurrentIndex()->Reference(0), true));
    table_.CurrentIndex()->Reference(0)->ChangeStatus = 0;
    EXPECT_EQ(table_.RecordCount(), 1);
}

// A data file may hold a record of deleted status: with or without a filter it is neither
// shown, counted, found nor written back, and once the table is emptied nothing is tested.
TEST(RecordTest, ARecordOfDeletedStatusFromAFileIsNeverShownNorWritten) {
    const std::string header = Hex("54 50 46 30 03 FB 00 01 00 01 00 01");
    const std::string deleted = Hex("01 02 03 08 06 01 61 08 02 01 00"); // status 3: a, 1
    const std::string kept = Hex("01 02 00 08 06 01 62 08 02 02 00");    // status 0: b, 2
    TVaskMemTable table;
    test::MakeNameNumTable(table);
    // The stream holds the deleted record before the kept one.
    ReadBinaryStream(table, header + deleted + kept + Hex("00"));
    EXPECT_TRUE(table.NeedsRecordTest());
    // Both passes must hide the deleted record from counting, sorting, Locate and the written
    // stream, which holds only the header, the kept record and the final byte.
    for (const bool filtered : {false, true}) {
        SCOPED_TRACE(filtered ? "filtered" : "not filtered");
        table.SetFilter("Num > 0");
        table.SetFiltered(filtered);
        EXPECT_EQ(table.RecordCount(), 1);
        EXPECT_EQ(test::Nums(table), std::vector<int>{2});
        table.SortByFields("Name", 0);
        EXPECT_EQ(test::Nums(table), std::vector<int>{2});
        table.SortByFields("", 0);
        EXPECT_FALSE(table.Locate("Name", Variant("a"), 0));
        std::string written;
        WriteBinaryStream(table, written, SaveBit(mtfSaveData));
        EXPECT_EQ(ShowBytes(written), ShowBytes(header + kept + Hex("00")));
    }
    table.SetFiltered(false);
    // Once the records are cleared, no record of deleted status remains and no test is needed.
    table.ClearRecords();
    EXPECT_FALSE(table.NeedsRecordTest());
}

TEST_F(FilterExprTest, OnFilterRecordRejectionComesFirst) {
    SetRecord(1, "a");
    int calls = 0;
    // The handler rejects everything, and since it runs before the expression, the record is
    // rejected without evaluating it.
    table_.OnFilterRecord = [&](TDataSet&, bool& accept) {
        ++calls;
        accept = false;
    };
    // The expression would fail on a null; it is never reached.
    EXPECT_EQ(Outcome("SyoName + Flag"), kReject);
    EXPECT_GT(calls, 0);
}

TEST_F(FilterExprTest, StateIsRestoredAfterAnError) {
    SetRecord(std::nullopt, "a");
    // The failed evaluation must leave the table in browse state with no record override, so a
    // later filter works on the same record.
    EXPECT_NE(Outcome("Flag"), kAccept);
    EXPECT_EQ(table_.State(), dsBrowse);
    EXPECT_EQ(table_.RecordOverride(), nullptr);
    table_.SetFilter("Flag = NULL");
    EXPECT_EQ(table_.RecordCount(), 1);
    EXPECT_EQ(table_.FieldByName("SyoName").AsString(), "a");
}

TEST_F(FilterExprTest, OptionsMakeTextCompareNodes) {
    // The first option makes text comparisons ignore case, full-width letters included. With the
    // second off, a trailing '*' in a constant matches as a prefix; with it on, '*' is a plain
    // character. A null field in a text comparison throws.
    const struct {
        TFilterOptions options;
        const char* filter;
        const char* name;
        const char* result;
    } cases[] = {
        {{true, true}, "SyoName = 'ABC'", "abc", kAccept},
        {{true, true}, "'ABC' <> SyoName", "abc", kReject},
        {{true, true}, "SyoName = 'ＡＢＣ'", "ａｂｃ", kAccept},
        {{false, false}, "SyoName = 'ab*'", "abc", kAccept},
        {{false, false}, "SyoName = 'ab*'", "axc", kReject},
        {{false, false}, "SyoName = 'ab*'", "Abc", kReject},
        {{true, false}, "SyoName = 'ab*'", "ABX", kAccept},
        {{false, true}, "SyoName = 'ab*'", "abc", kReject},
        {{false, true}, "SyoName = 'ab*'", "ab*", kAccept},
        {{true, true},
         "SyoName = 'x'",
         nullptr,
         "Could not convert variant of type (Null) into type (String)"},
    };
    for (const auto& c : cases) {
        SetRecord(1, c.name);
        table_.SetFilterOptions(c.options);
        EXPECT_EQ(Outcome(c.filter), c.result) << c.filter << " / " << (c.name ? c.name : "null");
    }
    table_.SetFilterOptions({true, false});
    // With case folding on and prefix matching allowed, "ab*" parses to a TextCompare node
    // comparing the first 2 characters.
    const auto tree = ParseFilterExpression("SyoName = 'ab*'", table_.FilterOptions());
    EXPECT_EQ(tree->Kind, TFilterNodeKind::TextCompare);
    EXPECT_TRUE(tree->CaseInsensitive);
    EXPECT_EQ(tree->PartialLength, 2);
}

TEST(FilterExprParser, BuildsTheNodeKindsWithTheirOperators) {
    // The expected shape: OR at the top, with NOT over ISBLANK of a on its left, since "= null"
    // becomes is-blank. AND binds tighter than OR. The IN list is a chain of ListElement nodes
    // whose Left holds a value and whose Right holds the next element, ending in null. Unary minus
    // on d sits inside the addition on the right of LIKE.
    const auto tree = ParseFilterExpression("not a = null or b in (1, 'x') and c like 'y' + -d",
                                            TFilterOptions{});
    ASSERT_EQ(tree->Kind, TFilterNodeKind::Binary);
    EXPECT_EQ(tree->Operator, coOR);
    EXPECT_EQ(tree->Left->Operator, coNOT);
    EXPECT_EQ(tree->Left->Left->Operator, coISBLANK);
    EXPECT_EQ(tree->Left->Left->Left->Kind, TFilterNodeKind::Field);
    EXPECT_EQ(tree->Left->Left->Left->Name, "a");
    const TFilterNode& andNode = *tree->Right;
    EXPECT_EQ(andNode.Operator, coAND);
    EXPECT_EQ(andNode.Left->Operator, coIN);
    const TFilterNode& list = *andNode.Left->Right;
    EXPECT_EQ(list.Kind, TFilterNodeKind::ListElement);
    EXPECT_EQ(list.Left->ConstantType, ftInteger);
    EXPECT_EQ(list.Right->Left->ConstantType, ftString);
    EXPECT_EQ(list.Right->Right, nullptr);
    EXPECT_EQ(andNode.Right->Operator, coLIKE);
    EXPECT_EQ(andNode.Right->Right->Operator, coADD);
    EXPECT_EQ(andNode.Right->Right->Right->Operator, coMINUS);
}

TEST(FilterExprParser, DeepNestingIsRefusedNotOverflowed) {
    // A hundred thousand open parentheses, unary minuses or chained additions all nest too deep
    // and must be refused with SFilterTooComplex rather than exhaust the stack. A hundred
    // parentheses are still accepted.
    for (const std::string& text :
         {std::string(100000, '(') + "1", std::string(100000, '-') + "1", [] {
              std::string s = "1";
              for (int i = 0; i < 100000; ++i)
                  s += "+1";
              return s;
          }()}) {
        try {
            ParseFilterExpression(text, TFilterOptions{});
            ADD_FAILURE() << text.substr(0, 10);
        } catch (const EDatabaseError& e) {
            EXPECT_STREQ(e.what(), msg::SFilterTooComplex);
        }
    }
    EXPECT_NO_THROW(ParseFilterExpression(std::string(100, '(') + "1" + std::string(100, ')'),
                                          TFilterOptions{}));
}

// Trees the parser never builds reach the evaluator's own errors.
TEST(FilterExprEval, MalformedNodesRaiseTheEngineErrors) {
    TVaskMemTable table;
    table.AddField<TIntegerField>("Flag");
    table.Open();
    TFilterExprEvaluator evaluator(table);
    // Builds a bare node of the given kind and operator for trees the parser would not produce.
    auto node = [](TFilterNodeKind kind, TFilterOperator op) {
        auto n = std::make_unique<TFilterNode>();
        n->Kind = kind;
        n->Operator = op;
        return n;
    };
    auto expectError = [&](const TFilterNode& n, const char* message) {
        try {
            evaluator.EvaluateNode(n);
            ADD_FAILURE() << message;
        } catch (const EMemTableError& e) {
            EXPECT_STREQ(e.what(), message);
        }
    };
    // A field node carries coCONST as its operator, which the evaluator rejects with the message
    // below.
    auto field = node(TFilterNodeKind::Field, coCONST);
    field->Name = "Flag";
    expectError(*field, "Unknown operator (14)");
    auto blob = node(TFilterNodeKind::Constant, coCONST);
    blob->ConstantType = ftBlob;
    expectError(*blob, "Unknown fieldtype (15)");
    auto binary = node(TFilterNodeKind::Binary, coUPPER);
    binary->Left = node(TFilterNodeKind::Constant, coCONST);
    binary->Left->ConstantType = ftInteger;
    binary->Right = node(TFilterNodeKind::Constant, coCONST);
    binary->Right->ConstantType = ftInteger;
    expectError(*binary, "Operator not supported (33).");
    auto text = node(TFilterNodeKind::TextCompare, coGT);
    text->Left = std::move(binary->Left);
    text->Right = std::move(binary->Right);
    expectError(*text, "Operator not supported (5).");
    auto function = node(TFilterNodeKind::Function, coFUNC2);
    function->Operator = coCONST;
    expectError(*function, "Operator not supported (14).");
    // Any other kind of node gives an empty value, which rejects.
    EXPECT_FALSE(evaluator.EvaluateBoolean(*node(TFilterNodeKind::Unknown, coNOTDEFINED)));
}

TEST(FilterExprEval, GetDateReadsTheClock) {
    TVaskMemTable table;
    table.AddField<TIntegerField>("Flag");
    table.Open();
    const test::FixedClock clock = test::FixedClock::At(2010, 3, 4, 5, 6, 7);
    // The evaluator is given the fixed clock, so getdate() returns its Now value exactly.
    TFilterExprEvaluator evaluator(table, clock);
    const auto tree = ParseFilterExpression("getdate", TFilterOptions{});
    EXPECT_EQ(tree->Kind, TFilterNodeKind::Field); // a name without "(" is a field
    const auto call = ParseFilterExpression("getdate()", TFilterOptions{});
    EXPECT_DOUBLE_EQ(evaluator.EvaluateNode(*call).AsFloat(), clock.Now().Value);
}

TEST(LikeMatch, Patterns) {
    // '*' matches any run and '?' exactly one character, a two-byte one included, and letters
    // match without regard to case. Brackets give a set of characters, while a '[' with no closing
    // bracket is a plain character. In "a[bc]]" the set [bc] is followed by a literal ']'.
    const struct {
        const char* text;
        const char* pattern;
        bool match;
    } cases[] = {
        {"", "", true},       {"", "*", true},         {"a", "", false},
        {"abc", "a*c", true}, {"abc", "a*b", false},   {"abc", "*", true},
        {"abc", "???", true}, {"abc", "????", false},  {"aXbXc", "*x*X*", true},
        {"a[b", "a[b", true}, {"ab]", "a[bc]]", true}, {"日本", "[本日]?", true},
        {"日本", "??", true}, {"日本", "?", false},    {"ab", "A[B]", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LikeMatch(c.text, c.pattern), c.match) << c.text << " / " << c.pattern;
    }
    // Stars that keep failing late stay linear in the pattern, not exponential.
    std::string pattern;
    // 200 stars each followed by 'a', matched against 20000 letters a. With a final 'b' every
    // attempt fails only at the end, so the match must back off linearly rather than retry each
    // star.
    for (int i = 0; i < 200; ++i) {
        pattern += "*a";
    }
    EXPECT_FALSE(LikeMatch(std::string(20000, 'a'), pattern + "b"));
    EXPECT_TRUE(LikeMatch(std::string(20000, 'a'), pattern));
}

} // namespace
} // namespace kurofel
