// What the calendar channels share: the folder the calendar files go to, the key that tells a
// book's items from others', and the appointment texts of a book.
#pragma once

#include "notify/BookInfo.h"

#include <filesystem>
#include <string>

namespace kurofel {

class MacroConfig;
class SetupConfig;
class TAWKStr;

// The folder setting (vCalSaveTo_Text); a relative folder is taken inside the program folder,
// and an empty setting means the program folder itself.
std::filesystem::path CalendarFileFolder(const SetupConfig& setup,
                                         const std::filesystem::path& programDir);

// The book's ISBN, or its title when it has none: the key its items' identities are made of.
std::string CalendarBookKey(const BookInfo& book);

// The appointment templates expanded for `book` (CP932); the body's lines joined by CR LF.
struct AppointmentText {
    std::string subject;
    std::string body;
};
AppointmentText ExpandAppointmentText(TAWKStr& awk, const MacroConfig& templates,
                                      const BookInfo& book);

} // namespace kurofel
