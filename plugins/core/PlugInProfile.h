// What sets the two store plug-ins apart on the common skeleton: their section of
// Kurofel.ini, their default store address, their HTTP manners, the wait between their
// requests and the texts of their run.
#pragma once

#include <string>

namespace kurofel {

// Texts are CP932.
struct PlugInProfile {
    // The plug-in's own section of Kurofel.ini, named after the program.
    std::string Section;
    // The store's address when the section names none.
    std::string DefaultBaseURL;
    std::string UserAgent;
    std::string Accept;
    // Whether UseIEProxy_Checked is honoured (the desktop's proxy).
    bool UsesIEProxy = false;
    // Whether cookies set by the server are sent back within a request.
    bool AcceptsCookies = false;
    // The key and default of the wait after each request.
    std::string WaitKey;
    int DefaultWaitMs = 0;
    // The message line that opens every run.
    std::string RunTitle;
    // The panel caption set before the run; empty leaves the caption alone.
    std::string RunCaption;
    // The error line logged for an exception of the run; empty hands the exception to the
    // application's handler instead.
    std::string RunFailure;
    // Window caption and, where the plug-in has a settings page, the caption of the window
    // in settings mode. The windows carry their own captions only: no application name is
    // added to them.
    std::string WindowCaption;
    std::string SettingsCaption;
};

// The first store's plug-in, Tomoriva.
const PlugInProfile& TomorivaProfile();
// The second store's plug-in, Pelbo.
const PlugInProfile& PelboProfile();

} // namespace kurofel
