#include "settings/ProfileFile.h"

#include "common/AsciiCase.h"
#include "common/Exceptions.h"
#include "common/NumberText.h"
#include "common/TrimBlanks.h"
#include "platform/cp932.h"
#include "settings/LockedFileUpdate.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <unordered_map>
#include <utility>

namespace kurofel {
namespace {

// One line of the file. Key lines keep their original text until they are changed, so that a
// hand-edited line ("Key = value") is written back as it was.
struct Line {
    std::string raw;      // as read, less any NUL
    std::string original; // as it stood, NULs included; set only when the line held one
    bool isKey = false;
    bool nameMended = false; // the key's name held a NUL
    std::string key;         // trimmed, as spelt in the file
    std::string value;       // everything after the first "="
};

// Names are looked up by their ASCII-lower-case form: a section of many keys is then read and
// written in time proportional to its size.
std::string Folded(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) {
        c = AsciiLower(c);
    }
    return folded;
}

// Which of the sections (or of a section's keys) of one name counts: the first, unless its
// name only came about by dropping a NUL and a real one of that name stands further on.
class NameIndex {
public:
    void Add(std::string_view name, std::size_t at, bool mended) {
        const auto [entry, added] = entries_.try_emplace(Folded(name), Entry{at, mended});
        if (!added && entry->second.mended && !mended) {
            entry->second = Entry{at, mended};
        }
    }
    std::optional<std::size_t> Find(std::string_view name) const {
        const auto found = entries_.find(Folded(name));
        return found == entries_.end() ? std::nullopt : std::optional(found->second.at);
    }
    bool Counts(std::string_view name, std::size_t at) const { return Find(name) == at; }
    void Clear() { entries_.clear(); }

private:
    struct Entry {
        std::size_t at;
        bool mended;
    };
    std::unordered_map<std::string, Entry> entries_;
};

struct Section {
    std::string header;   // the "[...]" line as read, less any NUL
    std::string original; // the header as it stood, when its name held a NUL
    std::string name;
    bool nameMended = false;
    // The lines up to the last key line, then those after it (comments and blank lines that
    // lead into the next section): a new key goes between the two.
    std::vector<Line> lines;
    std::vector<Line> tail;
    NameIndex keys; // into `lines`

    void Append(Line line) {
        if (!line.isKey) {
            tail.push_back(std::move(line));
            return;
        }
        std::move(tail.begin(), tail.end(), std::back_inserter(lines));
        tail.clear();
        keys.Add(line.key, lines.size(), line.nameMended);
        lines.push_back(std::move(line));
    }
    const Line* Find(std::string_view key) const {
        const std::optional<std::size_t> at = keys.Find(key);
        return at ? &lines[*at] : nullptr;
    }
    Line* Find(std::string_view key) { return const_cast<Line*>(std::as_const(*this).Find(key)); }
};

struct Document {
    std::vector<Line> preamble; // lines before the first section
    std::vector<Section> sections;
    NameIndex index; // into `sections`
    std::vector<ProfileFile::MendedValue> mended;

    Section& Add(Section section) {
        index.Add(section.name, sections.size(), section.nameMended);
        sections.push_back(std::move(section));
        return sections.back();
    }
    Section& Add(std::string header, std::string name) {
        return Add(Section{std::move(header), {}, std::move(name), false, {}, {}, {}});
    }
    const Section* Find(std::string_view name) const {
        const std::optional<std::size_t> at = index.Find(name);
        return at ? &sections[*at] : nullptr;
    }
    Section* Find(std::string_view name) {
        return const_cast<Section*>(std::as_const(*this).Find(name));
    }
    void Erase(std::string_view name) {
        if (Find(name) == nullptr) {
            return;
        }
        std::erase_if(sections, [&](const Section& s) { return EqualsNoCase(s.name, name); });
        index.Clear();
        for (std::size_t i = 0; i < sections.size(); ++i) {
            index.Add(sections[i].name, i, sections[i].nameMended);
        }
    }
};

Line ParseLine(std::string_view text) {
    Line line;
    line.raw = std::string(text);
    const std::string_view trimmed = TrimBlanks(text);
    if (trimmed.empty() || trimmed.front() == ';') {
        return line;
    }
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
        return line;
    }
    const std::string_view key = TrimBlanks(text.substr(0, equals));
    if (key.empty()) {
        return line;
    }
    line.isKey = true;
    line.key = std::string(key);
    line.value = std::string(text.substr(equals + 1));
    return line;
}

