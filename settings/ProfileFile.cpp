#include "settings/ProfileFile.h"

#include "common/AsciiCase.h"
#include "common/Exceptions.h"
#include "common/NumberText.h"
#include "common/TrimBlanks.h"
#include "platform/cp932.h"
#include "settings/LockedFileUpdate.h"

#include <algorithm>
#include <optional>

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

struct Section {
    std::string header; // the "[...]" line as it stands
    std::string name;
    std::vector<Line> lines;
};

struct Document {
    std::vector<Line> preamble; // lines before the first section
    std::vector<Section> sections;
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
    std::vector<Line>* target = &doc.preamble;
    if (bytes.starts_with(kUtf8ByteOrderMark)) {
        bytes.remove_prefix(kUtf8ByteOrderMark.size());
    }
    while (!bytes.empty()) {
        const std::size_t end = bytes.find_first_of("\r\n");
        const std::string_view text = bytes.substr(0, end);
        if (end == std::string_view::npos) {
            bytes = {};
        } else {
            const bool crLf =
                bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n';
            bytes.remove_prefix(end + (crLf ? 2 : 1));
        }
        if (std::optional<std::string> name = SectionName(text)) {
            doc.sections.push_back(Section{std::string(text), std::move(*name), {}});
            target = &doc.sections.back().lines;
        } else {
            target->push_back(ParseLine(text));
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
    }
    return out;
}

template <typename Doc>
auto FindSection(Doc& doc, std::string_view name) -> decltype(&doc.sections.front()) {
    for (auto& section : doc.sections) {
        if (EqualsNoCase(section.name, name)) {
            return &section;
        }
    }
    return nullptr;
}

template <typename Sec>
auto FindKey(Sec& section, std::string_view key) -> decltype(&section.lines.front()) {
    for (auto& line : section.lines) {
        if (line.isKey && EqualsNoCase(line.key, key)) {
            return &line;
        }
    }
    return nullptr;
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
        std::erase_if(doc.sections,
                      [&](const Section& s) { return EqualsNoCase(s.name, change.section); });
        return;
    }
    Section* section = FindSection(doc, change.section);
    if (section == nullptr) {
        doc.sections.push_back(Section{"[" + change.section + "]", change.section, {}});
        section = &doc.sections.back();
    }
    if (Line* line = FindKey(*section, change.key)) {
        line->value = change.value;
        line->raw = line->key + "=" + change.value;
        return;
    }
    // After the section's last key, so that comments and blank lines that lead into the
    // next section stay in front of it.
    auto lastKey = std::find_if(section->lines.rbegin(), section->lines.rend(),
                                [](const Line& l) { return l.isKey; });
    Line line;
    line.raw = change.key + "=" + change.value;
    line.isKey = true;
    line.key = change.key;
    line.value = change.value;
    section->lines.insert(lastKey.base(), std::move(line));
}

} // namespace

std::filesystem::path SettingsFilePath(const std::filesystem::path& programDir) {
    return programDir / "Kurofel.ini";
}

struct ProfileFile::Impl {
    std::filesystem::path file;
    std::string readError;
    Document doc;
    std::vector<Change> changes;

    const Line* Find(std::string_view section, std::string_view key) const {
        const Section* s = FindSection(doc, TrimBlanks(section));
        return s == nullptr ? nullptr : FindKey(*s, TrimBlanks(key));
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
    if (HoldsLineBreakOrNul(value)) {
        throw Exception("設定ファイルの値に改行は入れられません: " + std::string(TrimBlanks(key)));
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
    return FindSection(impl_->doc, TrimBlanks(section)) != nullptr;
}

bool ProfileFile::ValueExists(std::string_view section, std::string_view key) const {
    return impl_->Find(section, key) != nullptr;
}

std::vector<std::string> ProfileFile::ReadSection(std::string_view section) const {
    std::vector<std::string> keys;
    const Section* s = FindSection(impl_->doc, TrimBlanks(section));
    if (s == nullptr) {
        return keys;
    }
    for (const Line& line : s->lines) {
        if (line.isKey && std::none_of(keys.begin(), keys.end(), [&](const std::string& k) {
                return EqualsNoCase(k, line.key);
            })) {
            keys.push_back(line.key);
        }
    }
    return keys;
}

std::vector<std::string> ProfileFile::ReadSections() const {
    std::vector<std::string> names;
    for (const Section& section : impl_->doc.sections) {
        if (std::none_of(names.begin(), names.end(),
                         [&](const std::string& n) { return EqualsNoCase(n, section.name); })) {
            names.push_back(section.name);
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
