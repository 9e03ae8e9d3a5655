#include "platform/CompareText.h"

#include "platform/cp932.h"

#include <unicode/uchar.h>
#include <unicode/ucol.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace kurofel {
namespace {

// CP932 decoding by table, built once from the one converter of the program so that both agree
// on every byte: a lead byte followed by a valid trail byte is one character, any other byte
// (a stray lead byte included) is a character of its own.
struct DecodeTables {
    std::array<char16_t, 256> single{};
    std::vector<char16_t> pair = std::vector<char16_t>(65536, 0); // 0: not a character
    std::vector<char16_t> fold = std::vector<char16_t>(65536, 0);
};

// The code points of a short UTF-8 text (as the converter writes it: always well formed).
std::vector<char32_t> CodePoints(std::string_view utf8) {
    std::vector<char32_t> out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        for (std::size_t k = 1; k < len && i + k < utf8.size(); ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        out.push_back(cp);
        i += len;
    }
    return out;
}

DecodeTables BuildTables() {
    DecodeTables t;
    for (unsigned b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        const auto cps = CodePoints(cp932::ToUtf8(one));
        t.single[b] = cps.size() == 1 ? static_cast<char16_t>(cps[0]) : u'\uFFFD';
    }
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
        if (!cp932::IsLeadByte(static_cast<unsigned char>(lead))) {
            continue;
        }
        for (unsigned trail = 0; trail < 256; ++trail) {
            const char two[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            const auto cps = CodePoints(cp932::ToUtf8(std::string_view(two, 2)));
            if (cps.size() == 1 && cps[0] != 0 && cps[0] <= 0xFFFF) {
                t.pair[lead << 8 | trail] = static_cast<char16_t>(cps[0]);
            }
        }
    }
    for (unsigned u = 0; u < 65536; ++u) {
        const UChar32 folded = u_foldCase(static_cast<UChar32>(u), U_FOLD_CASE_DEFAULT);
        t.fold[u] = folded <= 0xFFFF ? static_cast<char16_t>(folded) : static_cast<char16_t>(u);
    }
    return t;
}

const DecodeTables& Tables() {
    static const DecodeTables tables = BuildTables();
    return tables;
}

// Walks a CP932 text one character at a time, yielding its (optionally folded) code unit.
class CharReader {
public:
    CharReader(std::string_view text, bool fold, const DecodeTables& t)
        : text_(text), fold_(fold), t_(t) {}
    bool AtEnd() const { return pos_ >= text_.size(); }
    char16_t Next() {
        const auto b = static_cast<unsigned char>(text_[pos_]);
        char16_t unit = 0;
        if (cp932::IsLeadByte(b) && pos_ + 1 < text_.size()) {
            unit = t_.pair[b << 8 | static_cast<unsigned char>(text_[pos_ + 1])];
        }
        if (unit != 0) {
            pos_ += 2;
        } else {
            unit = t_.single[b];
            pos_ += 1;
        }
        return fold_ ? t_.fold[unit] : unit;
    }

private:
    std::string_view text_;
    bool fold_;
    const DecodeTables& t_;
    std::size_t pos_ = 0;
};

// The last text decoded for one side of the comparisons of this thread: a binary search
// compares one key with many texts, a partition many texts with one pivot, so one side mostly
// repeats and its decoding is kept.
class DecodedText {
public:
    const std::u16string& Decode(std::string_view text, bool fold, const DecodeTables& t) {
        if (valid_ && fold == fold_ && text == bytes_) {
            return units_;
        }
        bytes_.assign(text);
        fold_ = fold;
        units_.resize(text.size());
        std::size_t n = 0;
        CharReader reader(text, fold, t);
        while (!reader.AtEnd()) {
            units_[n++] = reader.Next();
        }
        units_.resize(n);
        valid_ = true;
        return units_;
    }

private:
    std::string bytes_;
    std::u16string units_;
    bool fold_ = false;
    bool valid_ = false;
};

thread_local DecodedText decodedA;
thread_local DecodedText decodedB;

// An ICU collator may not be used from two threads at once: each thread opens its own.
class ThreadCollator {
public:
    ThreadCollator() {
        UErrorCode status = U_ZERO_ERROR;
        UCollator* c = ucol_open("ja", &status);
        // Falling back to the root order would silently change every ordering.
        if (U_FAILURE(status) || status == U_USING_DEFAULT_WARNING) {
            if (c != nullptr) {
                ucol_close(c);
            }
            return;
        }
        ucol_setStrength(c, UCOL_QUATERNARY);
        collator_ = c;
    }
    ~ThreadCollator() {
        if (collator_ != nullptr) {
            ucol_close(collator_);
        }
    }
    ThreadCollator(const ThreadCollator&) = delete;
    ThreadCollator& operator=(const ThreadCollator&) = delete;
    UCollator* get() const { return collator_; }

private:
    UCollator* collator_ = nullptr;
};

UCollator* Collator() {
    thread_local ThreadCollator collator;
    return collator.get();
}

} // namespace

