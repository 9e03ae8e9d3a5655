// The stored form of a dialog's controls in Kurofel.ini: one section per form, one key per
// stored property ("UseProxy_Checked"), a section of its own for each list of lines, and the
// window placement where a form asks for it. The dialogs bind their widgets to these values;
// the rest of the program reads the values instead of the widgets.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kurofel {

enum class StoredKind {
    Boolean, // "True" or "False"
    Integer, // decimal (also colours and item indexes)
    Text,    // the text itself (number edits too: plain digits)
    Lines,   // a list of lines in section <form section>.<key>
};

struct StoredProperty {
    std::string key; // control + "_" + property
    StoredKind kind;
    std::string defaultValue;              // scalars, in the form the file holds
    std::vector<std::string> defaultLines; // Lines
};

// The placement keys of a form that stores them ("Flags", "ShowCmd", "PixelsPerInch",
// "MinMaxPos", "NormPos", "Visible").
struct WindowPlacement {
    int flags = 0;
    int showCmd = 0;
    int pixelsPerInch = 96;
    std::array<int, 4> minMaxPos{-1, -1, -1, -1}; // minimised x, y, maximised x, y
    std::array<int, 4> normPos{};                 // normal left, top, right, bottom
    bool visible = false;
};

// A hand-edited file may claim any "Count"; no list takes more lines than this.
inline constexpr int kMaxStoredLines = 100000;

class ProfileFile;
class SettingsReport;

class FormStorage {
public:
    // `section` is the form's class name; `properties` are in the order they are written.
    FormStorage(std::string section, std::vector<StoredProperty> properties,
                bool storePlacement = false);
    virtual ~FormStorage() = default;

    const std::string& Section() const { return section_; }
    const std::vector<StoredProperty>& Properties() const { return properties_; }
    bool StoresPlacement() const { return storePlacement_; }

    const std::filesystem::path& IniFileName() const { return iniFileName_; }
    void SetIniFileName(std::filesystem::path file) { iniFileName_ = std::move(file); }
    // Loading and saving happen only while the storage is active.
    bool Active() const { return active_; }
    void SetActive(bool active) { active_ = active; }

    // Where a number that is no number, and a file that cannot be read, are reported; none
    // by default. The report must outlive the storage.
    void SetReport(SettingsReport* report) { report_ = report; }
    SettingsReport* Report() const { return report_; }

    // Applies the file to the values: every key that is present and fits its kind replaces
    // the value (a Boolean "True"/"False" in any case, an integer in decimal); a list when
    // it has items below its "Count" (at least 1, at most kMaxStoredLines): the items up to
    // the last one there, a missing one as an empty line. A list whose last item is missing, or
    // whose "Count" is missing or not such a number, is read up to its last item as well (below
    // kMaxStoredLines without a "Count"), with a warning, so that a hand-made list is kept
    // whole. Values that the reading mended (ProfileFile) are applied as
    // mended, and each is reported with a warning, whatever its section: the next save of the
    // file, whoever makes it, writes them mended. Nothing is applied when "FormVersion" is
    // below 0, or when the file cannot be read (the values stay as they are, and the error is
    // reported).
    void Load();
    // Writes "FormVersion", the placement (when stored) and every property in order;
    // scalar values trimmed, each list's section erased and written again when it has
    // lines. Does nothing before the first Load, nor after a Load that could not read the
    // file (the values are not the file's: that is reported instead). Raises EInOutError
    // when the file cannot be written.
    void Save();
    // The save when the dialog is destroyed: only when it has not saved since its last load.
    void SaveOnDestroy();
    bool LoadedOnce() const { return loadedOnce_; }
    bool SavedSinceLoad() const { return savedSinceLoad_; }

    // The values, by key. A key that is not stored, or a call that does not fit the key's
    // kind, raises std::logic_error. Texts and lines are refused (std::invalid_argument,
    // naming what was refused) when they hold CR, LF or NUL: the file could not keep them.
    bool Checked(std::string_view key) const;
    void SetChecked(std::string_view key, bool checked);
    int Integer(std::string_view key) const;
    void SetInteger(std::string_view key, int value);
    const std::string& Text(std::string_view key) const;
    void SetText(std::string_view key, std::string_view text);
    const std::vector<std::string>& Lines(std::string_view key) const;
    void SetLines(std::string_view key, std::vector<std::string> lines);

    const WindowPlacement& Placement() const { return placement_; }
    void SetPlacement(const WindowPlacement& placement) { placement_ = placement; }

    // The section that holds the lines of a Lines property ("TSetup.MailTo_Lines").
    std::string LinesSection(std::string_view key) const;

private:
    struct Value {
        std::string scalar;
        std::vector<std::string> lines;
    };

    std::size_t IndexOf(std::string_view key, StoredKind kind) const;
    // A warning for each value that the reading of `ini` mended.
    void ReportMendedValues(const ProfileFile& ini) const;

    std::string section_;
    std::vector<StoredProperty> properties_;
    std::vector<Value> values_;
    bool storePlacement_;
    WindowPlacement placement_;
    std::filesystem::path iniFileName_;
    bool active_ = false;
    bool loadedOnce_ = false;
    bool savedSinceLoad_ = false;
    bool loadFailed_ = false;
    SettingsReport* report_ = nullptr;
};

} // namespace kurofel
