/*
 * Reads and writes a calendar folder of one iCalendar file per item, and indexes its items for
 * lookup. Each "*.ics" file is read whole, unfolded into content lines and reduced to the UID,
 * SUMMARY, DTSTART and DUE of its first top-level VEVENT or VTODO. Writes first make the folder,
 * then replace or newly create one file with mode 0600. CalendarStoreIndex resolves each typed
 * folder to its key once, reads a folder on its first Find, and afterwards learns of each file a
 * writer reports through Written instead of reading the folder again.
 */
#include "platform/CalendarStore.h"

#include <cctype>
#include <system_error>

namespace kurofel {

namespace {

// A calendar item of a book is a few kilobytes; anything far larger is not one to look into.
constexpr std::uintmax_t kMaxItemFileBytes = 1024 * 1024;

// Where an item is found: its kind, its date and its summary. The date holds no line break, so
// the summary after one is its own.
std::string ItemKey(CalendarComponent component, std::string_view date, std::string_view summary) {
    // Example: an event whose start is "D" and whose summary is "Buy" gets the key "ED\nBuy"; a
    // to-do with the same values gets "TD\nBuy".
    std::string key(1, component == CalendarComponent::Todo ? 'T' : 'E');
    key.append(date);
    key += '\n';
    key.append(summary);
    return key;
}

std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // The cast through unsigned char keeps bytes above 0x7F from reaching toupper as negative
        // values, which it does not accept.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

// The whole file, read into a buffer of its own size; empty when it is no regular file, larger
// than an item can be, or unreadable.
std::string ReadSmallFile(const std::filesystem::directory_entry& entry) {
    std::error_code error;
    if (!entry.is_regular_file(error) || error) {
        return {};
    }
    FileOps& ops = SystemFileOps();
    int fd = -1;
    std::uint64_t size = 0;
    // The size is taken at open. A file over kMaxItemFileBytes yields empty text, but its
    // descriptor is still closed below.
    if (ops.OpenRead(entry.path().string(), fd, size) != 0) {
        return {};
    }
    std::string text;
    if (size <= kMaxItemFileBytes) {
        text.resize(static_cast<std::size_t>(size));
        std::size_t filled = 0;
        std::size_t got = 0;
        // The loop stops on a read error or on a zero-byte read, and the resize after it keeps
        // only the bytes read. A file that shrank after open therefore gives its shorter text.
        while (filled < text.size() &&
               ops.Read(fd, text.data() + filled, text.size() - filled, got) == 0 && got > 0) {
            filled += got;
        }
        text.resize(filled);
    }
    ops.Close(fd);
    return text;
}

// 0, or the error of making the folder with its missing parents.
int MakeFolder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return error.value();
}

} // namespace

std::vector<ICalContentLine> ParseICalLines(std::string_view text) {
    std::vector<std::string> physical;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(from, end - from);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        // Unfolding drops one leading space or tab of a continuation line. Example:
        // "SUMMARY:Buy\r\n  milk" becomes "SUMMARY:Buy milk". A continuation before any line
        // stands on its own.
        if (!line.empty() && (line.front() == ' ' || line.front() == '\t') && !physical.empty()) {
            physical.back().append(line.substr(1));
        } else {
            physical.emplace_back(line);
        }
        // When the last line has no newline, end is text.size(), so from passes the end and the
        // loop stops.
        from = end + 1;
    }
    std::vector<ICalContentLine> lines;
    for (const std::string& line : physical) {
        // The name ends at the first ';' or ':'; a quoted parameter may hold either.
        std::size_t nameEnd = line.find_first_of(";:");
        if (nameEnd == std::string::npos) {
            continue;
        }
        std::size_t colon = nameEnd;
        bool quoted = false;
        // A ':' inside a double-quoted parameter is skipped. Example: `DTSTART;TZID="A:B":X` gives
        // the name DTSTART, the params `;TZID="A:B"` and the value X. A quote left open runs to
        // the end, and the line is dropped.
        while (colon < line.size() && (quoted || line[colon] != ':')) {
            if (line[colon] == '"') {
                quoted = !quoted;
            }
            ++colon;
        }
        if (colon >= line.size()) {
            continue;
        }
        lines.push_back({Upper(std::string_view(line).substr(0, nameEnd)),
                         line.substr(nameEnd, colon - nameEnd), line.substr(colon + 1)});
    }
    return lines;
}

