/*
 * Searches an ELF image for one note, checking every offset and size it reads. FindElfNote reads
 * the identity bytes to choose the 32- or 64-bit Layout and the byte order, then reads the file
 * header through Fields. It collects note areas from the section header table and the program
 * header table through ReadTable and NoteAreasIn. FindInArea scans each area note by note, with
 * one read budget shared by all areas, and the first matching descriptor is returned.
 */
#include "common/ElfNote.h"

#include <vector>

namespace kurofel {
namespace {

constexpr std::string_view kElfMagic = "\x7f"
                                       "ELF";
// When the header's section count is 0, SectionNoteAreas reads the real count from the size field
// of section entry 0.
constexpr std::uint64_t kExtendedCount = 0; // e_shnum 0: the count is in section 0

// Limits far above anything a linker writes; they only stop a crafted file from
// making the search read or loop without end.
constexpr std::uint64_t kMaxHeaderTableBytes = 4u << 20;
constexpr std::uint64_t kMaxNoteAreaBytes = 1u << 20;
constexpr std::uint64_t kMaxNoteBytesRead = 4u << 20;
constexpr std::uint64_t kMaxNoteAreas = 256;

class Fields {
public:
    Fields(std::string_view bytes, bool bigEndian) : bytes_(bytes), bigEndian_(bigEndian) {}

    // Callers read only inside records whose size they have checked.
    std::uint64_t Unsigned(std::size_t at, std::size_t width) const {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            const auto byte =
                static_cast<unsigned char>(bytes_[at + (bigEndian_ ? i : width - 1 - i)]);
            value = (value << 8) | byte;
        }
        return value;
    }

private:
    std::string_view bytes_;
    bool bigEndian_;
};

// Where a header table entry keeps what the search needs, and the type that marks a note.
struct EntryLayout {
    std::size_t type, offset, size, align;
    // minSize is the smallest entry size that covers every field read; for example, a 32-bit
    // section entry's alignment field ends at 36 and minSize is 40. ReadTable refuses tables with
    // smaller entries, so NoteAreasIn reads each entry without further checks.
    std::size_t minSize;
    std::uint32_t noteType;
};

// Offsets of the fields this search needs, for the two ELF classes.
struct Layout {
    std::size_t headerSize;
    std::size_t word; // size of an address or offset field
    std::size_t phoff, shoff, phentsize, phnum, shentsize, shnum;
    EntryLayout section, segment;
};

constexpr std::uint32_t kSectionNote = 7; // SHT_NOTE
constexpr std::uint32_t kSegmentNote = 4; // PT_NOTE

constexpr Layout kElf32{.headerSize = 52,
                        .word = 4,
                        .phoff = 0x1C,
                        .shoff = 0x20,
                        .phentsize = 0x2A,
                        .phnum = 0x2C,
                        .shentsize = 0x2E,
                        .shnum = 0x30,
                        .section = {4, 16, 20, 32, 40, kSectionNote},
                        .segment = {0, 4, 16, 28, 32, kSegmentNote}};
constexpr Layout kElf64{.headerSize = 64,
                        .word = 8,
                        .phoff = 0x20,
                        .shoff = 0x28,
                        .phentsize = 0x36,
                        .phnum = 0x38,
                        .shentsize = 0x3A,
                        .shnum = 0x3C,
                        .section = {4, 24, 32, 48, 64, kSectionNote},
                        .segment = {0, 8, 32, 48, 56, kSegmentNote}};

struct NoteArea {
    std::uint64_t offset;
    std::uint64_t size;
    std::uint64_t align;
};

// Rounds up to a multiple of align, so AlignUp(13, 4) = 16. Here align is always 4 or 8, and the
// inputs stay within the 1 MiB area, so the sum cannot overflow.
std::uint64_t AlignUp(std::uint64_t value, std::uint64_t align) {
    return (value + align - 1) / align * align;
}

// `budget` is what the whole search may still read, so that many areas overlapping
// one large region of a crafted file cannot add up to gigabytes.
std::optional<std::string> FindInArea(const ByteSource& image, bool bigEndian, NoteArea area,
                                      std::string_view owner, std::uint32_t type,
                                      std::size_t maxSize, std::uint64_t& budget) {
    const std::uint64_t fileSize = image.Size();
    if (area.size == 0 || area.size > kMaxNoteAreaBytes || area.size > budget ||
        area.offset > fileSize || area.size > fileSize - area.offset) {
        return std::nullopt;
    }
    // The budget is charged before the read, so an area that fails to read still counts against
    // it.
    budget -= area.size;
    std::string bytes;
    if (!image.Read(area.offset, static_cast<std::size_t>(area.size), bytes)) {
        return std::nullopt;
    }
    // Notes are padded to 4 bytes, or to 8 in an area that is itself aligned to 8.
    const std::uint64_t align = area.align == 8 ? 8 : 4;
    const Fields fields(bytes, bigEndian);
    const std::uint64_t size = bytes.size();
    std::uint64_t pos = 0;
    // Each note is a 12-byte header (name size, descriptor size, type), then the name padded to
    // align, then the descriptor padded to align. A note that runs past the area ends the scan of
    // this area, and FindElfNote goes on with the next area.
    while (pos < size && size - pos >= 12) {
        const std::uint64_t nameSize = fields.Unsigned(pos, 4);
        const std::uint64_t descSize = fields.Unsigned(pos + 4, 4);
        const std::uint64_t noteType = fields.Unsigned(pos + 8, 4);
        const std::uint64_t nameAt = pos + 12;
        if (nameSize > size - nameAt) {
            return std::nullopt;
        }
        const std::uint64_t descAt = AlignUp(nameAt + nameSize, align);
        if (descAt > size || descSize > size - descAt) {
            return std::nullopt;
        }
        const std::string_view name(bytes.data() + nameAt, nameSize);
        // The name must be exactly the owner plus one terminating NUL, so the owner "GNU" needs a
        // name size of 4. A note that matches the owner and type but whose descriptor exceeds
        // maxSize is passed over, and the scan continues.
        if (noteType == type && nameSize == owner.size() + 1 &&
            name.substr(0, owner.size()) == owner && name.back() == '\0' && descSize <= maxSize) {
            return bytes.substr(descAt, descSize);
        }
        pos = AlignUp(descAt + descSize, align);
    }
    return std::nullopt;
}

// The header table at `offset` with `count` entries of `entrySize` bytes, or empty when
// it does not lie whole inside the file or its entries are too small for `minEntry`.
std::string ReadTable(const ByteSource& image, std::uint64_t offset, std::uint64_t count,
                      std::uint64_t entrySize, std::size_t minEntry) {
    std::string table;
    // An offset of 0 means the table is absent. Comparing count with the byte limit divided by
    // entrySize keeps count * entrySize within 4 MiB and stops it from overflowing. entrySize is
    // at least minEntry, so the divisor is never zero.
    if (offset == 0 || count == 0 || entrySize < minEntry ||
        count > kMaxHeaderTableBytes / entrySize) {
        return table;
    }
    const std::uint64_t bytes = count * entrySize;
    if (offset > image.Size() || bytes > image.Size() - offset ||
        !image.Read(offset, static_cast<std::size_t>(bytes), table)) {
        // A read that fails or falls outside the file yields the empty table, which NoteAreasIn
        // turns into no areas.
        table.clear();
    }
    return table;
}

// The note areas a header table lists.
std::vector<NoteArea> NoteAreasIn(std::string_view table, std::uint64_t entrySize, bool bigEndian,
                                  std::size_t word, const EntryLayout& entry) {
    std::vector<NoteArea> areas;
    const Fields fields(table, bigEndian);
    // Steps one whole entry at a time and keeps at most 256 areas; the rest of the table is
    // ignored.
    for (std::uint64_t at = 0; at < table.size() && areas.size() < kMaxNoteAreas; at += entrySize) {
        const auto i = static_cast<std::size_t>(at);
        if (fields.Unsigned(i + entry.type, 4) == entry.noteType) {
            areas.push_back({fields.Unsigned(i + entry.offset, word),
                             fields.Unsigned(i + entry.size, word),
                             fields.Unsigned(i + entry.align, word)});
        }
    }
    return areas;
}

std::vector<NoteArea> SectionNoteAreas(const ByteSource& image, const Fields& header,
                                       bool bigEndian, const Layout& layout) {
    const std::uint64_t offset = header.Unsigned(layout.shoff, layout.word);
    const std::uint64_t entrySize = header.Unsigned(layout.shentsize, 2);
    std::uint64_t count = header.Unsigned(layout.shnum, 2);
    if (count == kExtendedCount) {
        const std::string first = ReadTable(image, offset, 1, entrySize, layout.section.minSize);
        if (first.empty()) {
            return {};
        }
        count = Fields(first, bigEndian).Unsigned(layout.section.size, layout.word);
    }
    const std::string table = ReadTable(image, offset, count, entrySize, layout.section.minSize);
    return NoteAreasIn(table, entrySize, bigEndian, layout.word, layout.section);
}

std::vector<NoteArea> SegmentNoteAreas(const ByteSource& image, const Fields& header,
                                       bool bigEndian, const Layout& layout) {
    const std::uint64_t entrySize = header.Unsigned(layout.phentsize, 2);
    const std::string table =
        ReadTable(image, header.Unsigned(layout.phoff, layout.word),
                  header.Unsigned(layout.phnum, 2), entrySize, layout.segment.minSize);
    return NoteAreasIn(table, entrySize, bigEndian, layout.word, layout.segment);
}

} // namespace

