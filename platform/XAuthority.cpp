/*
 * Locates the X authority file from the environment and scans it for a cookie. FindXCookie reads
 * at most one mebibyte of the file into an EntryReader, which walks it one field at a time with a
 * cursor that never passes the end. The first entry that matches the family, address and display
 * number wins.
 */
#include "platform/XAuthority.h"

#include <cstdlib>
#include <fstream>
#include <utility>

namespace kurofel {

namespace {

// A user's authority file holds a few entries of a few dozen bytes each.
constexpr std::streamsize kMaxFileBytes = 1 << 20;

// Reads the entries of an authority file: each field a big-endian 16-bit length and its
// bytes, the family a bare 16-bit number.
class EntryReader {
public:
    explicit EntryReader(std::string bytes) : bytes_(std::move(bytes)) {}

    bool AtEnd() const { return at_ == bytes_.size(); }

    // Each read checks the remaining bytes first, so at_ never passes the end of bytes_. For
    // example, the bytes 01 00 give 256, the local family.
    bool Number(std::uint16_t& value) {
        if (bytes_.size() - at_ < 2) {
            return false;
        }
        value = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes_[at_]) << 8 |
                                           static_cast<unsigned char>(bytes_[at_ + 1]));
        at_ += 2;
        return true;
    }

    bool Field(std::string_view& value) {
        std::uint16_t length = 0;
        if (!Number(length) || bytes_.size() - at_ < length) {
            return false;
        }
        // The view points into bytes_, so it stays valid only while the reader lives.
        value = std::string_view(bytes_).substr(at_, length);
        at_ += length;
        return true;
    }

private:
    std::string bytes_;
    std::size_t at_ = 0;
};

} // namespace

std::filesystem::path XAuthorityFile() {
    // An empty variable counts as unset, so the lookup falls through to HOME.
    if (const char* file = std::getenv("XAUTHORITY"); file != nullptr && *file != '\0') {
        return file;
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return std::filesystem::path(home) / ".Xauthority";
    }
    return {};
}

std::optional<std::string> FindXCookie(const std::filesystem::path& file, std::uint16_t family,
                                       std::string_view address, std::string_view number) {
    // A file that cannot be opened reads nothing: gcount is 0, the reader is at its end at once,
    // and the result is empty.
    std::ifstream in(file, std::ios::binary);
    std::string bytes(kMaxFileBytes, '\0');
    in.read(bytes.data(), kMaxFileBytes);
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    EntryReader entries(std::move(bytes));
    while (!entries.AtEnd()) {
        std::uint16_t entryFamily = 0;
        std::string_view entryAddress, entryNumber, name, data;
        if (!entries.Number(entryFamily) || !entries.Field(entryAddress) ||
            !entries.Field(entryNumber) || !entries.Field(name) || !entries.Field(data)) {
            return std::nullopt;
        }
        // A wildcard entry fits any address. An empty display number, in the entry or in the
        // request, fits any number.
        const bool addressFits =
            entryFamily == kXFamilyWild || (entryFamily == family && entryAddress == address);
        const bool numberFits = entryNumber.empty() || number.empty() || entryNumber == number;
        if (addressFits && numberFits && name == kXCookieName) {
            return std::string(data);
        }
    }
    return std::nullopt;
}

} // namespace kurofel
