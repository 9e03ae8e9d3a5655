// The proxy the user's desktop session names for HTTP: the http_proxy variable (or
// HTTP_PROXY) of the environment, in the form http://[user:pass@]host:port/ or
// host:port.
#pragma once

#include <string>

namespace kurofel {

struct TProxySettingsRec {
    bool Enabled = false;
    std::string Host;
    std::string Port;
    std::string StartPage; // no environment variable names a start page; always empty
};

// Enabled, with Host and Port, only when the variable names both; otherwise the
// record is empty and disabled.
void GetIEProxySettings(TProxySettingsRec& rec);

} // namespace kurofel
