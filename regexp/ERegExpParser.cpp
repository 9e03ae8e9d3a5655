// Compiled with the CP932 execution character set: every literal below holds the bytes
// the program shows.
#include "regexp/ERegExpParser.h"

namespace kurofel::RegExpText {

// Each name views a string literal, so the text outlives any ERegExpParser made from it; the
// exception copies the message into its own std::string anyway.
const std::string_view kBadDoubleByteCode = "不正な２バイト文字コードです。";
const std::string_view kRightBracketNeeded = "右ブラケット\"]\"が必要です";
// The escapes make the shown text a backslash inside double quotes.
const std::string_view kCharacterAfterBackslashNeeded = "\"\\\"の次には文字が必要です。";
const std::string_view kBadHexCode = "不正な１６進数コード表記です。";
const std::string_view kBadOctalCode = "不正な８進数コード表記です。";
const std::string_view kBadCharacterRange = "不正なキャラクタ範囲です";
const std::string_view kRightParenthesisNeeded = "右(閉じ)括弧が必要です";
const std::string_view kCharacterOrLeftParenthesisNeeded =
    "普通の文字、または左括弧\"(\"が必要です";
const std::string_view kExtraCharacters = "正規表現に余分な文字があります";
const std::string_view kBadCharacterClass = "不正なキャラクタクラス指定です。";

// The two fault texts name engine classes and do not describe the user's pattern.
const std::string_view kParseTreeFault = "TREParseTree : 致命的エラー";
const std::string_view kNfaFault = "This cannot happen in TRE_NFA.GenerateStateList";

// These three texts reject a pattern for its size or depth, not for its syntax.
const std::string_view kPatternTooLong = "正規表現が長すぎます";
const std::string_view kNestingTooDeep = "括弧の入れ子が深すぎます";
const std::string_view kNfaTooLarge = "正規表現が複雑すぎます";

} // namespace kurofel::RegExpText
