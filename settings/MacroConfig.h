// The notification templates of the template editor (section "TSetupMacro" of Kurofel.ini,
// its three body sections and the editor's window placement) with their default texts.
#pragma once

#include "settings/FormStorage.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kurofel {

class MacroConfig : public FormStorage {
public:
    // Points the storage at Kurofel.ini in `programDir` and switches it on.
    explicit MacroConfig(const std::filesystem::path& programDir);

    const std::vector<std::string>& MacroMailBody() const { return Lines("MacroMailBody_Lines"); }
    const std::string& MacroAppointmentSubject() const {
        return Text("MacroAppointmentSubject_Text");
    }
    const std::vector<std::string>& MacroAppointmentBody() const {
        return Lines("MacroAppointmentBody_Lines");
    }
    const std::string& MacroTaskSubject() const { return Text("MacroTaskSubject_Text"); }
    const std::vector<std::string>& MacroTaskBody() const { return Lines("MacroTaskBody_Lines"); }
};

} // namespace kurofel
