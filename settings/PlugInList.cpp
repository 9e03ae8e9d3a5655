/*
 * Keeps section "PlugIn" in two parallel vectors, names_ and lines_, which Append and Swap change
 * together so that index i means the same plug-in in both. LoadPlugInList keeps listed entries
 * whose files still exist, in ascending key order, then appends files of the plug-in folders not
 * yet listed, and saves. SavePlugInList writes the entries back as "count" plus keys numbered from
 * 0. A load that could not read the file sets loadFailed_, which blocks saving until a later load
 * succeeds, so an unreadable file is not overwritten with a shortened list.
 */
#include "settings/PlugInList.h"

#include "common/UiPort.h"
#include "common/VersionInfo.h"
#include "settings/IntegerText.h"
#include "settings/PlugInLauncher.h"
#include "settings/ProfileFile.h"
#include "settings/SettingsReport.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace kurofel {

namespace {

constexpr std::string_view kSection = "PlugIn";
constexpr std::string_view kCountKey = "count";
constexpr std::string_view kNameKey = "PlugIn";
constexpr std::string_view kCheckedKey = "PlugInChecked";

std::string IndexedKey(std::string_view key, std::size_t i) {
    return std::string(key) + std::to_string(i);
}

// The index of an entry key ("PlugIn" + decimal without leading zeros) below `count`.
std::optional<std::size_t> EntryIndex(std::string_view key, int count) {
    // With a count of 5, "PlugIn7" gives nothing, so entries past the count are ignored even while
    // their keys remain; "PlugIn07" and "PlugInChecked0" give nothing either.
    const std::optional<int> index = KeyIndex(key, kNameKey);
    return index && *index < count ? std::optional(static_cast<std::size_t>(*index)) : std::nullopt;
}

// The entry indices 0 .. count - 1 that have a name key, ascending. Only keys that are
// there are visited, so a huge "count" in a hand-edited file costs nothing.
std::vector<std::size_t> EntryIndices(const ProfileFile& ini, int count) {
    std::vector<std::size_t> indices;
    for (const auto& key : ini.ReadSection(kSection)) {
        if (const auto index = EntryIndex(key, count)) {
            indices.push_back(*index);
        }
    }
    std::sort(indices.begin(), indices.end());
    // Keys that match the prefix in a different case can give the same index twice; each index is
    // kept once so its entry is read once.
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    return indices;
}

TVersionInfoRec VersionOf(std::string_view name) {
    TVersionInfoRec rec;
    GetVersionInfo(PlugInPath(name), rec);
    return rec;
}

std::string ListedText(std::string_view name) {
    const auto rec = VersionOf(name);
    if (rec.ProductName.empty()) {
        return std::string(name);
    }
    return rec.ProductName + " Ver." + rec.FileVersion + " by " + rec.LegalCopyright;
}

std::string NewFileText(std::string_view name) {
    auto rec = VersionOf(name);
    // A new file is named by its product name alone in the question to the user.
    return rec.ProductName.empty() ? std::string(name) : std::move(rec.ProductName);
}

} // namespace

void PlugInList::SetChecked(std::size_t i, bool checked) {
    lines_.at(i).checked = checked;
}

bool PlugInList::IsPlugInListed(std::string_view fileName) const {
    return std::find(names_.begin(), names_.end(), fileName) != names_.end();
}

void PlugInList::LoadPlugInList(const std::filesystem::path& iniFile, bool autoMode, UiPort& ui) {
    {
        // The reader lives only in this block, so it is gone before SavePlugInList opens the file
        // again.
        const ProfileFile ini(iniFile);
        loadFailed_ = !ini.ReadError().empty();
        if (loadFailed_ && report_ != nullptr) {
            report_->Error(UnreadableSettingsLine(iniFile, ini.ReadError()));
        }
        const int count = ReportedNumber(report_, kSection, kCountKey,
                                         ini.ReadValue(kSection, kCountKey), NumberRule{0, 0});
        names_.clear();
        lines_.clear();
        // Both vectors are emptied after the count is read, so a second load starts over; entries
        // whose file is gone are skipped, and the next save renumbers the rest from 0.
        for (const std::size_t i : EntryIndices(ini, count)) {
            std::string name = ini.ReadString(kSection, IndexedKey(kNameKey, i), "");
            if (!PlugInFileExists(name)) {
                continue;
            }
            std::string text = ListedText(name);
            // A missing check mark key leaves the entry ticked.
            Append(std::move(name), std::move(text),
                   ini.ReadBool(kSection, IndexedKey(kCheckedKey, i), true));
        }
    }
    for (auto& name : ListPlugInFiles()) {
        if (IsPlugInListed(name)) {
            continue;
        }
        std::string text = NewFileText(name);
        Append(std::move(name), text, true);
        // Count() already includes the new file, so a new file that is the list's only line is
        // ticked without a question.
        if (!autoMode && Count() > 1) {
            lines_.back().checked =
                ui.AskYesNo("新しいプラグイン[" + text + "]があります. 使いますか?");
        }
    }
    // Saving here writes the dropped and added files back at once; after a failed read it only
    // reports.
    SavePlugInList(iniFile);
}

void PlugInList::SavePlugInList(const std::filesystem::path& iniFile) const {
    if (loadFailed_) {
        if (report_ != nullptr) {
            report_->Error(UnsavedSettingsLine(iniFile));
        }
        return;
    }
    ProfileFile ini(iniFile);
    // Keys of old entries at or above the new count stay in the file, and EntryIndex ignores them
    // on the next load.
    ini.WriteInteger(kSection, kCountKey, static_cast<int>(names_.size()));
    for (std::size_t i = 0; i < names_.size(); ++i) {
        ini.WriteString(kSection, IndexedKey(kNameKey, i), names_[i]);
        ini.WriteBool(kSection, IndexedKey(kCheckedKey, i), lines_[i].checked);
    }
    ini.UpdateFile();
}

bool PlugInList::MoveUp(std::size_t i) {
    if (i == 0 || i >= Count()) {
        return false;
    }
    // Both vectors swap, so the text and the check mark move with the name.
    Swap(i - 1, i);
    return true;
}

bool PlugInList::MoveDown(std::size_t i) {
    if (i + 1 >= Count()) {
        return false;
    }
    Swap(i, i + 1);
    return true;
}

void PlugInList::Append(std::string name, std::string text, bool checked) {
    names_.push_back(std::move(name));
    lines_.push_back({std::move(text), checked});
}

void PlugInList::Swap(std::size_t a, std::size_t b) {
    std::swap(names_[a], names_[b]);
    std::swap(lines_[a], lines_[b]);
}

} // namespace kurofel
