/*
 * Reads and writes the main window's "etc" values. The profile keys go through ProfileFile, with
 * defaults and range checks reported to an optional SettingsReport. The registry pair is gathered
 * in one RegistryChanges and applied to RegistryStore together.
 */
#include "settings/EtcSection.h"

#include "common/DateText.h"
#include "settings/ProfileFile.h"
#include "settings/RegistryStore.h"
#include "settings/SettingsReport.h"

#include <cstdio>

namespace kurofel {
namespace {

constexpr std::string_view kSection = "etc";

// DecodeDate splits the date, and the text is always zero-padded "yyyy/mm/dd", the same form as
// the "1899/12/30" default that ReadEtcSection parses.
std::string DateText(TDateTime date) {
    int year = 0;
    int month = 0;
    int day = 0;
    DecodeDate(date, year, month, day);
    char text[32];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d", year, month, day);
    return text;
}

} // namespace

EtcValues ReadEtcSection(const ProfileFile& ini, const Clock& clock, SettingsReport* report) {
    EtcValues values;
    values.SortField = ini.ReadString(kSection, "Sort Field", "ReleaseDate");
    // The rule gives the default 1 and accepts only 1 through 2, so a 0 or 3 in the file falls
    // back to 1 and is reported.
    values.SortMarker = static_cast<std::uint8_t>(ReportedNumber(
        report, kSection, "Sort Marker", ini.ReadValue(kSection, "Sort Marker"), {1, 1, 2}));
    values.isFavoList = ReportedNumber(report, kSection, "isFavoList",
                                       ini.ReadValue(kSection, "isFavoList"), {0, 0, 1}) != 0;
    TDateTime date{0};
    // A missing key reads as "1899/12/30" and is parsed like any text. Text that TryStrToDateEx
    // rejects leaves DownLordDate at 0.
    if (TryStrToDateEx(ini.ReadString(kSection, "DownLordDate", "1899/12/30"), date, clock)) {
        values.DownLordDate = date;
    }
    return values;
}

void WriteEtcSection(ProfileFile& ini, const EtcValues& values) {
    ini.WriteString(kSection, "Sort Field", values.SortField);
    ini.WriteInteger(kSection, "Sort Marker", values.SortMarker);
    ini.WriteInteger(kSection, "isFavoList", values.isFavoList ? 1 : 0);
    ini.WriteString(kSection, "DownLordDate", DateText(values.DownLordDate));
}

TDateTime ReadExecuteDate(const RegistryStore& registry, const Clock& clock) {
    return registry.ReadDateTime(kSection, "Execute Date").value_or(clock.Now());
}

void WriteEtcRegistry(RegistryStore& registry, std::string_view rootPath, TDateTime executeDate) {
    RegistryChanges changes;
    changes.WriteString(kSection, "RootPath", rootPath);
    changes.WriteDateTime(kSection, "Execute Date", executeDate);
    registry.Apply(changes);
}

} // namespace kurofel
