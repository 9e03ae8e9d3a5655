// The main window's own stored values: section "etc" of Kurofel.ini (sort order, which
// favourites editor opens, the day of the last update) and subkey "etc" of the registry
// stand-in (the program folder and the time of the last log check).
#pragma once

#include "common/Clock.h"
#include "common/DateTime.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kurofel {

class ProfileFile;
class RegistryStore;
class SettingsReport;

struct EtcValues {
    std::string SortField = "ReleaseDate";
    // 1 descending, 2 ascending.
    std::uint8_t SortMarker = 1;
    bool isFavoList = false;
    // The day on which the last completed update started; 0 = never.
    TDateTime DownLordDate{0};
};

// "Sort Field", "Sort Marker", "isFavoList" and "DownLordDate" (read with StrToDateEx) from
// section "etc"; a key that is missing or cannot be read gives its default. "Sort Marker"
// other than 1 or 2 and "isFavoList" other than 0 or 1 count as unreadable, and like any
// number that is no number they are reported to `report` when one is given.
EtcValues ReadEtcSection(const ProfileFile& ini, const Clock& clock = SystemClock(),
                         SettingsReport* report = nullptr);

// Writes the four keys; DownLordDate as "yyyy/mm/dd". The caller writes the file.
void WriteEtcSection(ProfileFile& ini, const EtcValues& values);

// "Execute Date" of subkey "etc"; the clock's now when it is missing or not an 8-byte date.
TDateTime ReadExecuteDate(const RegistryStore& registry, const Clock& clock = SystemClock());

// "RootPath" (CP932, the program folder with a trailing "/") and "Execute Date" into
// subkey "etc", in one write.
void WriteEtcRegistry(RegistryStore& registry, std::string_view rootPath, TDateTime executeDate);

} // namespace kurofel
