/*
 * Keeps one Value per StoredProperty, at the same index and seeded from the defaults, which the
 * typed getters and setters find by key and kind. Load applies the ini file to these values
 * through helper readers; a value stays as it is, with a warning, when the file's text is
 * unusable. Save writes every value back in property order and then calls UpdateFile. The flags
 * loadedOnce_, loadFailed_ and savedSinceLoad_ tie the two: Save needs a Load that read the file,
 * and SaveOnDestroy skips when a Save already followed the last Load. Lists live in sections of
 * their own, named by LinesSection and read by LoadLines.
 */
#include "settings/FormStorage.h"

#include "common/AsciiCase.h"
#include "common/NumberText.h"
#include "common/TrimBlanks.h"
#include "settings/IntegerText.h"
#include "settings/ProfileFile.h"
#include "settings/SettingsReport.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <stdexcept>

namespace kurofel {
namespace {

// The form storage's own version: stored values apply when the file's is at least this.
constexpr int kFormVersion = 0;

// The first three fields end at a comma, and the fourth takes all the rest. Blanks around each
// field are trimmed, so "1, 2,3 ,4" gives {1,2,3,4}, while "1,2,3" fails when the third find has
// no comma.
std::optional<std::array<int, 4>> ParseRect(std::string_view text) {
    std::array<int, 4> rect{};
    for (std::size_t i = 0; i < rect.size(); ++i) {
        const std::size_t comma = i + 1 < rect.size() ? text.find(',') : text.size();
        if (comma == std::string_view::npos) {
            return std::nullopt;
        }
        const std::optional<int> number = TryStrToInt(TrimBlanks(text.substr(0, comma)));
        if (!number) {
            return std::nullopt;
        }
        rect[i] = *number;
        // For the last field comma equals text.size(), and the min keeps the removal within the
        // text.
        text.remove_prefix(std::min(text.size(), comma + 1));
    }
    return rect;
}

std::string RectText(const std::array<int, 4>& rect) {
    char text[64];
    std::snprintf(text, sizeof text, "%d,%d,%d,%d", rect[0], rect[1], rect[2], rect[3]);
    return text;
}

// "%d,%d,%d,%d"; `rect` stays when the key is missing or holds no such text (reported).
void ReadRect(const ProfileFile& ini, std::string_view section, std::string_view key,
              std::array<int, 4>& rect, SettingsReport* report) {
    const std::optional<std::string> value = ini.ReadValue(section, key);
    if (!value) {
        return;
    }
    if (const std::optional<std::array<int, 4>> read = ParseRect(*value)) {
        rect = *read;
    } else if (report != nullptr) {
        // The warning shows the rectangle that is kept, so the report tells what stays in effect.
        report->Warning(BadSettingLine(section, key, *value, RectText(rect)));
    }
}

// A decimal value; `number` stays when the key is missing or holds no number (reported).
void ReadNumber(const ProfileFile& ini, std::string_view section, std::string_view key, int& number,
                SettingsReport* report) {
    // NumberRule{number} makes the current value the fallback, so an unreadable key keeps it.
    number = ReportedNumber(report, section, key, ini.ReadValue(section, key), NumberRule{number});
}

void ReadPlacement(const ProfileFile& ini, std::string_view section, WindowPlacement& placement,
                   SettingsReport* report) {
    ReadNumber(ini, section, "Flags", placement.flags, report);
    ReadNumber(ini, section, "ShowCmd", placement.showCmd, report);
    ReadNumber(ini, section, "PixelsPerInch", placement.pixelsPerInch, report);
    ReadRect(ini, section, "MinMaxPos", placement.minMaxPos, report);
    ReadRect(ini, section, "NormPos", placement.normPos, report);
    // Visible is read only when present, because ReadBool's default false would otherwise
    // overwrite a placement whose visible is true.
    if (ini.ValueExists(section, "Visible")) {
        placement.visible = ini.ReadBool(section, "Visible", false);
    }
}

void WritePlacement(ProfileFile& ini, std::string_view section, const WindowPlacement& placement) {
    ini.WriteInteger(section, "Flags", placement.flags);
    ini.WriteInteger(section, "ShowCmd", placement.showCmd);
    ini.WriteInteger(section, "PixelsPerInch", placement.pixelsPerInch);
    ini.WriteString(section, "MinMaxPos", RectText(placement.minMaxPos));
    ini.WriteString(section, "NormPos", RectText(placement.normPos));
    ini.WriteBool(section, "Visible", placement.visible);
}

constexpr std::string_view kItemPrefix = "Item";

// ItemKey(3) is "Item3"; LoadLines parses the same prefix back with KeyIndex.
std::string ItemKey(int index) {
    return std::string(kItemPrefix) + std::to_string(index);
}

// A list section: "Count" items from "Item0", a missing item as an empty line. The list ends
// with the last item there below "Count", so that a list whose last items are missing (a hand
// edit) is neither padded with empty lines nor cut at a gap, and a huge "Count" costs no more
// than the keys there. A section whose "Count" is missing, 0 or unusable is read the same way up
// to kMaxStoredLines, so that the next save writes it back whole instead of erasing it; one
// without items leaves the list as it is.
void LoadLines(const ProfileFile& ini, std::string_view section, std::vector<std::string>& lines,
               SettingsReport* report) {
    const std::optional<std::string> countText = ini.ReadValue(section, "Count");
    const CheckedNumber count =
        CheckSettingNumber(section, "Count", countText, NumberRule{0, 0, kMaxStoredLines});
    // A Count that is unusable or below 1 widens the limit to kMaxStoredLines, so the items decide
    // the list's length.
    const bool countUsable = count.warning.empty() && count.value >= 1;
    const int limit = countUsable ? count.value : kMaxStoredLines;
    std::vector<std::pair<int, std::string>> items;
    int lineCount = 0;
    for (std::string& key : ini.ReadSection(section)) {
        const std::optional<int> index = KeyIndex(key, kItemPrefix);
        if (index && *index < limit) {
            lineCount = std::max(lineCount, *index + 1);
            // Items are gathered first so that lines can be sized once to lineCount. The key is
            // moved because it is needed only for the later read.
            items.emplace_back(*index, std::move(key));
        }
    }
    // With no items the list keeps its current lines (the defaults, or an earlier load), and only
    // the Count warning is passed on.
    if (items.empty()) {
        if (report != nullptr) {
            report->Warning(count.warning);
        }
        return;
    }
    lines.assign(static_cast<std::size_t>(lineCount), std::string());
    for (const auto& [index, key] : items) {
        lines[static_cast<std::size_t>(index)] = ini.ReadRawString(section, key, "");
    }
    // With Count=5 and keys Item0 and Item2, limit is 5 and lineCount is 3, giving {Item0's text,
    // "", Item2's text} and a warning that the list has 3 lines. With Count=3 and the same keys,
    // no warning is given.
    if (lineCount != count.value && report != nullptr) {
        report->Warning(ListWithoutCountLine(section, countText, lines.size()));
    }
}

} // namespace

FormStorage::FormStorage(std::string section, std::vector<StoredProperty> properties,
                         bool storePlacement)
    : section_(std::move(section)), properties_(std::move(properties)),
      storePlacement_(storePlacement) {
    // values_ stays parallel to properties_: index i of one belongs to index i of the other.
    values_.reserve(properties_.size());
    for (const StoredProperty& property : properties_) {
        values_.push_back(Value{property.defaultValue, property.defaultLines});
    }
}

std::size_t FormStorage::IndexOf(std::string_view key, StoredKind kind) const {
    for (std::size_t i = 0; i < properties_.size(); ++i) {
        if (properties_[i].key == key) {
            // The kind check makes, for example, Checked on an Integer key a thrown error instead
            // of a silent misread.
            if (properties_[i].kind != kind) {
                throw std::logic_error("stored property of another kind: " + std::string(key));
            }
            return i;
        }
    }
    throw std::logic_error("no such stored property: " + std::string(key));
}

std::string FormStorage::LinesSection(std::string_view key) const {
    return section_ + "." + std::string(key);
}

bool FormStorage::Checked(std::string_view key) const {
    // Only the exact text "True" counts. Load stores this spelling whatever the file's case.
    return values_[IndexOf(key, StoredKind::Boolean)].scalar == "True";
}

void FormStorage::SetChecked(std::string_view key, bool checked) {
    values_[IndexOf(key, StoredKind::Boolean)].scalar = checked ? "True" : "False";
}

int FormStorage::Integer(std::string_view key) const {
    // A scalar that is not a decimal integer reads as 0.
    return StrToIntDef(values_[IndexOf(key, StoredKind::Integer)].scalar, 0);
}

void FormStorage::SetInteger(std::string_view key, int value) {
    values_[IndexOf(key, StoredKind::Integer)].scalar = std::to_string(value);
}

const std::string& FormStorage::Text(std::string_view key) const {
    return values_[IndexOf(key, StoredKind::Text)].scalar;
}

void FormStorage::SetText(std::string_view key, std::string_view text) {
    Value& value = values_[IndexOf(key, StoredKind::Text)];
    // The check comes before the assignment, so a refused text leaves the old value.
    if (const std::string refused = UnwritableInValue(text); !refused.empty()) {
        throw std::invalid_argument("設定の値に" + refused +
                                    "は入れられません: " + std::string(key));
    }
    value.scalar = std::string(text);
}

const std::vector<std::string>& FormStorage::Lines(std::string_view key) const {
    return values_[IndexOf(key, StoredKind::Lines)].lines;
}

void FormStorage::SetLines(std::string_view key, std::vector<std::string> lines) {
    Value& value = values_[IndexOf(key, StoredKind::Lines)];
    // Every line is checked before the move, so a refused list leaves the old lines whole.
    for (const std::string& line : lines) {
        if (const std::string refused = UnwritableInValue(line); !refused.empty()) {
            throw std::invalid_argument("設定の行に" + refused +
                                        "は入れられません: " + std::string(key));
        }
    }
    value.lines = std::move(lines);
}

void FormStorage::Load() {
    if (!active_) {
        return;
    }
    const ProfileFile ini(iniFileName_);
    // loadedOnce_ is set even when reading fails, so a later Save reports the unsaved file instead
    // of silently doing nothing.
    loadedOnce_ = true;
    savedSinceLoad_ = false;
    loadFailed_ = !ini.ReadError().empty();
    if (loadFailed_) {
        if (report_ != nullptr) {
            report_->Error(UnreadableSettingsLine(iniFileName_, ini.ReadError()));
        }
        return;
    }
    ReportMendedValues(ini);
    // A missing FormVersion counts as 0. With kFormVersion 0, only a negative stored version skips
    // the values, the placement included.
    if (ReportedNumber(report_, section_, "FormVersion", ini.ReadValue(section_, "FormVersion"),
                       NumberRule{0}) < kFormVersion) {
        return;
    }
    if (storePlacement_) {
        ReadPlacement(ini, section_, placement_, report_);
    }
    for (std::size_t i = 0; i < properties_.size(); ++i) {
        const StoredProperty& property = properties_[i];
        Value& value = values_[i];
        // Lists come first because they live in their own section, not under a key of section_.
        if (property.kind == StoredKind::Lines) {
            LoadLines(ini, LinesSection(property.key), value.lines, report_);
            continue;
        }
        // A scalar absent from the file keeps its current value.
        if (!ini.ValueExists(section_, property.key)) {
            continue;
        }
        const std::string text = ini.ReadString(section_, property.key, "");
        switch (property.kind) {
        case StoredKind::Boolean:
            // A Boolean text other than "True" or "False" in any case is ignored without a report.
            if (EqualsNoCase(text, "True") || EqualsNoCase(text, "False")) {
                value.scalar = EqualsNoCase(text, "True") ? "True" : "False";
            }
            break;
        case StoredKind::Integer:
            // The current value is the fallback, so an unreadable integer keeps it and is
            // reported.
            value.scalar = std::to_string(ReportedNumber(report_, section_, property.key, text,
                                                         NumberRule{StrToIntDef(value.scalar, 0)}));
            break;
        case StoredKind::Text:
        case StoredKind::Lines:
            value.scalar = text;
            break;
        }
    }
}

void FormStorage::ReportMendedValues(const ProfileFile& ini) const {
    if (report_ == nullptr) {
        return;
    }
    for (const ProfileFile::MendedValue& mended : ini.MendedValues()) {
        report_->Warning(MendedSettingLine(mended.section, mended.key));
    }
}

void FormStorage::Save() {
    // Nothing is written before a Load, so defaults never overwrite a file that was not read.
    if (!active_ || !loadedOnce_) {
        return;
    }
    if (loadFailed_) {
        if (report_ != nullptr) {
            report_->Error(UnsavedSettingsLine(iniFileName_));
        }
        return;
    }
    ProfileFile ini(iniFileName_);
    ini.WriteInteger(section_, "FormVersion", kFormVersion);
    if (storePlacement_) {
        WritePlacement(ini, section_, placement_);
    }
    for (std::size_t i = 0; i < properties_.size(); ++i) {
        const StoredProperty& property = properties_[i];
        const Value& value = values_[i];
        if (property.kind != StoredKind::Lines) {
            // Scalars are trimmed on the way out.
            ini.WriteString(section_, property.key, TrimBlanks(value.scalar));
            continue;
        }
        const std::string linesSection = LinesSection(property.key);
        // Erasing first drops items beyond the new size: a list of 5 saved as 2 leaves only
        // Count=2, Item0 and Item1. An empty list leaves no section, so the next Load keeps the
        // lines it already holds.
        ini.EraseSection(linesSection);
        if (!value.lines.empty()) {
            ini.WriteInteger(linesSection, "Count", static_cast<int>(value.lines.size()));
            for (std::size_t item = 0; item < value.lines.size(); ++item) {
                ini.WriteString(linesSection, ItemKey(static_cast<int>(item)), value.lines[item]);
            }
        }
    }
    ini.UpdateFile();
    // The flag is set only after UpdateFile returns, so a failed write leaves SaveOnDestroy to try
    // again.
    savedSinceLoad_ = true;
}

void FormStorage::SaveOnDestroy() {
    // An explicit Save after the last Load makes this a no-op, so the file is not written twice.
    if (!savedSinceLoad_) {
        Save();
    }
}

} // namespace kurofel