// "[name]" with optional blanks around the name; the text after "]" is ignored.
std::optional<std::string> SectionName(std::string_view text) {
    const std::string_view trimmed = TrimBlanks(text);
    if (trimmed.empty() || trimmed.front() != '[') {
        return std::nullopt;
    }
    const std::size_t close = trimmed.find(']');
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(TrimBlanks(trimmed.substr(1, close - 1)));
}

// A file saved by a UTF-8 editor may start with it; left in place it would hide the first
// section's name.
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// Takes off the front of the file every byte order mark, also one repeated or split by NULs:
// the reading drops NULs, so what is left of the first line is then no mark either, and the
// first line written back can never be taken for one.
void SkipByteOrderMarks(std::string_view& bytes) {
    std::size_t end = 0;
    std::size_t matched = 0;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        if (bytes[at] == '\0') {
            continue;
        }
        if (bytes[at] != kUtf8ByteOrderMark[matched]) {
            break;
        }
        if (++matched == kUtf8ByteOrderMark.size()) {
            matched = 0;
            end = at + 1;
        }
    }
    bytes.remove_prefix(end);
}

// The sections and keys whose NULs the next save drops: all but the mended names that do not
// count, which are written back as they stood.
void NameMendings(Document& doc) {
    for (std::size_t s = 0; s < doc.sections.size(); ++s) {
        const Section& section = doc.sections[s];
        if (section.nameMended && doc.index.Counts(section.name, s)) {
            doc.mended.push_back({section.name, {}});
        }
        for (std::size_t l = 0; l < section.lines.size(); ++l) {
            const Line& line = section.lines[l];
            if (line.isKey && !line.original.empty() &&
                (!line.nameMended || section.keys.Counts(line.key, l))) {
                doc.mended.push_back({section.name, line.key});
            }
        }
    }
}

Document Parse(std::string_view bytes) {
    Document doc;
    Section* section = nullptr;
    SkipByteOrderMarks(bytes);
    while (!bytes.empty()) {
        const std::size_t end = bytes.find_first_of("\r\n");
        const std::string_view original = bytes.substr(0, end);
        std::string_view text = original;
        // Of the bytes a value cannot be written with, a line of the file can hold only NUL:
        // it is dropped from the whole line (a key's name or a comment may hold one too), so
        // that what was read is written back clean.
        std::string withoutNul;
        const bool hadNul = text.find('\0') != std::string_view::npos;
        if (hadNul) {
            withoutNul.assign(text);
            std::erase(withoutNul, '\0');
            text = withoutNul;
        }
        if (end == std::string_view::npos) {
            bytes = {};
        } else {
            const bool crLf =
                bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n';
            bytes.remove_prefix(end + (crLf ? 2 : 1));
        }
        if (std::optional<std::string> name = SectionName(text)) {
            // NULs among the blanks around a name leave it as it is.
            const bool mended = hadNul && SectionName(original) != name;
            section = &doc.Add(Section{std::string(text),
                                       mended ? std::string(original) : "",
                                       std::move(*name),
                                       mended,
                                       {},
                                       {},
                                       {}});
            continue;
        }
        Line line = ParseLine(text);
        if (hadNul) {
            line.original = std::string(original);
            line.nameMended = line.isKey && ParseLine(original).key != line.key;
        }
        if (section == nullptr) {
            doc.preamble.push_back(std::move(line));
        } else {
            section->Append(std::move(line));
        }
    }
    NameMendings(doc);
    return doc;
}

