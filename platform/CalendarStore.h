// A calendar folder in the vdir layout: one iCalendar file per item, which calendar and to-do
// programs read directly. The store lists the items with the few values needed to find one
// again and replaces an item's file as a whole, never in place.
#pragma once

#include "platform/FileOps.h"
#include "platform/FileReplace.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kurofel {

// The kinds of item a store holds.
enum class CalendarComponent { Event, Todo };

// What the store reads of the first VEVENT or VTODO of one file. Values are UTF-8; `summary`
// is unescaped, the date values are kept as written (without their parameters).
struct CalendarStoreItem {
    std::filesystem::path file;
    CalendarComponent component = CalendarComponent::Event;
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
    // As Write, but only where the folder holds nothing of that name: a name taken fails at
    // ReplaceStep::Link with EEXIST and leaves what holds it as it was (CreateNewFile).
    ReplaceResult Create(std::string_view name, std::string_view content,
                         FileOps& ops = SystemFileOps()) const;
    // Whether the folder holds an entry of that name, of any kind (a link is not followed).
    bool Holds(std::string_view name) const;

private:
    std::filesystem::path folder_;
};

// The one name of a folder however it was typed: absolute, its symbolic links resolved as far
// as it exists, without "." or ".." steps, repeated separators or a trailing one.
std::filesystem::path CalendarFolderKey(const std::filesystem::path& folder);

// The stores' items as one run of writers sees them: each folder is read once, and the writers
// tell what they wrote into it, so that finding an item again does not read the folder again
// for every item. Folders are known by CalendarFolderKey, so one folder typed in two ways is
// one folder here. What another program changes in a folder meanwhile is seen by the next run.
class CalendarStoreIndex {
public:
    // The events whose summary and start value are these, or the to-dos whose summary and due
    // value are these: each item's start or due date as written, "" for none. In the order the
    // folder was read in, an item written in the run after the others.
    std::vector<CalendarStoreItem> Find(const CalendarStore& store, CalendarComponent component,
                                        std::string_view summary, std::string_view date);
    // `text` was written as the file `name` of `store`: its item takes the place of the file's
    // earlier one.
    void Written(const CalendarStore& store, std::string_view name, std::string_view text);

private:
    struct FolderItems {
        // Every item the folder held or was given, by slot; a replaced one's slot stays empty.
        std::vector<std::optional<CalendarStoreItem>> items;
        std::unordered_map<std::string, std::size_t> byName;
        // By component, date and summary: the slots in the order they were filled.
        std::unordered_map<std::string, std::vector<std::size_t>> byKey;

        void Add(CalendarStoreItem item);
        void Remove(const std::string& name);
    };
    const std::string& KeyOf(const CalendarStore& store);
    // The folder's items, read at the first call for it.
    FolderItems& Folder(const CalendarStore& store);

    std::unordered_map<std::string, FolderItems> folders_;
    // The key of each folder as it was given, so that the folder is resolved once.
    std::unordered_map<std::string, std::string> keys_;
};

} // namespace kurofel
