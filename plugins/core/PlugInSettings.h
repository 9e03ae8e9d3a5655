// The settings a plug-in reads from the main program's Kurofel.ini: the main program's
// section "TSetup" and the plug-in's own section. The file is read anew on every call, so
// a value changed while the plug-in runs counts from the next call on. A number the file
// holds that its use cannot take, and a file that cannot be read, go to Report() once each.
#pragma once

#include "plugins/core/PlugInProfile.h"
#include "settings/SettingsReport.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace kurofel {

class ProfileFile;

class TPlugInSettings {
public:
    TPlugInSettings(std::filesystem::path baseDir, const PlugInProfile& profile);

    // BaseDir/Kurofel.ini.
    const std::filesystem::path& IniFileName() const { return iniFile_; }
    // Where the warnings and errors about the file go; its owner gives it a writer.
    SettingsReport& Report() const { return report_; }

    // The value of the key in section "TSetup", empty when missing (or when the file is
    // missing or unreadable).
    std::string ReadSetupValue(std::string_view key) const;
    // True only when the key's value is exactly "True".
    bool SetupChecked(std::string_view key) const;
    // TimeOut_Text: the idle time-out in seconds; 60 when it is no whole number from 1 to
    // INT_MAX / 1000.
    int TimeOutSeconds() const;
    // The proxy as "host:port", empty for a direct connection: with UseIEProxy_Checked
    // (where the plug-in honours it) the desktop's proxy, else with UseProxy_Checked the
    // trimmed ProxyServer_Text and ProxyPort_Text (port 80 when the port is empty or no
    // number from 1 to 65535).
    std::string ProxyAddress() const;

    // From the plug-in's own section: the store's address without a trailing "/"
    // ("BaseURL"), its top page ("TopURL", else the address and "/"), the wait after each
    // request in milliseconds (the profile's key and default; the default for a value below
    // 0) and the largest document a request may bring ("MaxFileBytes", 20 MB when not above
    // 0).
    std::string BaseURL() const;
    std::string TopURL() const;
    int WaitMs() const;
    std::int64_t MaxFileBytes() const;

private:
    // The file as it is now; one that cannot be read is reported.
    ProfileFile Read() const;

    std::filesystem::path iniFile_;
    PlugInProfile profile_;
    mutable SettingsReport report_;
};

} // namespace kurofel
