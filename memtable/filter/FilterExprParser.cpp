/*
 * Turns filter text into a TFilterNode tree by recursive descent over a single lookahead token.
 * Advance scans the next token from text_ at pos_, and each Parse method consumes the tokens it
 * owns and leaves the following one in token_. Precedence rises from OR through AND, NOT, the
 * comparisons (with LIKE, IN and IS), + and -, then *, /, MOD and REM, then sign prefixes, up to
 * primaries. Depth is bounded twice: MakeNode rejects trees taller than kFilterMaxHeight, and
 * nesting_ limits recursion before nodes exist. Every error is raised through DatabaseError.
 */
#include "memtable/filter/FilterExprParser.h"

#include "memtable/dataset/DatabaseError.h"
#include "memtable/dataset/FloatText.h"
#include "memtable/dataset/NameText.h"
#include "memtable/filter/FilterExprMessages.h"
#include "platform/cp932.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

namespace kurofel {

namespace {

using NodePtr = std::unique_ptr<TFilterNode>;

// QuotedName comes from "..." or [...] and is always a field name; Name is a bare word that may be
// a keyword, a field or a function; Text comes from '...'.
enum class TokenType { End, Name, QuotedName, Text, Number, Symbol };

struct Token {
    TokenType Type = TokenType::End;
    std::string Text;
};

// Bytes from 0x80 up count as name characters, so multibyte names scan as names.
bool IsNameStart(unsigned char c) {
    return std::isalpha(c) || c == '_' || c >= 0x80;
}
bool IsNameChar(unsigned char c) {
    return IsNameStart(c) || std::isdigit(c);
}

// A node's height is one more than its taller child's; for example, children of heights 3 and 1
// give 4. The check runs at every construction, so parsing stops as soon as the tree grows too
// tall.
NodePtr MakeNode(TFilterNodeKind kind, TFilterOperator op, NodePtr left = nullptr,
                 NodePtr right = nullptr) {
    auto node = std::make_unique<TFilterNode>();
    node->Kind = kind;
    node->Operator = op;
    node->Left = std::move(left);
    node->Right = std::move(right);
    for (const NodePtr* child : {&node->Left, &node->Right}) {
        if (*child != nullptr && (*child)->Height >= node->Height) {
            node->Height = (*child)->Height + 1;
        }
    }
    if (node->Height > kFilterMaxHeight) {
        DatabaseError(msg::SFilterTooComplex);
    }
    return node;
}

NodePtr MakeConstant(Variant value, TFieldType type) {
    auto node = MakeNode(TFilterNodeKind::Constant, coCONST);
    node->Value = std::move(value);
    node->ConstantType = type;
    return node;
}

class Parser {
public:
    Parser(std::string_view text, const TFilterOptions& options) : text_(text), options_(options) {
        // Loads the first token so that every Parse method can start by inspecting token_.
        Advance();
    }