std::string Serialize(const Document& doc) {
    std::string out;
    const auto put = [&out](const std::string& text) {
        out += text;
        out += "\r\n";
    };
    for (const Line& line : doc.preamble) {
        put(line.raw);
    }
    for (std::size_t s = 0; s < doc.sections.size(); ++s) {
        const Section& section = doc.sections[s];
        // A mended name that does not count (a real one of that name does) is written as it
        // stood, so that the next reading does not take it for the real one either.
        put(section.nameMended && !doc.index.Counts(section.name, s) ? section.original
                                                                     : section.header);
        for (std::size_t l = 0; l < section.lines.size(); ++l) {
            const Line& line = section.lines[l];
            put(line.nameMended && !section.keys.Counts(line.key, l) ? line.original : line.raw);
        }
        for (const Line& line : section.tail) {
            put(line.raw);
        }
    }
    return out;
}

bool HoldsLineBreakOrNul(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

void CheckNames(std::string_view section, std::string_view key) {
    const std::string_view sectionName = TrimBlanks(section);
    const std::string_view keyName = TrimBlanks(key);
    if (sectionName.empty() || HoldsLineBreakOrNul(section) ||
        sectionName.find(']') != std::string_view::npos) {
        throw Exception("設定ファイルのセクション名が正しくありません: " + std::string(section));
    }
    if (keyName.empty() || HoldsLineBreakOrNul(key) ||
        keyName.find('=') != std::string_view::npos || keyName.front() == '[' ||
        keyName.front() == ';') {
        throw Exception("設定ファイルのキー名が正しくありません: " + std::string(key));
    }
}

struct Change {
    bool erase = false;
    std::string section;
    std::string key;
    std::string value;
};

void Apply(Document& doc, const Change& change) {
    if (change.erase) {
        doc.Erase(change.section);
        return;
    }
    Section* section = doc.Find(change.section);
    if (section == nullptr) {
        section = &doc.Add("[" + change.section + "]", change.section);
    }
    if (Line* line = section->Find(change.key)) {
        line->value = change.value;
        line->raw = line->key + "=" + change.value;
        return;
    }
    Line line;
    line.raw = change.key + "=" + change.value;
    line.isKey = true;
    line.key = change.key;
    line.value = change.value;
    section->keys.Add(line.key, section->lines.size(), false);
    section->lines.push_back(std::move(line));
}

} // namespace

std::filesystem::path SettingsFilePath(const std::filesystem::path& programDir) {
    return programDir / "Kurofel.ini";
}

std::string UnwritableInValue(std::string_view value) {
    if (value.find_first_of("\r\n") != std::string_view::npos) {
        return "改行";
    }
    if (value.find('\0') != std::string_view::npos) {
        return "NUL文字";
    }
    return {};
}

struct ProfileFile::Impl {
    std::filesystem::path file;
    std::string readError;
    Document doc;
    std::vector<Change> changes;

    const Line* Find(std::string_view section, std::string_view key) const {
        const Section* s = doc.Find(TrimBlanks(section));
        return s == nullptr ? nullptr : s->Find(TrimBlanks(key));
    }
    void Record(Change change) {
        Apply(doc, change);
        changes.push_back(std::move(change));
    }
};

ProfileFile::ProfileFile(std::filesystem::path file) : impl_(std::make_unique<Impl>()) {
    impl_->file = std::move(file);
    if (std::optional<std::string> bytes =
            ReadSmallFile(impl_->file, kMaxSettingsFileBytes, &impl_->readError)) {
        impl_->doc = Parse(*bytes);
    }
}

ProfileFile::~ProfileFile() = default;
ProfileFile::ProfileFile(ProfileFile&&) noexcept = default;
ProfileFile& ProfileFile::operator=(ProfileFile&&) noexcept = default;

const std::filesystem::path& ProfileFile::FileName() const {
    return impl_->file;
}

