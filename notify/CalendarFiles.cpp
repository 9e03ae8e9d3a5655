/*
 * Helpers the calendar channels share. They pick the output folder from the vCalSaveTo_Text
 * setting, choose the text that keys a book's items, and expand the appointment subject and body
 * templates for a book through ReplaceMacros.
 */
#include "notify/CalendarFiles.h"

#include "notify/ReplaceMacros.h"
#include "platform/cp932.h"
#include "settings/MacroConfig.h"
#include "settings/SetupConfig.h"

namespace kurofel {

std::filesystem::path CalendarFileFolder(const SetupConfig& setup,
                                         const std::filesystem::path& programDir) {
    // An empty setting means the program folder itself.
    const std::string& folder = setup.Text("vCalSaveTo_Text");
    if (folder.empty()) {
        return programDir;
    }
    // An absolute folder replaces the program folder here.
    return programDir / std::filesystem::path(cp932::ToUtf8(folder));
}

std::string CalendarBookKey(const BookInfo& book) {
    // A book with no ISBN falls back to its title, so two such books with the same title share a
    // key.
    return book.ISBN.empty() ? book.Syoname : book.ISBN;
}

AppointmentText ExpandAppointmentText(TAWKStr& awk, const MacroConfig& templates,
                                      const BookInfo& book) {
    std::string body;
    const std::vector<std::string>& lines = templates.MacroAppointmentBody();
    // CR LF goes only between lines: {"x", "y"} gives "x\r\ny", and an empty template gives an
    // empty body.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            body += "\r\n";
        }
        body += lines[i];
    }
    return {ReplaceMacros(awk, templates.MacroAppointmentSubject(), book),
            ReplaceMacros(awk, body, book)};
}

} // namespace kurofel
