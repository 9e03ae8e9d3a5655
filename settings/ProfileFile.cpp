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
    std::string raw;
    bool isKey = false;
    std::string key;   // trimmed, as spelt in the file
    std::string value; // everything after the first "="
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

struct Section {
    std::string header; // the "[...]" line as it stands
    std::string name;
    // The lines up to the last key line, then those after it (comments and blank lines that
    // lead into the next section): a new key goes between the two.
    std::vector<Line> lines;
    std::vector<Line> tail;
    // Folded key name -> the first line of that key in `lines`.
    std::unordered_map<std::string, std::size_t> keys;

    void Append(Line line) {
        if (!line.isKey) {
            tail.push_back(std::move(line));
            return;
        }
        std::move(tail.begin(), tail.end(), std::back_inserter(lines));
        tail.clear();
        keys.try_emplace(Folded(line.key), lines.size());
        lines.push_back(std::move(line));
    }
    const Line* Find(std::string_view key) const {
        const auto found = keys.find(Folded(key));
        return found == keys.end() ? nullptr : &lines[found->second];
    }
    Line* Find(std::string_view key) { return const_cast<Line*>(std::as_const(*this).Find(key)); }
};

struct Document {
    std::vector<Line> preamble; // lines before the first section
    std::vector<Section> sections;
    // Folded section name -> the first section of that name.
    std::unordered_map<std::string, std::size_t> index;
    std::vector<ProfileFile::MendedValue> mended;

    Section& Add(std::string header, std::string name) {
        index.try_emplace(Folded(name), sections.size());
        sections.push_back(Section{std::move(header), std::move(name), {}, {}, {}});
        return sections.back();
    }
    const Section* Find(std::string_view name) const {
        const auto found = index.find(Folded(name));
        return found == index.end() ? nullptr : &sections[found->second];
    }
    Section* Find(std::string_view name) {
        return const_cast<Section*>(std::as_const(*this).Find(name));
    }
    void Erase(std::string_view name) {
        if (Find(name) == nullptr) {
            return;
        }
        std::erase_if(sections, [&](const Section& s) { return EqualsNoCase(s.name, name); });
        index.clear();
        for (std::size_t i = 0; i < sections.size(); ++i) {
            index.try_emplace(Folded(sections[i].name), i);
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

Document Parse(std::string_view bytes) {
    Document doc;
    Section* section = nullptr;
    if (bytes.starts_with(kUtf8ByteOrderMark)) {
        bytes.remove_prefix(kUtf8ByteOrderMark.size());
    }
    while (!bytes.empty()) {
        const std::size_t end = bytes.find_first_of("\r\n");
        std::string_view text = bytes.substr(0, end);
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
            section = &doc.Add(std::string(text), std::move(*name));
            continue;
        }
        Line line = ParseLine(text);
        if (hadNul && line.isKey && section != nullptr) {
            doc.mended.push_back({section->name, line.key});
        }
        if (section == nullptr) {
            doc.preamble.push_back(std::move(line));
        } else {
            section->Append(std::move(line));
        }
    }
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
    for (const Section& section : doc.sections) {
        put(section.header);
        for (const Line& line : section.lines) {
            put(line.raw);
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
    section->keys.try_emplace(Folded(line.key), section->lines.size());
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
    // A key given twice is listed where it first stands.
    for (std::size_t i = 0; i < s->lines.size(); ++i) {
        const Line& line = s->lines[i];
        if (line.isKey && s->keys.at(Folded(line.key)) == i) {
            keys.push_back(line.key);
        }
    }
    return keys;
}

std::vector<std::string> ProfileFile::ReadSections() const {
    std::vector<std::string> names;
    const Document& doc = impl_->doc;
    for (std::size_t i = 0; i < doc.sections.size(); ++i) {
        if (doc.index.at(Folded(doc.sections[i].name)) == i) {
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
