/*
 * Builds the property table for the template editor's section, with default subjects and bodies
 * made from the shared book lines, and binds a FormStorage for that section to the settings file
 * in the program folder.
 */
#include "settings/MacroConfig.h"

#include "settings/ProfileFile.h"

namespace kurofel {
namespace {

// The book's lines shared by all three body templates.
std::vector<std::string> BookLines() {
    return {"%シリーズ名", "%タイトル", "%ISBNコード", "%著者名 著",
            "%出版社名",   "%価格円",   "URL: %URL"};
}

// The mail body is the book lines with the release date put first and a row of asterisks last; the
// appointment and task bodies are the book lines alone.
std::vector<std::string> MailBodyLines() {
    std::vector<std::string> lines = BookLines();
    lines.insert(lines.begin(), "%発売日");
    lines.push_back("****************");
    return lines;
}

std::vector<StoredProperty> MacroProperties() {
    return {
        {"MacroAppointmentBody_Lines", StoredKind::Lines, {}, BookLines()},
        {"MacroAppointmentSubject_Text", StoredKind::Text, "%タイトル 発売", {}},
        {"MacroMailBody_Lines", StoredKind::Lines, {}, MailBodyLines()},
        {"MacroTaskBody_Lines", StoredKind::Lines, {}, BookLines()},
        {"MacroTaskSubject_Text", StoredKind::Text, "%タイトル 発売", {}},
    };
}

} // namespace

MacroConfig::MacroConfig(const std::filesystem::path& programDir)
    : FormStorage("TSetupMacro", MacroProperties(), true) {
    SetIniFileName(SettingsFilePath(programDir));
    SetActive(true);
}

} // namespace kurofel
