/*
 * Compares names with ASCII letters folded to upper case, while each CP932 double-byte character
 * is compared as two exact bytes.
 */
#include "memtable/dataset/NameText.h"

#include "platform/cp932.h"

namespace kurofel {
namespace {

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

bool SameName(std::string_view a, std::string_view b) {
    // Folding never changes length, so names of different sizes can never match.
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // A lead byte in the last position has no pair, so it is compared as a single folded byte.
        if (cp932::IsLeadByte(a[i]) && i + 1 < a.size()) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1]) {
                return false;
            }
            ++i;
        } else if (Upper(a[i]) != Upper(b[i])) {
            return false;
        }
    }
    return true;
}

bool BeginsWithName(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && SameName(text.substr(0, prefix.size()), prefix);
}

} // namespace kurofel
