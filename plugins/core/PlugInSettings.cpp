#include "plugins/core/PlugInSettings.h"

#include "common/ProxySettings.h"
#include "settings/ProfileFile.h"
#include "settings/SetupConfig.h"

namespace kurofel {
namespace {

constexpr std::string_view kSetupSection = "TSetup";
constexpr int kDefaultMaxFileBytes = 20 * 1024 * 1024;

std::string ProxyOf(std::string_view host, std::string_view port) {
    if (host.empty()) {
        return {};
    }
    // A bare IPv6 address needs its brackets before a port can follow.
    const bool bracket = host.find(':') != std::string_view::npos && host.front() != '[';
    std::string address;
    if (bracket) {
        address += '[';
    }
    address += host;
    if (bracket) {
        address += ']';
    }
    address += ':';
    address +=
        port.empty() ? std::to_string(SetupNumberRule("ProxyPort_Text")->def) : std::string(port);
    return address;
}

} // namespace

TPlugInSettings::TPlugInSettings(std::filesystem::path baseDir, const PlugInProfile& profile)
    : iniFile_(std::move(baseDir) / "Kurofel.ini"), profile_(profile) {}

ProfileFile TPlugInSettings::Read() const {
    ProfileFile ini(iniFile_);
    if (!ini.ReadError().empty()) {
        report_.Error(UnreadableSettingsLine(iniFile_, ini.ReadError()));
    }
    return ini;
}

std::string TPlugInSettings::ReadSetupValue(std::string_view key) const {
    return Read().ReadString(kSetupSection, key, "");
}

bool TPlugInSettings::SetupChecked(std::string_view key) const {
    return ReadSetupValue(key) == "True";
}

int TPlugInSettings::TimeOutSeconds() const {
    const ProfileFile ini = Read();
    return ReportedNumber(&report_, kSetupSection, "TimeOut_Text",
                          ini.ReadValue(kSetupSection, "TimeOut_Text"), kTimeOutSecondsRule);
}

std::string TPlugInSettings::ProxyAddress() const {
    if (profile_.UsesIEProxy && SetupChecked("UseIEProxy_Checked")) {
        TProxySettingsRec desktop;
        GetIEProxySettings(desktop);
        return desktop.Enabled ? ProxyOf(desktop.Host, desktop.Port) : std::string();
    }
    if (!SetupChecked("UseProxy_Checked")) {
        return {};
    }
    const ProfileFile ini = Read();
    std::optional<std::string> port = ini.ReadValue(kSetupSection, "ProxyPort_Text");
    // An empty port is the usual one, not a mistake.
    if (port && port->empty()) {
        port.reset();
    }
    return ProxyOf(ini.ReadString(kSetupSection, "ProxyServer_Text", ""),
                   std::to_string(ReportedNumber(&report_, kSetupSection, "ProxyPort_Text", port,
                                                 *SetupNumberRule("ProxyPort_Text"))));
}

std::string TPlugInSettings::BaseURL() const {
    std::string url = Read().ReadString(profile_.Section, "BaseURL", "");
    if (url.empty()) {
        url = profile_.DefaultBaseURL;
    }
    while (!url.empty() && url.back() == '/') {
        url.pop_back();
    }
    return url;
}

std::string TPlugInSettings::TopURL() const {
    std::string url = Read().ReadString(profile_.Section, "TopURL", "");
    return url.empty() ? BaseURL() + "/" : url;
}

int TPlugInSettings::WaitMs() const {
    const ProfileFile ini = Read();
    return ReportedNumber(&report_, profile_.Section, profile_.WaitKey,
                          ini.ReadValue(profile_.Section, profile_.WaitKey),
                          NumberRule{profile_.DefaultWaitMs, 0});
}

std::int64_t TPlugInSettings::MaxFileBytes() const {
    const ProfileFile ini = Read();
    return ReportedNumber(&report_, profile_.Section, "MaxFileBytes",
                          ini.ReadValue(profile_.Section, "MaxFileBytes"),
                          NumberRule{kDefaultMaxFileBytes, 1});
}

} // namespace kurofel
