/*
 * Scrambles a password for storage by XOR with a key taken from the machine. The first non-blank
 * identity file's text is hashed with MD5 into 32 upper-case hex digits. Each of the 32 nibbles of
 * the 16-byte padded password is XORed with the value of the matching key digit. Decoding applies
 * the same XOR, so it gives back the original bytes only when the identity files read the same as
 * when encoding. Nothing is cached: each call reads the identity files again.
 */
#include "common/PasswordScramble.h"

#include "common/Exceptions.h"
#include "platform/cp932.h"

#include <array>
#include <cstddef>
#include <fstream>
#include <openssl/evp.h>

namespace kurofel {
namespace {

constexpr std::size_t kPasswordBytes = 16;
constexpr std::size_t kStoredDigits = 2 * kPasswordBytes;
// An identity file is a short line; anything past this is not read.
constexpr std::size_t kMaxIdBytes = 256;
// The key text when the machine has no readable identity: a serial number of 0 written
// as 8 digits, ":" and an empty label.
constexpr std::string_view kNoIdentity = "00000000:";

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Characters that are not hex digits give 0, which is how DecodePassword treats a stray character;
// the lower-case branch only matters for stored text, since keys are built upper-case.
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return 0;
}

// A file that cannot be opened gives empty text, and so does one holding only bytes up to the
// blank once the trailing strip has run; either way MachineIdText moves on to the next file.
std::string ReadIdFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return {};
    }
    std::string text(kMaxIdBytes, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') {
        text.pop_back();
    }
    return text;
}

std::string MachineKey(const std::vector<std::filesystem::path>& idFiles) {
    return MachineKeyFromText(MachineIdText(idFiles));
}

} // namespace

const std::vector<std::filesystem::path>& DefaultMachineIdFiles() {
    static const std::vector<std::filesystem::path> files{"/etc/machine-id",
                                                          "/var/lib/dbus/machine-id"};
    return files;
}

std::string MachineIdText(const std::vector<std::filesystem::path>& idFiles) {
    for (const auto& file : idFiles) {
        std::string text = ReadIdFile(file);
        if (!text.empty()) {
            return text;
        }
    }
    return std::string(kNoIdentity);
}

std::string MachineKeyFromText(std::string_view idText) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int digestLength = 0;
    // EVP_Digest returns 1 on success; MD5 fills 16 bytes, which give the 32 key digits that the
    // loops index up to position 31.
    if (EVP_Digest(idText.data(), idText.size(), digest.data(), &digestLength, EVP_md5(),
                   nullptr) != 1) {
        throw Exception("OpenSSLのMD5が使えません");
    }
    std::string key;
    key.reserve(2 * digestLength);
    for (unsigned int i = 0; i < digestLength; ++i) {
        key += kHexDigits[digest[i] >> 4];
        key += kHexDigits[digest[i] & 0x0F];
    }
    return key;
}

std::string EncodePassword(std::string_view password) {
    return EncodePassword(password, DefaultMachineIdFiles());
}

std::string EncodePassword(std::string_view password,
                           const std::vector<std::filesystem::path>& idFiles) {
    // A cut never leaves half a double-byte character behind; the blanks fill up to 16.
    std::string padded = cp932::CutBytes(password, kPasswordBytes);
    padded.resize(kPasswordBytes, ' ');

    const std::string key = MachineKey(idFiles);
    std::string stored(kStoredDigits, '0');
    for (std::size_t i = 0; i < kPasswordBytes; ++i) {
        const auto byte = static_cast<unsigned char>(padded[i]);
        // Example: the byte 0x41 with key digits "3F" gives 4^3 = 7 and 1^15 = 14, stored as "7E";
        // decoding 7^3 and 14^15 brings back 0x41.
        stored[2 * i] = kHexDigits[(byte >> 4) ^ HexValue(key[2 * i])];
        stored[2 * i + 1] = kHexDigits[(byte & 0x0F) ^ HexValue(key[2 * i + 1])];
    }
    return stored;
}

std::string DecodePassword(std::string_view stored) {
    return DecodePassword(stored, DefaultMachineIdFiles());
}

std::string DecodePassword(std::string_view stored,
                           const std::vector<std::filesystem::path>& idFiles) {
    // A wrong length returns empty before the key is computed, so no identity file is read.
    if (stored.size() != kStoredDigits) {
        return {};
    }
    const std::string key = MachineKey(idFiles);
    std::string password(kPasswordBytes, '\0');
    for (std::size_t i = 0; i < kPasswordBytes; ++i) {
        const int high = HexValue(stored[2 * i]) ^ HexValue(key[2 * i]);
        const int low = HexValue(stored[2 * i + 1]) ^ HexValue(key[2 * i + 1]);
        password[i] = static_cast<char>((high << 4) | low);
    }
    return password;
}

} // namespace kurofel