const std::string& ProfileFile::ReadError() const {
    return impl_->readError;
}

const std::vector<ProfileFile::MendedValue>& ProfileFile::MendedValues() const {
    return impl_->doc.mended;
}

std::string ProfileFile::ReadString(std::string_view section, std::string_view key,
                                    std::string_view def) const {
    const Line* line = impl_->Find(section, key);
    return std::string(line == nullptr ? def : TrimBlanks(line->value));
}

std::optional<std::string> ProfileFile::ReadValue(std::string_view section,
                                                  std::string_view key) const {
    const Line* line = impl_->Find(section, key);
    if (line == nullptr) {
        return std::nullopt;
    }
    return std::string(TrimBlanks(line->value));
}

std::string ProfileFile::ReadRawString(std::string_view section, std::string_view key,
                                       std::string_view def) const {
    const Line* line = impl_->Find(section, key);
    return line == nullptr ? std::string(def) : line->value;
}

int ProfileFile::ReadInteger(std::string_view section, std::string_view key, int def) const {
    const Line* line = impl_->Find(section, key);
    return line == nullptr ? def : StrToIntDef(TrimBlanks(line->value), def);
}

bool ProfileFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
    const Line* line = impl_->Find(section, key);
    return line == nullptr ? def : TrimBlanks(line->value) == "True";
}

void ProfileFile::WriteString(std::string_view section, std::string_view key,
                              std::string_view value) {
    CheckNames(section, key);
    if (const std::string refused = UnwritableInValue(value); !refused.empty()) {
        throw Exception("設定ファイルの値に" + refused +
                        "は入れられません: " + std::string(TrimBlanks(key)));
    }
    impl_->Record(Change{false, std::string(TrimBlanks(section)), std::string(TrimBlanks(key)),
                         std::string(value)});
}

void ProfileFile::WriteInteger(std::string_view section, std::string_view key, int value) {
    WriteString(section, key, std::to_string(value));
}

void ProfileFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "True" : "False");
}

void ProfileFile::EraseSection(std::string_view section) {
    impl_->Record(Change{true, std::string(TrimBlanks(section)), {}, {}});
}

bool ProfileFile::SectionExists(std::string_view section) const {
    return impl_->doc.Find(TrimBlanks(section)) != nullptr;
}

bool ProfileFile::ValueExists(std::string_view section, std::string_view key) const {
    return impl_->Find(section, key) != nullptr;
}

std::vector<std::string> ProfileFile::ReadSection(std::string_view section) const {
    std::vector<std::string> keys;
    const Section* s = impl_->doc.Find(TrimBlanks(section));
    if (s == nullptr) {
        return keys;
    }
    // A key given twice is listed where the one that counts stands.
    for (std::size_t i = 0; i < s->lines.size(); ++i) {
        const Line& line = s->lines[i];
        if (line.isKey && s->keys.Counts(line.key, i)) {
            keys.push_back(line.key);
        }
    }
    return keys;
}

std::vector<std::string> ProfileFile::ReadSections() const {
    std::vector<std::string> names;
    const Document& doc = impl_->doc;
    for (std::size_t i = 0; i < doc.sections.size(); ++i) {
        if (doc.index.Counts(doc.sections[i].name, i)) {
            names.push_back(doc.sections[i].name);
        }
    }
    return names;
}

bool ProfileFile::Modified() const {
    return !impl_->changes.empty();
}

void ProfileFile::UpdateFile() {
    if (!impl_->readError.empty()) {
        throw EInOutError("ファイル " + cp932::FromUtf8(impl_->file.string()) +
                          " は読み込めなかったので書き込みません (" + impl_->readError + ")");
    }
    Document merged;
    UpdateLockedFile(impl_->file, [&](const std::string& current) {
        merged = Parse(current);
        for (const Change& change : impl_->changes) {
            Apply(merged, change);
        }
        return Serialize(merged);
    });
    impl_->doc = std::move(merged);
    impl_->changes.clear();
}

} // namespace kurofel
