// The plug-in list: the plug-in files in the order in which the update run starts them,
// each with the text the settings page shows and a check mark that says whether it runs.
// Section "PlugIn" of Kurofel.ini is its stored form; the main window owns the list and
// the settings page shows it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kurofel {

class SettingsReport;
class UiPort;

class PlugInList {
public:
    // The plug-in file names (CP932, relative to the plug-in folder) in list order.
    const std::vector<std::string>& PlugInNames() const { return names_; }
    std::size_t Count() const { return names_.size(); }
    // Line i (CP932) and its check mark; i < Count().
    const std::string& DisplayText(std::size_t i) const { return lines_.at(i).text; }
    bool Checked(std::size_t i) const { return lines_.at(i).checked; }
    void SetChecked(std::size_t i, bool checked);

    // Whether PlugInNames holds exactly this name (case-sensitive).
    bool IsPlugInListed(std::string_view fileName) const;

    // Where a "count" that is no number, and a file that cannot be read, are reported; none
    // by default. The report must outlive the list.
    void SetReport(SettingsReport* report) { report_ = report; }

    // Fills the list from section "PlugIn" of `iniFile` and from the plug-in folder,
    // then saves it. Listed files that are gone are dropped; files found new are appended
    // and ticked, unless `ui` answers No to the question about them. There is no question
    // in an automatic run (`autoMode`) or for a new file that is the list's only line.
    // A file that cannot be read counts as one without the section.
    void LoadPlugInList(const std::filesystem::path& iniFile, bool autoMode, UiPort& ui);

    // Writes "count" and each entry's name and check mark to section "PlugIn"; keys of
    // entries beyond the count stay as they are. After a load that could not read the file
    // nothing is written: that is reported instead.
    void SavePlugInList(const std::filesystem::path& iniFile) const;

    // Moves line i one place up or down with its name and check mark; false (nothing
    // moved) when it is the first or last line or no line at all.
    bool MoveUp(std::size_t i);
    bool MoveDown(std::size_t i);

private:
    struct Line {
        std::string text;
        bool checked = true;
    };

    void Append(std::string name, std::string text, bool checked);
    void Swap(std::size_t a, std::size_t b);

    std::vector<std::string> names_;
    std::vector<Line> lines_;
    bool loadFailed_ = false;
    SettingsReport* report_ = nullptr;
};

} // namespace kurofel