std::string ICalUnescapeText(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A lone trailing backslash is kept. "\n" or "\N" becomes a line break, and any other
        // escaped character stands for itself, so "\," gives "," and "\\" gives "\".
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const char next = value[++i];
        out += next == 'n' || next == 'N' ? '\n' : next;
    }
    return out;
}

std::optional<CalendarStoreItem> ParseCalendarStoreItem(const std::filesystem::path& file,
                                                        std::string_view text) {
    CalendarStoreItem item{file, CalendarComponent::Event, {}, {}, {}, {}};
    // Only the values of the first component count; those of its alarms do not.
    int depth = 0;
    bool found = false;
    for (const ICalContentLine& line : ParseICalLines(text)) {
        const std::string value = Upper(line.value);
        if (line.name == "BEGIN") {
            // Only a BEGIN at depth 0 starts the item, so a BEGIN:VCALENDAR around it leaves depth
            // at 0. Nested components such as alarms raise depth past 1, so their values are
            // ignored.
            if (depth == 0 && !found && (value == "VEVENT" || value == "VTODO")) {
                found = true;
                item.component =
                    value == "VTODO" ? CalendarComponent::Todo : CalendarComponent::Event;
                depth = 1;
            } else if (depth > 0) {
                ++depth;
            }
        } else if (line.name == "END") {
            // The END that closes the item ends the scan, so later components in the file are
            // never looked at.
            if (depth > 0 && --depth == 0) {
                break;
            }
        } else if (depth == 1) {
            // A property given twice keeps its last value. Only SUMMARY is unescaped.
            if (line.name == "UID") {
                item.uid = line.value;
            } else if (line.name == "SUMMARY") {
                item.summary = ICalUnescapeText(line.value);
            } else if (line.name == "DTSTART") {
                item.start = line.value;
            } else if (line.name == "DUE") {
                item.due = line.value;
            }
        }
    }
    if (!found) {
        return std::nullopt;
    }
    return item;
}

std::vector<CalendarStoreItem> CalendarStore::Items() const {
    std::vector<CalendarStoreItem> items;
    std::error_code error;
    std::filesystem::directory_iterator it(folder_, error);
    if (error) {
        return items;
    }
    for (const std::filesystem::directory_entry& entry : it) {
        // The comparison is case-sensitive, so a file ending ".ICS" is passed over.
        if (entry.path().extension() != ".ics") {
            continue;
        }
        if (std::optional<CalendarStoreItem> item =
                ParseCalendarStoreItem(entry.path(), ReadSmallFile(entry))) {
            items.push_back(std::move(*item));
        }
    }
    return items;
}

ReplaceResult CalendarStore::Write(std::string_view name, std::string_view content,
                                   FileOps& ops) const {
    // A failure to make the folder is reported as ReplaceStep::Create with the error code, before
    // any file is touched.
    if (const int error = MakeFolder(folder_); error != 0) {
        return {ReplaceStep::Create, error, 0};
    }
    return ReplaceFile(folder_ / name, content, 0600, ops);
}

ReplaceResult CalendarStore::Create(std::string_view name, std::string_view content,
                                    FileOps& ops) const {
    if (const int error = MakeFolder(folder_); error != 0) {
        return {ReplaceStep::Create, error, 0};
    }
    return CreateNewFile(folder_ / name, content, 0600, ops);
}

bool CalendarStore::Holds(std::string_view name) const {
    std::error_code error;
    // symlink_status makes a dangling link count as held. When the entry cannot be inspected, the
    // status is none and the result is false.
    return std::filesystem::exists(std::filesystem::symlink_status(folder_ / name, error));
}

