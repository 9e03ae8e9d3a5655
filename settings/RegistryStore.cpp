/*
 * Keeps typed values (text, integers, bytes, dates) in a profile file as prefixed text, one
 * section per subkey and one key per name. Reads build a fresh ProfileFile for each call, so each
 * one sees the file as it is on disk at that moment. Writes are queued as Change records in
 * RegistryChanges. RegistryStore::Apply then replays them in order into one ProfileFile and saves
 * it with UpdateFile. Each single-value write on RegistryStore is a batch of one change, so it is
 * a save of its own.
 */
#include "settings/RegistryStore.h"

#include "common/Exceptions.h"
#include "common/PrivateFolderError.h"
#include "common/TrimBlanks.h"
#include "settings/ConfigFolder.h"
#include "settings/IntegerText.h"
#include "settings/ProfileFile.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace kurofel {
namespace {

// Stored forms: "sz:" and the text with "\" escapes for backslash, CR, LF and NUL;
// "dword:" and a signed decimal; "hex:" and two hexadecimal digits per byte.
constexpr std::string_view kStringPrefix = "sz:";
constexpr std::string_view kIntegerPrefix = "dword:";
constexpr std::string_view kBinaryPrefix = "hex:";

// Backslash is doubled before anything else is escaped, so an escape sequence always starts at a
// backslash that stood alone in the text. For example, a text of "1", a line feed and "2" is
// stored as "sz:1\n2", where "\n" is a backslash and the letter n. The stored form never holds CR,
// LF or NUL, which ProfileFile would refuse in a value.
std::string EscapeText(std::string_view text) {
    std::string out = std::string(kStringPrefix);
    for (const char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\0':
            out += "\\0";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Gets the text after "sz:". A backslash at the very end, or one followed by any character other
// than \, r, n or 0, makes the whole value unreadable. Decode then returns nothing, and the value
// reads as if it had no type.
std::optional<std::string> UnescapeText(std::string_view stored) {
    std::string out;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        if (stored[i] != '\\') {
            out += stored[i];
            continue;
        }
        if (++i == stored.size()) {
            return std::nullopt;
        }
        switch (stored[i]) {
        case '\\':
            out += '\\';
            break;
        case 'r':
            out += '\r';
            break;
        case 'n':
            out += '\n';
            break;
        case '0':
            out += '\0';
            break;
        default:
            return std::nullopt;
        }
    }
    return out;
}

// Writes the high four bits first, in lower-case digits: byte 165 becomes "a5". No bytes gives
// "hex:" alone.
std::string HexBytes(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out = std::string(kBinaryPrefix);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

// An odd count of digits, or any character that HexDigitValue answers with a negative number,
// rejects the whole value. An empty input gives an empty byte string, not a failure.
std::optional<std::string> UnhexBytes(std::string_view hex) {
    if (hex.size() % 2 != 0) {
        return std::nullopt;
    }
    std::string out;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = HexDigitValue(hex[i]);
        const int low = HexDigitValue(hex[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        out += static_cast<char>(high * 16 + low);
    }
    return out;
}

// text holds the characters of a String value or the bytes of a Binary value; integer is set only
// for Integer.
struct Decoded {
    RegDataType type;
    std::string text;
    int integer = 0;
};

// The type comes from the prefix alone, compared case-sensitively. The text after "sz:" is kept
// with its blanks, while a dword or hex tail is trimmed first. No known prefix, or a tail that
// does not decode, gives nothing.
std::optional<Decoded> Decode(std::string_view stored) {
    // Blanks in front of the type come from hand editing ("name = sz:...").
    while (!stored.empty() && static_cast<unsigned char>(stored.front()) < 33) {
        stored.remove_prefix(1);
    }
    if (stored.starts_with(kStringPrefix)) {
        if (auto text = UnescapeText(stored.substr(kStringPrefix.size()))) {
            return Decoded{RegDataType::String, std::move(*text)};
        }
    } else if (stored.starts_with(kIntegerPrefix)) {
        if (auto number = TryStrToInt(TrimBlanks(stored.substr(kIntegerPrefix.size())))) {
            return Decoded{RegDataType::Integer, {}, *number};
        }
    } else if (stored.starts_with(kBinaryPrefix)) {
        if (auto bytes = UnhexBytes(TrimBlanks(stored.substr(kBinaryPrefix.size())))) {
            return Decoded{RegDataType::Binary, std::move(*bytes)};
        }
    }
    return std::nullopt;
}

// Lays out the double's 64 bits lowest byte first, whatever the byte order of the machine.
// ReadDateTime puts them together again in the same order.
std::string DateBytes(TDateTime value) {
    static_assert(sizeof(double) == 8);
    auto bits = std::bit_cast<std::uint64_t>(value.Value);
    std::string bytes(8, '\0');
    for (char& b : bytes) {
        b = static_cast<char>(bits & 0xFF);
        bits >>= 8;
    }
    return bytes;
}

} // namespace

// Empty when KurofelConfigDir gives no folder. Reads on such a store see an empty file, and Apply
// refuses to write.
std::filesystem::path DefaultRegistryFile() {
    const std::filesystem::path folder = KurofelConfigDir();
    return folder.empty() ? folder : folder / "registry.ini";
}

// Only queues the escaped form; nothing reaches the file until RegistryStore::Apply.
void RegistryChanges::WriteString(std::string_view subkey, std::string_view name,
                                  std::string_view value) {
    changes_.push_back({false, std::string(subkey), std::string(name), EscapeText(value)});
}

void RegistryChanges::WriteInteger(std::string_view subkey, std::string_view name, int value) {
    changes_.push_back({false, std::string(subkey), std::string(name),
                        std::string(kIntegerPrefix) + std::to_string(value)});
}

void RegistryChanges::WriteBinaryData(std::string_view subkey, std::string_view name,
                                      std::string_view bytes) {
    changes_.push_back({false, std::string(subkey), std::string(name), HexBytes(bytes)});
}

void RegistryChanges::WriteDateTime(std::string_view subkey, std::string_view name,
                                    TDateTime value) {
    WriteBinaryData(subkey, name, DateBytes(value));
}

void RegistryChanges::DeleteKey(std::string_view subkey) {
    changes_.push_back({true, std::string(subkey), {}, {}});
}

RegistryStore::RegistryStore(std::filesystem::path file) : file_(std::move(file)) {}

// A file that is missing or cannot be read reads as empty here, so the answer is false.
bool RegistryStore::KeyExists(std::string_view subkey) const {
    return ProfileFile(file_).SectionExists(subkey);
}

bool RegistryStore::ValueExists(std::string_view subkey, std::string_view name) const {
    return ProfileFile(file_).ValueExists(subkey, name);
}

std::vector<std::string> RegistryStore::GetKeyNames() const {
    return ProfileFile(file_).ReadSections();
}

std::vector<std::string> RegistryStore::GetValueNames(std::string_view subkey) const {
    return ProfileFile(file_).ReadSection(subkey);
}

namespace {

// Reads the whole file once per call; the raw value is taken so that the blanks after "sz:"
// survive.
std::optional<Decoded> ReadValue(const std::filesystem::path& file, std::string_view subkey,
                                 std::string_view name) {
    const ProfileFile ini(file);
    if (!ini.ValueExists(subkey, name)) {
        return std::nullopt;
    }
    return Decode(ini.ReadRawString(subkey, name, ""));
}

} // namespace

std::optional<RegDataType> RegistryStore::GetDataType(std::string_view subkey,
                                                      std::string_view name) const {
    const auto value = ReadValue(file_, subkey, name);
    return value ? std::optional(value->type) : std::nullopt;
}

std::optional<std::string> RegistryStore::ReadString(std::string_view subkey,
                                                     std::string_view name) const {
    auto value = ReadValue(file_, subkey, name);
    // A value of another type, such as a "dword:" read as a string, gives nothing, the same as a
    // missing one.
    if (!value || value->type != RegDataType::String) {
        return std::nullopt;
    }
    return std::move(value->text);
}

std::optional<int> RegistryStore::ReadInteger(std::string_view subkey,
                                              std::string_view name) const {
    const auto value = ReadValue(file_, subkey, name);
    if (!value || value->type != RegDataType::Integer) {
        return std::nullopt;
    }
    return value->integer;
}

std::optional<std::string> RegistryStore::ReadBinaryData(std::string_view subkey,
                                                         std::string_view name) const {
    auto value = ReadValue(file_, subkey, name);
    if (!value || value->type != RegDataType::Binary) {
        return std::nullopt;
    }
    return std::move(value->text);
}

std::optional<TDateTime> RegistryStore::ReadDateTime(std::string_view subkey,
                                                     std::string_view name) const {
    const auto bytes = ReadBinaryData(subkey, name);
    // Only a binary value of exactly 8 bytes counts as a date; any other size gives nothing.
    if (!bytes || bytes->size() != 8) {
        return std::nullopt;
    }
    std::uint64_t bits = 0;
    // Walks from byte 7 down to byte 0, so byte 7 ends up in the top eight bits, undoing
    // DateBytes.
    for (std::size_t i = 8; i-- > 0;) {
        bits = (bits << 8) | static_cast<unsigned char>((*bytes)[i]);
    }
    return TDateTime{std::bit_cast<double>(bits)};
}

void RegistryStore::WriteString(std::string_view subkey, std::string_view name,
                                std::string_view value) {
    RegistryChanges changes;
    changes.WriteString(subkey, name, value);
    Apply(changes);
}

void RegistryStore::WriteInteger(std::string_view subkey, std::string_view name, int value) {
    RegistryChanges changes;
    changes.WriteInteger(subkey, name, value);
    Apply(changes);
}

void RegistryStore::WriteBinaryData(std::string_view subkey, std::string_view name,
                                    std::string_view bytes) {
    RegistryChanges changes;
    changes.WriteBinaryData(subkey, name, bytes);
    Apply(changes);
}

void RegistryStore::WriteDateTime(std::string_view subkey, std::string_view name, TDateTime value) {
    RegistryChanges changes;
    changes.WriteDateTime(subkey, name, value);
    Apply(changes);
}

void RegistryStore::DeleteKey(std::string_view subkey) {
    RegistryChanges changes;
    changes.DeleteKey(subkey);
    Apply(changes);
}

// The empty-path check comes before the file is opened, so nothing is read or written then.
// Changes are replayed in the order they were queued: a DeleteKey followed by a write leaves a new
// section that holds only that write.
void RegistryStore::Apply(const RegistryChanges& changes) {
    if (file_.empty()) {
        throw EInOutError(
            "ユーザーごとの設定を保存するフォルダがわかりません (HOMEが設定されていません)");
    }
    ProfileFile ini(file_);
    for (const RegistryChanges::Change& change : changes.changes_) {
        if (change.erase) {
            ini.EraseSection(change.subkey);
        } else {
            // Stored forms never hold CR, LF or NUL, so only a bad subkey or name can be refused
            // here. The Exception then leaves the file unwritten.
            ini.WriteString(change.subkey, change.name, change.stored);
        }
    }
    RequirePrivateFolder(file_.parent_path());
    // Re-reads the file under its lock and merges these changes into it, so values written by
    // others in the meantime are kept.
    ini.UpdateFile();
}

} // namespace kurofel
