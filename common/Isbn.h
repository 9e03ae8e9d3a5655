// Check digits of 13-digit JAN/EAN codes and ISBN-10 numbers, and the reshaping
// of Japanese ISBNs (group 4): hyphens, publisher codes, ISBN-13 to ISBN-10.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kurofel {

// The EAN-13 check digit (0-9) of the code printed with at least 13 digits,
// zero-padded; a negative number counts by its digits.
int JanCheckDigit(std::int64_t code);
// True when the code has at most 13 digits and its 13th digit is its check
// digit (so 0 is valid).
bool IsValidJan(std::int64_t code);

// "0"-"9" or "X": the ISBN-10 check character of the first 9 characters (the
// text padded with "0"; a character that is not a digit counts 0).
std::string IsbnCheckDigit(std::string_view text);
// True when the 10th character equals the check character; a lower-case "x"
// does not match.
bool IsValidIsbn(std::string_view text);

// An ISBN-10 with its three hyphens (13 characters once trimmed) without them;
// any other text unchanged.
std::string RemoveIsbnHyphens(std::string_view text);

// The publisher code of a Japanese ISBN-10 (or a 13-character "9784" code),
// -1 for any other text or when the publisher digits are not digits.
int IsbnPublisherCode(std::string_view text);

// A 10-character Japanese ISBN as group-publisher-title-check ("4-06-123456-7");
// any other text, or one without a publisher code, unchanged.
std::string HyphenateIsbn(std::string_view text);

// "978" + 9 digits + check, "0004" + 9 digits + check, "00004" + 8 digits +
// check: the ISBN-10 inside; any other text trimmed.
std::string Isbn13ToIsbn10(std::string_view text);

} // namespace kurofel
