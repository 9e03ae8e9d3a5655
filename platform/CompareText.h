// The locale comparison of CP932 texts that sorting and searching in the table engine rely on:
// the texts are decoded to UTF-16 and ordered by the ICU collator "ja" at quaternary strength
// (case, width and kana type all distinguished), ties broken by UTF-16 code units, so two texts
// are equal exactly when they decode to the same characters. The locale is fixed; the process
// locale and LANG play no part.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kurofel {

// Orders a against b: order < 0, 0 or > 0. With ignoreCase both texts are case-folded first.
// False (order untouched) when no collator for the locale can be opened.
bool LocaleCompare(std::string_view a, std::string_view b, bool ignoreCase, int& order);

// Exactly LocaleCompare(...) == 0, without the collator: every character is mapped to one
// representative (its decoded code unit, case-folded with ignoreCase), so duplicate codes such
// as NEC 87 54 and IBM FA 4A compare equal while the bytes are compared.
bool LocaleEqual(std::string_view a, std::string_view b, bool ignoreCase);

// A byte string whose order (unsigned bytes, the shorter first when one begins the other) is
// exactly the order of LocaleCompare: the collator's sort key, then the code units. For sorting
// many texts, each of which is compared many times. False when no collator can be opened.
bool LocaleSortKey(std::string_view text, bool ignoreCase, std::string& key);

// The representatives LocaleEqual compares: two texts are equal exactly when their keys are
// (for hashing texts by that equality).
std::u16string LocaleEqualityKey(std::string_view text, bool ignoreCase);

// A hash of that key, made without building it: texts LocaleEqual holds for hash alike.
std::uint64_t LocaleEqualityHash(std::string_view text, bool ignoreCase);

} // namespace kurofel