bool IsElfFile(const std::filesystem::path& file) {
    const auto head = ReadFileHead(file, kElfMagic.size());
    return head && *head == kElfMagic;
}

std::optional<std::string> FindElfNote(const ByteSource& image, std::string_view owner,
                                       std::uint32_t type, std::size_t maxSize) {
    std::string ident;
    // The first 16 bytes are the ELF identity. Byte 4 is the class (1 for 32-bit, 2 for 64-bit),
    // and byte 5 is the byte order (1 for little-endian, 2 for big-endian).
    if (!image.Read(0, 16, ident) || !ident.starts_with(kElfMagic)) {
        return std::nullopt;
    }
    const char elfClass = ident[4];
    const char byteOrder = ident[5];
    if ((elfClass != 1 && elfClass != 2) || (byteOrder != 1 && byteOrder != 2)) {
        return std::nullopt;
    }
    const Layout& layout = elfClass == 1 ? kElf32 : kElf64;
    const bool bigEndian = byteOrder == 2;
    std::string headerBytes;
    if (!image.Read(0, layout.headerSize, headerBytes)) {
        return std::nullopt;
    }
    const Fields header(headerBytes, bigEndian);
    std::uint64_t budget = kMaxNoteBytesRead;
    // Both lists are built before any note is scanned, so both header tables are read even when a
    // section note matches. Sections are still searched first.
    for (const auto& areas : {SectionNoteAreas(image, header, bigEndian, layout),
                              SegmentNoteAreas(image, header, bigEndian, layout)}) {
        for (const NoteArea& area : areas) {
            if (auto desc = FindInArea(image, bigEndian, area, owner, type, maxSize, budget)) {
                return desc;
            }
        }
    }
    return std::nullopt;
}

} // namespace kurofel