std::filesystem::path CalendarFolderKey(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::path key = std::filesystem::absolute(folder, error);
    if (error) {
        key = folder;
    }
    std::filesystem::path resolved = std::filesystem::weakly_canonical(key, error);
    // When weakly_canonical fails, the absolute path is normalised lexically instead. Example:
    // "/a/./b//new/", where new does not exist, keeps its trailing separator until the step below
    // gives "/a/b/new".
    key = (error ? key : resolved).lexically_normal();
    // Only a part that does not exist yet keeps its trailing separator.
    if (!key.has_filename() && key.has_relative_path()) {
        key = key.parent_path();
    }
    return key;
}

void CalendarStoreIndex::FolderItems::Add(CalendarStoreItem item) {
    const std::string name = item.file.filename().string();
    // To-dos are keyed by their due value and events by their start value, matching the date that
    // Find is given.
    const std::string_view date = item.component == CalendarComponent::Todo ? item.due : item.start;
    const std::size_t slot = items.size();
    byKey[ItemKey(item.component, date, item.summary)].push_back(slot);
    // byName keeps one slot per file name, while a byKey bucket may hold several items with equal
    // keys, in the order they were added.
    byName[name] = slot;
    items.emplace_back(std::move(item));
}

void CalendarStoreIndex::FolderItems::Remove(const std::string& name) {
    const auto known = byName.find(name);
    if (known == byName.end()) {
        return;
    }
    const std::size_t slot = known->second;
    byName.erase(known);
    const CalendarStoreItem& item = *items[slot];
    const std::string_view date = item.component == CalendarComponent::Todo ? item.due : item.start;
    const auto bucket = byKey.find(ItemKey(item.component, date, item.summary));
    if (bucket != byKey.end()) {
        std::erase(bucket->second, slot);
        if (bucket->second.empty()) {
            byKey.erase(bucket);
        }
    }
    // The slot is emptied rather than erased, so the indices held in byName and byKey for other
    // items stay valid.
    items[slot].reset();
}

const std::string& CalendarStoreIndex::KeyOf(const CalendarStore& store) {
    const std::string& typed = store.Folder().native();
    auto key = keys_.find(typed);
    if (key == keys_.end()) {
        // The folder is resolved at most once per typed spelling. Later calls reuse the stored key
        // even if the folder has appeared since.
        key = keys_.emplace(typed, CalendarFolderKey(store.Folder()).native()).first;
    }
    return key->second;
}

CalendarStoreIndex::FolderItems& CalendarStoreIndex::Folder(const CalendarStore& store) {
    // Two spellings that resolve to one key share this entry, and only the first call for that key
    // reads the folder.
    const auto [folder, added] = folders_.try_emplace(KeyOf(store));
    if (added) {
        for (CalendarStoreItem& item : store.Items()) {
            folder->second.Add(std::move(item));
        }
    }
    return folder->second;
}

std::vector<CalendarStoreItem> CalendarStoreIndex::Find(const CalendarStore& store,
                                                        CalendarComponent component,
                                                        std::string_view summary,
                                                        std::string_view date) {
    const FolderItems& folder = Folder(store);
    std::vector<CalendarStoreItem> found;
    const auto bucket = folder.byKey.find(ItemKey(component, date, summary));
    if (bucket != folder.byKey.end()) {
        for (const std::size_t slot : bucket->second) {
            found.push_back(*folder.items[slot]);
        }
    }
    return found;
}

void CalendarStoreIndex::Written(const CalendarStore& store, std::string_view name,
                                 std::string_view text) {
    // A folder not read yet shows the file when it is read.
    const auto known = folders_.find(KeyOf(store));
    if (known == folders_.end()) {
        return;
    }
    FolderItems& folder = known->second;
    // The old item is removed first, so a changed summary or date moves it to its new key. Text
    // that holds no item leaves the file out of the index.
    folder.Remove(std::string(name));
    if (std::optional<CalendarStoreItem> item =
            ParseCalendarStoreItem(store.Folder() / name, text)) {
        folder.Add(std::move(*item));
    }
}

} // namespace kurofel
