/*
 * Decodes HTML character references in page text and holds the tables behind them. EntityTable
 * pairs each named entity with its numeric reference, and the index built from it on first use
 * runs every reference through the same NumericCode as page text, so a name and its number decode
 * alike. DecodeEntities copies plain runs, tries each "&" as a candidate no longer than any
 * decodable reference, and turns a decoded code into one output byte through EntityCharTable. A
 * candidate that fails yields only its "&", and the scan resumes right after it.
 */
#include "plugins/core/HtmlEntities.h"

#include "settings/IntegerText.h"

#include <algorithm>
#include <vector>

namespace kurofel {

const std::array<TEntityPair, 100> EntityTable = {{
    {"&quot;", "&#34;"},    {"&amp;", "&#38;"},     {"&lt;", "&#60;"},      {"&gt;", "&#62;"},
    {"&nbsp;", "&#160;"},   {"&iexcl;", "&#161;"},  {"&cent;", "&#162;"},   {"&pound;", "&#163;"},
    {"&curren;", "&#164;"}, {"&yen;", "&#165;"},    {"&brvbar;", "&#166;"}, {"&sect;", "&#167;"},
    {"&uml;", "&#168;"},    {"&copy;", "&#169;"},   {"&ordf;", "&#170;"},   {"&laquo;", "&#171;"},
    {"&not;", "&#172;"},    {"&shy;", "&#173;"},    {"&reg;", "&#174;"},    {"&macr;", "&#175;"},
    {"&deg;", "&#176;"},    {"&plusmn;", "&#177;"}, {"&sup2;", "&#178;"},   {"&sup3;", "&#179;"},
    {"&acute;", "&#180;"},  {"&micro;", "&#181;"},  {"&para;", "&#182;"},   {"&middot;", "&#183;"},
    {"&cedil;", "&#184;"},  {"&sup1;", "&#185;"},   {"&ordm;", "&#186;"},   {"&raquo;", "&#187;"},
    {"&frac14;", "&#188;"}, {"&frac12;", "&#189;"}, {"&frac34;", "&#190;"}, {"&iquest;", "&#191;"},
    {"&Agrave;", "&#192;"}, {"&Aacute;", "&#193;"}, {"&Acirc;", "&#194;"},  {"&Atilde;", "&#195;"},
    {"&Auml;", "&#196;"},   {"&Aring;", "&#197;"},  {"&AElig;", "&#198;"},  {"&Ccedil;", "&#199;"},
    {"&Egrave;", "&#200;"}, {"&Eacute;", "&#201;"}, {"&Ecirc;", "&#202;"},  {"&Euml;", "&#203;"},
    {"&Igrave;", "&#204;"}, {"&Iacute;", "&#205;"}, {"&Icirc;", "&#206;"},  {"&Iuml;", "&#207;"},
    {"&ETH;", "&#208;"},    {"&Ntilde;", "&#209;"}, {"&Ograve;", "&#210;"}, {"&Oacute;", "&#211;"},
    {"&Ocirc;", "&#212;"},  {"&Otilde;", "&#213;"}, {"&Ouml;", "&#214;"},   {"&times;", "&#215;"},
    {"&Oslash;", "&#216;"}, {"&Ugrave;", "&#217;"}, {"&Uacute;", "&#218;"}, {"&Ucirc;", "&#219;"},
    {"&Uuml;", "&#220;"},   {"&Yacute;", "&#221;"}, {"&THORN;", "&#222;"},  {"&szlig;", "&#223;"},
    {"&agrave;", "&#224;"}, {"&aacute;", "&#225;"}, {"&acirc;", "&#226;"},  {"&atilde;", "&#227;"},
    {"&auml;", "&#228;"},   {"&aring;", "&#229;"},  {"&aelig;", "&#230;"},  {"&ccedil;", "&#231;"},
    {"&egrave;", "&#232;"}, {"&eacute;", "&#233;"}, {"&ecirc;", "&#234;"},  {"&euml;", "&#235;"},
    {"&igrave;", "&#236;"}, {"&iacute;", "&#237;"}, {"&icirc;", "&#238;"},  {"&iuml;", "&#239;"},
    {"&eth;", "&#240;"},    {"&ntilde;", "&#241;"}, {"&ograve;", "&#242;"}, {"&oacute;", "&#243;"},
    {"&ocirc;", "&#244;"},  {"&otilde;", "&#245;"}, {"&ouml;", "&#246;"},   {"&divide;", "&#247;"},
    {"&oslash;", "&#248;"}, {"&ugrave;", "&#249;"}, {"&uacute;", "&#250;"}, {"&ucirc;", "&#251;"},
    {"&uuml;", "&#252;"},   {"&yacute;", "&#253;"}, {"&thorn;", "&#254;"},  {"&yuml;", "&#255;"},
}};

// Built once at static initialization; every other code maps to the byte of the same value.
const std::array<char, 256> EntityCharTable = [] {
    std::array<char, 256> table{};
    for (int code = 0; code < 256; ++code) {
        table[code] = code < 32 || code == 160 ? ' ' : static_cast<char>(code);
    }
    return table;
}();

namespace {

// A short whole number as the references write it: an optional sign, then decimal
// digits or "$" and hexadecimal digits.
bool ReadNumber(std::string_view s, int& value) {
    // The sign is read before the "$", so "-$1F" reads as -31.
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (!s.empty() && s.front() == '$') {
        base = 16;
        s.remove_prefix(1);
    }
    if (s.empty()) {
        return false;
    }
    // NumericCode passes at most three characters, so the value stays far below int overflow.
    int result = 0;
    for (char c : s) {
        const int digit = base == 16 ? HexDigitValue(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (digit < 0) {
            return false;
        }
        result = result * base + digit;
    }
    value = negative ? -result : result;
    return true;
}

// The code of a numeric candidate ("&#", the number, the terminator), or -1 when it
// names none. Without a terminator (the text ended first) nothing is cut from the end,
// so an unterminated "&#65" reads as 65 instead of losing its last digit.
int NumericCode(std::string_view candidate, bool terminated) {
    // "&#65;" keeps "65"; "&#x41;" keeps "x41", read as "$41", also 65; "&#0065;" has four
    // characters and fails, as does the negative "&#-1;".
    std::string number(candidate.substr(2, candidate.size() - 2 - (terminated ? 1 : 0)));
    if (!number.empty() && (number.front() == 'x' || number.front() == 'X')) {
        number.front() = '$';
    }
    int value = 0;
    if (number.size() > 3 || !ReadNumber(number, value) || value < 0 || value > 255) {
        return -1;
    }
    return value;
}

// Entity views the same characters as its EntityTable entry.
struct NamedEntity {
    std::string_view Entity;
    int Code;
};

// EntityTable sorted by name, each entry with the code its reference decodes to, and
// the length beyond which no candidate can decode at all.
struct EntityIndex {
    std::vector<NamedEntity> Sorted;
    // The loop below raises it to the longest entity name, 8 characters for this table (e.g.
    // "&plusmn;").
    std::size_t LongestCandidate = 6; // "&#", three characters, terminator

    EntityIndex() {
        Sorted.reserve(EntityTable.size());
        for (const TEntityPair& pair : EntityTable) {
            Sorted.push_back({pair.Entity, NumericCode(pair.Reference, true)});
            LongestCandidate = std::max(LongestCandidate, pair.Entity.size());
        }
        // Byte-wise order, as NamedCode's lower_bound needs; case counts, so "&AElig;" and
        // "&aelig;" stay distinct.
        std::sort(Sorted.begin(), Sorted.end(),
                  [](const NamedEntity& a, const NamedEntity& b) { return a.Entity < b.Entity; });
    }

    int NamedCode(std::string_view candidate) const {
        const auto it = std::lower_bound(
            Sorted.begin(), Sorted.end(), candidate,
            [](const NamedEntity& entry, std::string_view key) { return entry.Entity < key; });
        return it != Sorted.end() && it->Entity == candidate ? it->Code : -1;
    }
};

// A function-local static: built on the first call, once, even when threads call it together.
const EntityIndex& Index() {
    static const EntityIndex index;
    return index;
}

} // namespace

int NamedEntityCode(std::string_view entity) {
    return Index().NamedCode(entity);
}

std::string DecodeEntities(std::string_view text, std::size_t& steps) {
    const EntityIndex& index = Index();
    const std::size_t n = text.size();
    std::string out;
    out.reserve(n);
    std::size_t i = 0;
    while (i < n) {
        std::size_t amp = i;
        while (amp < n && text[amp] != '&') {
            ++amp;
        }
        steps += amp - i;
        out.append(text, i, amp - i);
        if (amp == n) {
            break;
        }
        // The candidate is followed only as far as a decodable one could reach, so a
        // text full of "&" without ";" costs a bounded amount of work per "&".
        const std::size_t limit = std::min(n, amp + index.LongestCandidate);
        std::size_t end = amp + 1;
        while (end < limit && text[end] != ';' && text[end] != ' ') {
            ++end;
        }
        steps += end - amp;
        int code = -1;
        std::size_t length = 0;
        // A ";" or blank found before the limit ends the candidate and belongs to it. So "&#65 x"
        // decodes to "A" followed by "x", the blank consumed. Likewise "&amp x" stays as written,
        // since no table name ends in a blank.
        const bool terminated = end < limit;
        // With no terminator the rest of the text is a candidate only when the text ends inside
        // the limit. Such a candidate can only decode as numeric, since named ones need their ";".
        if (terminated || limit == n) {
            length = terminated ? end - amp + 1 : n - amp;
            const std::string_view candidate = text.substr(amp, length);
            // A bare "&#" at the end has length 2 and is left as written.
            if (length > 2 && candidate[1] == '#') {
                code = NumericCode(candidate, terminated);
            } else if (terminated) {
                code = index.NamedCode(candidate);
            }
        }
        if (code >= 0) {
            out.push_back(EntityCharTable[static_cast<std::size_t>(code)]);
            i = amp + length;
        } else {
            out.push_back('&');
            i = amp + 1;
        }
    }
    return out;
}

// For callers that do not count the work.
std::string DecodeEntities(std::string_view text) {
    std::size_t steps = 0;
    return DecodeEntities(text, steps);
}

} // namespace kurofel
