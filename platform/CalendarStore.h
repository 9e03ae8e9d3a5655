// A calendar folder in the vdir layout: one iCalendar file per item, which calendar and to-do
// programs read directly. The store lists the items with the few values needed to find one
// again and replaces an item's file as a whole, never in place.
#pragma once

#include "platform/FileOps.h"
#include "platform/FileReplace.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kurofel {

// What the store reads of the first VEVENT or VTODO of one file. Values are UTF-8; `summary`
// is unescaped, the date values are kept as written (without their parameters).
struct CalendarStoreItem {
    std::filesystem::path file;
    std::string uid;
    std::string summary;
    std::string start;
    std::string due;
};

// Unfolded content lines; a line without ':' is dropped.
struct ICalContentLine {
    std::string name;   // upper case, without parameters
    std::string params; // the text between the name and ':', ';' included, as written
    std::string value;
};
std::vector<ICalContentLine> ParseICalLines(std::string_view text);

// The TEXT value with its escapes resolved.
std::string ICalUnescapeText(std::string_view value);

// The item of one file's text; nothing when it holds neither an event nor a to-do.
std::optional<CalendarStoreItem> ParseCalendarStoreItem(const std::filesystem::path& file,
                                                        std::string_view text);

class CalendarStore {
public:
    explicit CalendarStore(std::filesystem::path folder) : folder_(std::move(folder)) {}

    const std::filesystem::path& Folder() const { return folder_; }

    // The items of every "*.ics" file of the folder; a missing folder has none. Files that are
    // too large, unreadable or hold neither an event nor a to-do are passed over.
    std::vector<CalendarStoreItem> Items() const;

    // Makes the folder when missing and replaces the file `name` (a plain file name) with
    // `content`; the file is readable by its owner only.
    ReplaceResult Write(std::string_view name, std::string_view content,
                        FileOps& ops = SystemFileOps()) const;

private:
    std::filesystem::path folder_;
};

// The stores' items as one run of writers sees them: each folder is read once, and the writers
// tell what they wrote into it, so that finding an item again does not read the folder again
// for every item. What another program changes in a folder meanwhile is seen by the next run.
class CalendarStoreIndex {
public:
    // The items of `store`, read at the first call for its folder.
    const std::vector<CalendarStoreItem>& Items(const CalendarStore& store);
    // `text` was written as `file`: its item takes the place of the file's earlier one.
    void Written(const std::filesystem::path& file, std::string_view text);

private:
    std::map<std::filesystem::path, std::vector<CalendarStoreItem>> folders_;
};

} // namespace kurofel