    NodePtr ParseAll() {
        NodePtr root = ParseOr();
        // Any text left after the whole expression is an error, e.g. the stray ")" in "a = 1 )".
        if (token_.Type != TokenType::End) {
            Unexpected();
        }
        return root;
    }

private:
    // ---- tokens ----
    void Advance() {
        // Every byte up to and including space is skipped as blank, control characters included.
        while (pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) <= ' ') {
            ++pos_;
        }
        token_ = Token{};
        if (pos_ >= text_.size()) {
            return;
        }
        const unsigned char c = static_cast<unsigned char>(text_[pos_]);
        if (c == '\'') {
            token_.Type = TokenType::Text;
            token_.Text = Quoted('\'', msg::SFilterUnterminatedString);
        } else if (c == '"') {
            token_.Type = TokenType::QuotedName;
            token_.Text = Quoted('"', msg::SFilterUnterminatedString);
        } else if (c == '[') {
            // Brackets have no escape: the name runs to the first "]", and a missing "]" is
            // reported as an unexpected end.
            const std::size_t close = text_.find(']', pos_ + 1);
            if (close == std::string_view::npos) {
                DatabaseError(msg::SFilterUnexpectedEnd);
            }
            token_.Type = TokenType::QuotedName;
            token_.Text = std::string(text_.substr(pos_ + 1, close - pos_ - 1));
            pos_ = close + 1;
        } else if (std::isdigit(c) || (c == '.' && pos_ + 1 < text_.size() &&
                                       std::isdigit(static_cast<unsigned char>(text_[pos_ + 1])))) {
            // Digits and dots are taken together, so "1.2.3" becomes one token that Number later
            // rejects. The exponent is taken only when digits follow it, so in "1e" the "e" starts
            // the next token.
            const std::size_t start = pos_;
            while (pos_ < text_.size() &&
                   (std::isdigit(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '.')) {
                ++pos_;
            }
            if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
                std::size_t e = pos_ + 1;
                if (e < text_.size() && (text_[e] == '+' || text_[e] == '-')) {
                    ++e;
                }
                if (e < text_.size() && std::isdigit(static_cast<unsigned char>(text_[e]))) {
                    pos_ = e;
                    while (pos_ < text_.size() &&
                           std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
                        ++pos_;
                    }
                }
            }
            token_.Type = TokenType::Number;
            token_.Text = std::string(text_.substr(start, pos_ - start));
        } else if (IsNameStart(c)) {
            const std::size_t start = pos_;
            while (pos_ < text_.size() && IsNameChar(static_cast<unsigned char>(text_[pos_]))) {
                // At a lead byte the scan steps over two bytes, so a trail byte is never tested on
                // its own as a name character.
                pos_ += cp932::IsLeadByte(text_[pos_]) && pos_ + 1 < text_.size() ? 2 : 1;
            }
            token_.Type = TokenType::Name;
            token_.Text = std::string(text_.substr(start, pos_ - start));
        } else {
            // Two-character operators are matched first so that "<=" is not read as "<" followed
            // by "="; "!=" is stored as "<>".
            static constexpr std::string_view twoChar[] = {"<>", "<=", ">=", "!="};
            for (std::string_view op : twoChar) {
                if (text_.substr(pos_, 2) == op) {
                    token_.Type = TokenType::Symbol;
                    token_.Text = op == "!=" ? "<>" : std::string(op);
                    pos_ += 2;
                    return;
                }
            }
            if (std::string_view("=<>(),+-*/").find(static_cast<char>(c)) ==
                std::string_view::npos) {
                DatabaseError(FormatMessage(msg::SFilterInvalidChar,
                                            std::string(text_.substr(pos_, 1)).c_str()));
            }
            token_.Type = TokenType::Symbol;
            token_.Text = std::string(1, static_cast<char>(c));
            ++pos_;
        }
    }

    // Starts on the opening quote and ends past the closing one; a doubled quote stands for one,
    // so 'it''s' gives it's.
    std::string Quoted(char quote, const char* unterminated) {
        std::string value;
        ++pos_;
        for (;;) {
            if (pos_ >= text_.size()) {
                DatabaseError(unterminated);
            }
            if (text_[pos_] == quote) {
                if (pos_ + 1 < text_.size() && text_[pos_ + 1] == quote) {
                    value += quote;
                    pos_ += 2;
                    continue;
                }
                ++pos_;
                return value;
            }
            value += text_[pos_++];
        }
    }

    bool IsSymbol(std::string_view s) const {
        return token_.Type == TokenType::Symbol && token_.Text == s;
    }
    bool IsKeyword(std::string_view word) const {
        // Only bare Name tokens can be keywords, so [OR] or "OR" is always a field name.
        return token_.Type == TokenType::Name && SameName(token_.Text, word);
    }
    bool IsNull() const { return IsKeyword("NULL"); }

    [[noreturn]] void Unexpected() const {
        if (token_.Type == TokenType::End) {
            DatabaseError(msg::SFilterUnexpectedEnd);
        }
        DatabaseError(FormatMessage(msg::SFilterUnexpectedToken, token_.Text.c_str()));
    }

    void Expect(std::string_view symbol) {
        // A missing ")" has its own message; any other missing symbol reports the token found
        // instead.
        if (!IsSymbol(symbol)) {
            if (symbol == ")") {
                DatabaseError(msg::SFilterMissingParen);
            }
            Unexpected();
        }
        Advance();
    }

