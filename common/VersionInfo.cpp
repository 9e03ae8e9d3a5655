/*
 * Reads a program's self-description into a TVersionInfoRec. An ELF file is searched for a note of
 * a fixed owner and type whose payload is a JSON object of strings, matched key by key against the
 * record's fields; any other file goes to the script header reader. GetVersionInfo empties the
 * record first, while the ReadVersionResource overloads only overwrite fields whose keys appear,
 * the path overload handing the opened file's bytes to the other.
 */
#include "common/VersionInfo.h"

#include "common/ElfNote.h"
#include "common/JsonText.h"
#include "common/ScriptHeader.h"
#include "platform/cp932.h"

#include <array>
#include <cstdint>
#include <utility>

namespace kurofel {
namespace {

constexpr std::string_view kNoteOwner = "FDO";
constexpr std::uint32_t kNoteType = 0xcafe1a7e;
constexpr std::size_t kMaxNoteSize = 64 * 1024;
constexpr std::size_t kMaxValueBytes = 256;

// Each key name is paired with a member pointer, so one loop fills every field; each key is looked
// up on its own, so the order does not matter.
const std::array<std::pair<std::string_view, std::string TVersionInfoRec::*>, 11> kKeys{{
    {"CompanyName", &TVersionInfoRec::CompanyName},
    {"FileDescription", &TVersionInfoRec::FileDescription},
    {"FileVersion", &TVersionInfoRec::FileVersion},
    {"InternalName", &TVersionInfoRec::InternalName},
    {"LegalCopyright", &TVersionInfoRec::LegalCopyright},
    {"LeagalTradeMarks", &TVersionInfoRec::LeagalTradeMarks},
    {"OriginalFileName", &TVersionInfoRec::OriginalFileName},
    {"ProductName", &TVersionInfoRec::ProductName},
    {"ProductVersion", &TVersionInfoRec::ProductVersion},
    {"Comment", &TVersionInfoRec::Comment},
    {"SCRNSAVE", &TVersionInfoRec::SCRNSAVE},
}};

} // namespace

bool GetVersionInfo(const std::filesystem::path& file, TVersionInfoRec& rec) {
    // Emptied first, so fields this file does not provide keep nothing from an earlier call.
    rec = TVersionInfoRec{};
    if (IsElfFile(file)) {
        ReadVersionResource(file, rec);
    } else {
        ReadScriptVersionInfo(file, rec);
    }
    return true;
}

void ReadVersionResource(const std::filesystem::path& file, TVersionInfoRec& rec) {
    if (const auto image = FileBytes::Open(file)) {
        ReadVersionResource(*image, rec);
    }
}

void ReadVersionResource(const ByteSource& image, TVersionInfoRec& rec) {
    const auto payload = FindElfNote(image, kNoteOwner, kNoteType, kMaxNoteSize);
    if (!payload) {
        return;
    }
    const auto members = ParseJsonStringObject(*payload);
    if (!members) {
        return;
    }
    for (const auto& [key, field] : kKeys) {
        const auto found = members->find(std::string(key));
        if (found != members->end()) {
            // A value ends at its first NUL, as a resource string does.
            const std::string_view value(found->second.c_str());
            // Converted to CP932 before cutting, so the 256-byte limit counts CP932 bytes, not
            // UTF-8 ones.
            rec.*field = cp932::CutBytes(cp932::FromUtf8(value), kMaxValueBytes);
        }
    }
}

} // namespace kurofel
