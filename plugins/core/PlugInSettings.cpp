#include "plugins/core/PlugInSettings.h"

#include "common/NumberText.h"
#include "common/ProxySettings.h"
#include "common/TrimBlanks.h"
#include "settings/ProfileFile.h"

namespace kurofel {
namespace {

constexpr std::string_view kSetupSection = "TSetup";
constexpr int kDefaultTimeOutSeconds = 60;
constexpr std::int64_t kDefaultMaxFileBytes = 20 * 1024 * 1024;
constexpr std::string_view kDefaultProxyPort = "80";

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
    address += port.empty() ? kDefaultProxyPort : port;
    return address;
}

} // namespace

TPlugInSettings::TPlugInSettings(std::filesystem::path baseDir, const PlugInProfile& profile)
    : iniFile_(std::move(baseDir) / "Kurofel.ini"), profile_(profile) {}

std::string TPlugInSettings::ReadSetupValue(std::string_view key) const {
    return ProfileFile(iniFile_).ReadString(kSetupSection, key, "");
}

bool TPlugInSettings::SetupChecked(std::string_view key) const {
    return ReadSetupValue(key) == "True";
}

int TPlugInSettings::TimeOutSeconds() const {
    const int seconds = StrToIntDef(ReadSetupValue("TimeOut_Text"), kDefaultTimeOutSeconds);
    return seconds > 0 ? seconds : kDefaultTimeOutSeconds;
}

std::string TPlugInSettings::ProxyAddress() const {
    if (profile_.UsesIEProxy && SetupChecked("UseIEProxy_Checked")) {
        TProxySettingsRec desktop;
        GetIEProxySettings(desktop);
        return desktop.Enabled ? ProxyOf(desktop.Host, desktop.Port) : std::string();
    }
    if (SetupChecked("UseProxy_Checked")) {
        return ProxyOf(TrimBlanks(ReadSetupValue("ProxyServer_Text")),
                       TrimBlanks(ReadSetupValue("ProxyPort_Text")));
    }
    return {};
}

std::string TPlugInSettings::BaseURL() const {
    std::string url = ProfileFile(iniFile_).ReadString(profile_.Section, "BaseURL", "");
    if (url.empty()) {
        url = profile_.DefaultBaseURL;
    }
    while (!url.empty() && url.back() == '/') {
        url.pop_back();
    }
    return url;
}

std::string TPlugInSettings::TopURL() const {
    std::string url = ProfileFile(iniFile_).ReadString(profile_.Section, "TopURL", "");
    return url.empty() ? BaseURL() + "/" : url;
}

int TPlugInSettings::WaitMs() const {
    const int ms = ProfileFile(iniFile_).ReadInteger(profile_.Section, profile_.WaitKey,
                                                     profile_.DefaultWaitMs);
    return ms > 0 ? ms : 0;
}

std::int64_t TPlugInSettings::MaxFileBytes() const {
    const int bytes = ProfileFile(iniFile_).ReadInteger(profile_.Section, "MaxFileBytes", 0);
    return bytes > 0 ? bytes : kDefaultMaxFileBytes;
}

} // namespace kurofel