    // ---- grammar ----
    // Nested parentheses and prefixes recurse before any node exists to be counted.
    void Nest() {
        // The counter rises on each ParseOr (every parenthesis, list element and UPPER/LOWER
        // argument) and on each NOT or sign prefix, bounding C++ recursion for inputs such as
        // "((((a))))" that add no nodes.
        if (++nesting_ > kFilterMaxHeight) {
            DatabaseError(msg::SFilterTooComplex);
        }
    }

    NodePtr ParseOr() {
        Nest();
        NodePtr left = ParseAnd();
        // The loop builds left-associative trees: a OR b OR c becomes (a OR b) OR c.
        while (IsKeyword("OR")) {
            Advance();
            left = MakeNode(TFilterNodeKind::Binary, coOR, std::move(left), ParseAnd());
        }
        --nesting_;
        return left;
    }

    NodePtr ParseAnd() {
        NodePtr left = ParseNot();
        while (IsKeyword("AND")) {
            Advance();
            left = MakeNode(TFilterNodeKind::Binary, coAND, std::move(left), ParseNot());
        }
        return left;
    }

    NodePtr ParseNot() {
        // NOT recurses into itself, so "NOT NOT a" nests two unary nodes.
        if (IsKeyword("NOT")) {
            Advance();
            Nest();
            NodePtr operand = ParseNot();
            --nesting_;
            return MakeNode(TFilterNodeKind::Unary, coNOT, std::move(operand));
        }
        return ParseComparison();
    }

    NodePtr ParseComparison() {
        if (IsNull()) {
            // "NULL = x" reads as "x = NULL".
            Advance();
            const TFilterOperator op = ComparisonOperator();
            if (op != coEQ && op != coNE) {
                DatabaseError(msg::SFilterNullCompare);
            }
            Advance();
            NodePtr operand = ParseAdditive();
            // The NULL test becomes a blank test, so both null and empty values match "NULL = x".
            return MakeNode(TFilterNodeKind::Unary, op == coEQ ? coISBLANK : coNOTBLANK,
                            std::move(operand));
        }
        NodePtr left = ParseAdditive();
        const TFilterOperator op = ComparisonOperator();
        if (op != coNOTDEFINED) {
            Advance();
            // "x = NULL" becomes ISBLANK and "x <> NULL" NOTBLANK; every other operator against
            // NULL is an error.
            if (IsNull()) {
                if (op != coEQ && op != coNE) {
                    DatabaseError(msg::SFilterNullCompare);
                }
                Advance();
                return MakeNode(TFilterNodeKind::Unary, op == coEQ ? coISBLANK : coNOTBLANK,
                                std::move(left));
            }
            NodePtr right = ParseAdditive();
            return Comparison(op, std::move(left), std::move(right));
        }
        if (IsKeyword("IS")) {
            Advance();
            bool negate = false;
            if (IsKeyword("NOT")) {
                negate = true;
                Advance();
            }
            if (!IsNull()) {
                Unexpected();
            }
            Advance();
            return MakeNode(TFilterNodeKind::Unary, negate ? coNOTBLANK : coISBLANK,
                            std::move(left));
        }
        bool negate = false;
        // A NOT here must precede LIKE or IN; "a NOT LIKE 'x%'" becomes NOT wrapped around the
        // LIKE node.
        if (IsKeyword("NOT")) {
            negate = true;
            Advance();
            if (!IsKeyword("LIKE") && !IsKeyword("IN")) {
                Unexpected();
            }
        }
        NodePtr result;
        if (IsKeyword("LIKE")) {
            Advance();
            result = MakeNode(TFilterNodeKind::Binary, coLIKE, std::move(left), ParseAdditive());
        } else if (IsKeyword("IN")) {
            Advance();
            Expect("(");
            result = MakeNode(TFilterNodeKind::Binary, coIN, std::move(left), ParseList());
        } else {
            // With no comparison, LIKE or IN, the additive expression is itself the result.
            return left;
        }
        return negate ? MakeNode(TFilterNodeKind::Unary, coNOT, std::move(result))
                      : std::move(result);
    }

    TFilterOperator ComparisonOperator() const {
        if (token_.Type != TokenType::Symbol) {
            return coNOTDEFINED;
        }
        if (token_.Text == "=")
            return coEQ;
        if (token_.Text == "<>")
            return coNE;
        if (token_.Text == ">")
            return coGT;
        if (token_.Text == "<")
            return coLT;
        if (token_.Text == ">=")
            return coGE;
        if (token_.Text == "<=")
            return coLE;
        return coNOTDEFINED;
    }

