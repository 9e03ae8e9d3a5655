#include "plugins/core/PlugInSettings.h"

#include "tests/support/ScopedEnv.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

namespace kurofel {
namespace {

using test::ScopedEnv;

class PlugInSettingsTest : public ::testing::Test {
protected:
    void WriteIni(std::string_view text) { folder.WriteFile("Kurofel.ini", text); }

    test::TempProgramFolder folder;
    TPlugInSettings tomoriva{folder.Path(), TomorivaProfile()};
    TPlugInSettings pelbo{folder.Path(), PelboProfile()};
};

TEST_F(PlugInSettingsTest, SetupValuesAreReadAnewOnEveryCall) {
    EXPECT_EQ(tomoriva.ReadSetupValue("DLLBunko_Checked"), "");
    WriteIni("[TSetup]\r\nDLLBunko_Checked=True\r\nDLLComic_Checked=true\r\n");
    EXPECT_EQ(tomoriva.ReadSetupValue("DLLBunko_Checked"), "True");
    EXPECT_TRUE(tomoriva.SetupChecked("DLLBunko_Checked"));
    EXPECT_FALSE(tomoriva.SetupChecked("DLLComic_Checked"));
    EXPECT_FALSE(tomoriva.SetupChecked("DLLBooks_Checked"));

    WriteIni("[TSetup]\r\nDLLBunko_Checked=False\r\n");
    EXPECT_FALSE(tomoriva.SetupChecked("DLLBunko_Checked"));
}

TEST_F(PlugInSettingsTest, TimeOutIsAWholeNumberAboveZeroOr60) {
    const std::pair<const char*, int> cases[] = {
        {"", 60}, {"abc", 60}, {"0", 60}, {"-5", 60}, {"1.5", 60}, {"15", 15}, {" 7 ", 7},
    };
    for (const auto& [text, seconds] : cases) {
        WriteIni(std::string("[TSetup]\r\nTimeOut_Text=") + text + "\r\n");
        EXPECT_EQ(tomoriva.TimeOutSeconds(), seconds) << text;
    }
}

TEST_F(PlugInSettingsTest, ProxyFromTheSettingsOrTheDesktop) {
    ScopedEnv httpProxy("http_proxy", "http://desk.example:3128/");
    ScopedEnv upperProxy("HTTP_PROXY", nullptr);
    struct Case {
        const char* ini;
        std::string tomoriva;
        std::string pelbo;
    };
    const Case cases[] = {
        {"", "", ""},
        {"UseProxy_Checked=True\r\nProxyServer_Text= proxy.example \r\nProxyPort_Text= 8080\r\n",
         "proxy.example:8080", "proxy.example:8080"},
        {"UseProxy_Checked=true\r\nProxyServer_Text=proxy.example\r\nProxyPort_Text=8080\r\n", "",
         ""},
        {"UseProxy_Checked=True\r\nProxyServer_Text=proxy.example\r\n", "proxy.example:80",
         "proxy.example:80"},
        {"UseProxy_Checked=True\r\nProxyServer_Text=::1\r\nProxyPort_Text=8080\r\n", "[::1]:8080",
         "[::1]:8080"},
        {"UseProxy_Checked=True\r\nProxyPort_Text=8080\r\n", "", ""},
        // Only the first plug-in takes the desktop's proxy; it wins over the settings.
        {"UseIEProxy_Checked=True\r\nUseProxy_Checked=True\r\nProxyServer_Text=proxy.example\r\n"
         "ProxyPort_Text=8080\r\n",
         "desk.example:3128", "proxy.example:8080"},
    };
    for (const auto& c : cases) {
        WriteIni(std::string("[TSetup]\r\n") + c.ini);
        EXPECT_EQ(tomoriva.ProxyAddress(), c.tomoriva) << c.ini;
        EXPECT_EQ(pelbo.ProxyAddress(), c.pelbo) << c.ini;
    }
}

TEST_F(PlugInSettingsTest, DesktopProxyOffMeansDirect) {
    ScopedEnv httpProxy("http_proxy", nullptr);
    ScopedEnv upperProxy("HTTP_PROXY", nullptr);
    WriteIni("[TSetup]\r\nUseIEProxy_Checked=True\r\nUseProxy_Checked=True\r\n"
             "ProxyServer_Text=proxy.example\r\n");
    EXPECT_EQ(tomoriva.ProxyAddress(), "");
}

TEST_F(PlugInSettingsTest, OwnSectionDefaults) {
    EXPECT_EQ(tomoriva.BaseURL(), "http://tomo-riva.localhost:18080");
    EXPECT_EQ(tomoriva.TopURL(), "http://tomo-riva.localhost:18080/");
    EXPECT_EQ(tomoriva.WaitMs(), 5000);
    EXPECT_EQ(pelbo.BaseURL(), "http://pelbo.localhost:18080");
    EXPECT_EQ(pelbo.TopURL(), "http://pelbo.localhost:18080/");
    EXPECT_EQ(pelbo.WaitMs(), 200);
    EXPECT_EQ(pelbo.MaxFileBytes(), 20 * 1024 * 1024);
}

TEST_F(PlugInSettingsTest, OwnSectionValues) {
    WriteIni("[Tomoriva]\r\nBaseURL=http://127.0.0.1:9000/\r\nPageWaitMs=0\r\nItemWaitMs=7\r\n"
             "MaxFileBytes=1000\r\n"
             "[Pelbo]\r\nBaseURL=http://127.0.0.1:9001\r\nTopURL=http://127.0.0.1:9001/top\r\n"
             "ItemWaitMs=-3\r\nPageWaitMs=9\r\nMaxFileBytes=0\r\n");
    EXPECT_EQ(tomoriva.BaseURL(), "http://127.0.0.1:9000");
    EXPECT_EQ(tomoriva.TopURL(), "http://127.0.0.1:9000/");
    EXPECT_EQ(tomoriva.WaitMs(), 0);
    EXPECT_EQ(tomoriva.MaxFileBytes(), 1000);
    EXPECT_EQ(pelbo.BaseURL(), "http://127.0.0.1:9001");
    EXPECT_EQ(pelbo.TopURL(), "http://127.0.0.1:9001/top");
    EXPECT_EQ(pelbo.WaitMs(), 0);
    EXPECT_EQ(pelbo.MaxFileBytes(), 20 * 1024 * 1024);
}

} // namespace
} // namespace kurofel