bool LocaleCompare(std::string_view a, std::string_view b, bool ignoreCase, int& order) {
    UCollator* collator = Collator();
    if (collator == nullptr) {
        return false;
    }
    if (a == b) {
        order = 0;
        return true;
    }
    const DecodeTables& t = Tables();
    const std::u16string& ua = decodedA.Decode(a, ignoreCase, t);
    const std::u16string& ub = decodedB.Decode(b, ignoreCase, t);
    const UCollationResult r = ucol_strcoll(
        collator, reinterpret_cast<const UChar*>(ua.data()), static_cast<int32_t>(ua.size()),
        reinterpret_cast<const UChar*>(ub.data()), static_cast<int32_t>(ub.size()));
    if (r != UCOL_EQUAL) {
        order = r == UCOL_LESS ? -1 : 1;
        return true;
    }
    const int units = ua.compare(ub);
    order = (units > 0) - (units < 0);
    return true;
}

bool LocaleEqual(std::string_view a, std::string_view b, bool ignoreCase) {
    if (a == b) {
        return true;
    }
    const DecodeTables& t = Tables();
    CharReader ra(a, ignoreCase, t);
    CharReader rb(b, ignoreCase, t);
    while (!ra.AtEnd() && !rb.AtEnd()) {
        if (ra.Next() != rb.Next()) {
            return false;
        }
    }
    return ra.AtEnd() && rb.AtEnd();
}

bool LocaleSortKey(std::string_view text, bool ignoreCase, std::string& key) {
    UCollator* collator = Collator();
    if (collator == nullptr) {
        return false;
    }
    const std::u16string& units = decodedA.Decode(text, ignoreCase, Tables());
    const auto* source = reinterpret_cast<const UChar*>(units.data());
    const auto count = static_cast<int32_t>(units.size());
    key.resize(units.size() * 4 + 16);
    int32_t length =
        ucol_getSortKey(collator, source, count, reinterpret_cast<uint8_t*>(key.data()),
                        static_cast<int32_t>(key.size()));
    if (length > static_cast<int32_t>(key.size())) {
        key.resize(static_cast<std::size_t>(length));
        length = ucol_getSortKey(collator, source, count, reinterpret_cast<uint8_t*>(key.data()),
                                 length);
    }
    // The sort key ends in its one zero byte; equal keys are then ordered by the code units.
    key.resize(static_cast<std::size_t>(length));
    for (const char16_t unit : units) {
        key.push_back(static_cast<char>(unit >> 8));
        key.push_back(static_cast<char>(unit & 0xFF));
    }
    return true;
}

std::u16string LocaleEqualityKey(std::string_view text, bool ignoreCase) {
    std::u16string key;
    key.reserve(text.size());
    CharReader reader(text, ignoreCase, Tables());
    while (!reader.AtEnd()) {
        key.push_back(reader.Next());
    }
    return key;
}

std::uint64_t LocaleEqualityHash(std::string_view text, bool ignoreCase) {
    // One multiply-and-rotate step per code unit, then a final mix so that the low bits (which a
    // table slot or a stored 32-bit hash keeps) depend on every unit.
    std::uint64_t h = 0x9E3779B97F4A7C15u;
    CharReader reader(text, ignoreCase, Tables());
    while (!reader.AtEnd()) {
        h = (h ^ reader.Next()) * 0xFF51AFD7ED558CCDu;
        h = h << 23 | h >> 41;
    }
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53u;
    h ^= h >> 33;
    return h;
}

} // namespace kurofel