    // Only = and <> against a text constant (the right side checked first) become TextCompare, and
    // only when case-insensitivity is on or the text ends in "*" with partial compare allowed. For
    // example, Name = 'Ab*' stores 'Ab' with PartialLength 2, so 'Abc' matches.
    NodePtr Comparison(TFilterOperator op, NodePtr left, NodePtr right) {
        if (op == coEQ || op == coNE) {
            TFilterNode* constant = nullptr;
            if (right->Kind == TFilterNodeKind::Constant && right->ConstantType == ftString) {
                constant = right.get();
            } else if (left->Kind == TFilterNodeKind::Constant && left->ConstantType == ftString) {
                constant = left.get();
            }
            if (constant != nullptr) {
                // Text() is non-null here because ftString constants are built only from Text
                // tokens.
                const std::string& text = *constant->Value.Text();
                const bool partial =
                    !options_.NoPartialCompare && !text.empty() && text.back() == '*';
                if (partial || options_.CaseInsensitive) {
                    auto node = MakeNode(TFilterNodeKind::TextCompare, op, std::move(left),
                                         std::move(right));
                    node->CaseInsensitive = options_.CaseInsensitive;
                    if (partial) {
                        const std::string cut = text.substr(0, text.size() - 1);
                        node->PartialLength = static_cast<int>(cut.size());
                        constant->Value = Variant(cut);
                    }
                    return node;
                }
            }
        }
        return MakeNode(TFilterNodeKind::Binary, op, std::move(left), std::move(right));
    }

    NodePtr ParseAdditive() {
        NodePtr left = ParseMultiplicative();
        // Left-associative: a - b - c becomes (a - b) - c.
        while (IsSymbol("+") || IsSymbol("-")) {
            const TFilterOperator op = IsSymbol("+") ? coADD : coSUB;
            Advance();
            left = MakeNode(TFilterNodeKind::Binary, op, std::move(left), ParseMultiplicative());
        }
        return left;
    }

    NodePtr ParseMultiplicative() {
        NodePtr left = ParseUnary();
        for (;;) {
            TFilterOperator op = coNOTDEFINED;
            if (IsSymbol("*"))
                op = coMUL;
            else if (IsSymbol("/"))
                op = coDIV;
            else if (IsKeyword("MOD"))
                op = coMOD;
            else if (IsKeyword("REM"))
                op = coREM;
            if (op == coNOTDEFINED) {
                return left;
            }
            Advance();
            left = MakeNode(TFilterNodeKind::Binary, op, std::move(left), ParseUnary());
        }
    }

    NodePtr ParseUnary() {
        // A leading "-" builds a MINUS node, while a leading "+" is dropped and returns its
        // operand unchanged.
        if (IsSymbol("-")) {
            Advance();
            Nest();
            NodePtr operand = ParseUnary();
            --nesting_;
            return MakeNode(TFilterNodeKind::Unary, coMINUS, std::move(operand));
        }
        if (IsSymbol("+")) {
            Advance();
            Nest();
            NodePtr operand = ParseUnary();
            --nesting_;
            return operand;
        }
        return ParsePrimary();
    }

