/*
 * Holds the two store plug-ins' fixed profiles, each built once as a function-local static and
 * handed out by reference.
 */
#include "plugins/core/PlugInProfile.h"

namespace kurofel {
namespace {

// One Accept header is shared by both profiles.
constexpr const char* kAccept = "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*";

} // namespace

const PlugInProfile& TomorivaProfile() {
    // The designated initializers must follow the member order of PlugInProfile.
    static const PlugInProfile profile{
        .Section = "Tomoriva",
        .DefaultBaseURL = "http://tomo-riva.localhost:18080",
        .UserAgent = "Mozilla/4.0 (compatible)",
        .Accept = kAccept,
        .UsesIEProxy = true,
        .AcceptsCookies = true,
        .WaitKey = "PageWaitMs",
        .DefaultWaitMs = 5000,
        .RunTitle = "*** トモリバDLL ***",
        .RunCaption = "",
        .RunFailure = "",
        .WindowCaption = "トモリバデータダウンロード中...",
        .SettingsCaption = "トモリバプラグイン設定",
    };
    return profile;
}

const PlugInProfile& PelboProfile() {
    // A non-empty RunCaption and RunFailure make ExecDownload set the panel caption and log a
    // failure line instead of calling AppException.
    static const PlugInProfile profile{
        .Section = "Pelbo",
        .DefaultBaseURL = "http://pelbo.localhost:18080",
        .UserAgent = "Mozilla/3.0 (compatible)",
        .Accept = kAccept,
        .UsesIEProxy = false,
        .AcceptsCookies = false,
        .WaitKey = "ItemWaitMs",
        .DefaultWaitMs = 200,
        .RunTitle = "*** Pelbo DLL ***",
        .RunCaption = "Pelboダウンロード",
        .RunFailure = "Pelbo失敗.",
        .WindowCaption = "Pelboデータダウンロード中...",
        .SettingsCaption = "",
    };
    return profile;
}

} // namespace kurofel