    NodePtr ParsePrimary() {
        switch (token_.Type) {
        case TokenType::End:
            // Unexpected never returns, so control does not fall into the next case.
            Unexpected();
        case TokenType::Text: {
            NodePtr node = MakeConstant(Variant(token_.Text), ftString);
            Advance();
            return node;
        }
        case TokenType::Number: {
            NodePtr node = Number(token_.Text);
            Advance();
            return node;
        }
        case TokenType::QuotedName: {
            NodePtr node = MakeNode(TFilterNodeKind::Field, coFIELD);
            node->Name = token_.Text;
            Advance();
            return node;
        }
        case TokenType::Symbol:
            if (IsSymbol("(")) {
                Advance();
                NodePtr inner = ParseOr();
                Expect(")");
                return inner;
            }
            Unexpected();
        case TokenType::Name:
            break;
        }
        // NULL outside a comparison, as in "a + NULL", is rejected with the NULL-comparison
        // message.
        if (IsNull()) {
            DatabaseError(msg::SFilterNullCompare);
        }
        static constexpr std::string_view reserved[] = {"AND", "OR", "NOT", "LIKE",
                                                        "IN",  "IS", "MOD", "REM"};
        // Reserved words cannot be field names unless quoted or bracketed.
        for (std::string_view word : reserved) {
            if (IsKeyword(word)) {
                Unexpected();
            }
        }
        if (IsKeyword("TRUE") || IsKeyword("FALSE")) {
            NodePtr node = MakeConstant(Variant(IsKeyword("TRUE")), ftBoolean);
            Advance();
            return node;
        }
        std::string name = token_.Text;
        Advance();
        // A name not followed by "(" is a field reference.
        if (!IsSymbol("(")) {
            NodePtr node = MakeNode(TFilterNodeKind::Field, coFIELD);
            node->Name = std::move(name);
            return node;
        }
        Advance();
        const bool upper = SameName(name, "UPPER");
        // UPPER and LOWER become unary nodes over a single expression, so "UPPER(a, b)" fails at
        // Expect(")").
        if (upper || SameName(name, "LOWER")) {
            NodePtr operand = ParseOr();
            Expect(")");
            return MakeNode(TFilterNodeKind::Unary, upper ? coUPPER : coLOWER, std::move(operand));
        }
        NodePtr node = MakeNode(TFilterNodeKind::Function, coFUNC2);
        node->Name = std::move(name);
        // Empty parentheses leave the function without an argument node.
        if (IsSymbol(")")) {
            Advance();
            return node;
        }
        NodePtr args = ParseList();
        // One argument is passed as itself, several as a list.
        if (args->Right == nullptr) {
            node->Left = std::move(args->Left);
        } else {
            // Several arguments stay as the list chain, which List evaluates into an array.
            node->Left = std::move(args);
        }
        return node;
    }

    // Values up to the closing ")" as a chain of list elements.
    NodePtr ParseList() {
        // Called after "(" has been consumed; it consumes the closing ")". The count is checked
        // before each element, so a 52nd value raises SFilterTooManyValues.
        NodePtr head;
        TFilterNode* tail = nullptr;
        int count = 0;
        for (;;) {
            if (++count > kFilterListSlots) {
                DatabaseError(msg::SFilterTooManyValues);
            }
            NodePtr element = MakeNode(TFilterNodeKind::ListElement, coLISTELEM2, ParseOr());
            TFilterNode* added = element.get();
            if (tail == nullptr) {
                head = std::move(element);
            } else {
                tail->Right = std::move(element);
            }
            tail = added;
            if (IsSymbol(",")) {
                Advance();
                continue;
            }
            Expect(")");
            return head;
        }
    }

    NodePtr Number(const std::string& text) {
        // Whole numbers of up to 10 characters that fit a 32-bit int become Integer constants.
        // "2147483648" and any longer whole number become Float constants, never Int64.
        const bool whole = text.find_first_of(".eE") == std::string::npos;
        if (whole && text.size() <= 10) {
            const long long value = std::strtoll(text.c_str(), nullptr, 10);
            if (value <= std::numeric_limits<std::int32_t>::max()) {
                return MakeConstant(Variant(static_cast<int>(value)), ftInteger);
            }
        }
        double value = 0;
        // A malformed number such as "1.2.3" is reported as an unexpected token.
        if (!TryStrToFloat(text, value)) {
            DatabaseError(FormatMessage(msg::SFilterUnexpectedToken, text.c_str()));
        }
        return MakeConstant(Variant(value), ftFloat);
    }

    // A view into the caller's text, which must outlive the parser; ParseFilterExpression uses the
    // parser only within its own call.
    std::string_view text_;
    const TFilterOptions& options_;
    std::size_t pos_ = 0;
    int nesting_ = 0;
    Token token_;
};

} // namespace

std::unique_ptr<TFilterNode> ParseFilterExpression(std::string_view text,
                                                   const TFilterOptions& options) {
    // The parser is a temporary, so each call starts from pos_ 0 with nesting_ at 0.
    return Parser(text, options).ParseAll();
}

} // namespace kurofel
