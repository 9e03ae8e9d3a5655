#include "plugins/core/PlugInSettings.h"

#include "plugins/core/PlugInEngine.h"
#include "settings/LockedFileUpdate.h"
#include "tests/support/Cp932Text.h"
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
    EXPECT_EQ(pelbo.WaitMs(), 200); // a wait below 0 is no wait the store can be given
    EXPECT_EQ(pelbo.MaxFileBytes(), 20 * 1024 * 1024);
}

TEST_F(PlugInSettingsTest, NumbersOutsideTheirUseGiveTheDefaultAndOneWarning) {
    using Reader = std::int64_t (*)(const TPlugInSettings&);
    const Reader timeOut = [](const TPlugInSettings& s) -> std::int64_t {
        return s.TimeOutSeconds();
    };
    const Reader wait = [](const TPlugInSettings& s) -> std::int64_t { return s.WaitMs(); };
    const Reader maxBytes = [](const TPlugInSettings& s) { return s.MaxFileBytes(); };
    const Reader proxyPort = [](const TPlugInSettings& s) -> std::int64_t {
        const std::string proxy = s.ProxyAddress();
        return std::stoll(proxy.substr(proxy.rfind(':') + 1));
    };
    struct Case {
        const char* ini;
        Reader read;
        std::int64_t expected;
        const char* warning; // the section, key and value it names; nullptr: none
    };
    const char* const proxy = "[TSetup]\r\nUseProxy_Checked=True\r\nProxyServer_Text=p.example\r\n";
    for (const Case& c : {
             Case{"[TSetup]\r\nTimeOut_Text=abc\r\n", timeOut, 60, "[TSetup] TimeOut_Text=abc"},
             Case{"[TSetup]\r\nTimeOut_Text=-5\r\n", timeOut, 60, "[TSetup] TimeOut_Text=-5"},
             Case{"[TSetup]\r\nTimeOut_Text=0\r\n", timeOut, 60, "[TSetup] TimeOut_Text=0"},
             Case{"[TSetup]\r\nTimeOut_Text=99999999\r\n", timeOut, 60,
                  "[TSetup] TimeOut_Text=99999999"},
             Case{"[TSetup]\r\n", timeOut, 60, nullptr},
             Case{"[Tomoriva]\r\nPageWaitMs=-1\r\n", wait, 5000, "[Tomoriva] PageWaitMs=-1"},
             Case{"[Tomoriva]\r\nPageWaitMs=fast\r\n", wait, 5000, "[Tomoriva] PageWaitMs=fast"},
             Case{"[Tomoriva]\r\nPageWaitMs=0\r\n", wait, 0, nullptr},
             Case{"[Tomoriva]\r\nMaxFileBytes=0\r\n", maxBytes, 20 * 1024 * 1024,
                  "[Tomoriva] MaxFileBytes=0"},
             Case{"[Tomoriva]\r\nMaxFileBytes=3000000000\r\n", maxBytes, 20 * 1024 * 1024,
                  "[Tomoriva] MaxFileBytes=3000000000"},
             Case{"[Tomoriva]\r\nMaxFileBytes=1\r\n", maxBytes, 1, nullptr},
             Case{"ProxyPort_Text=http\r\n", proxyPort, 80, "[TSetup] ProxyPort_Text=http"},
             Case{"ProxyPort_Text=0\r\n", proxyPort, 80, "[TSetup] ProxyPort_Text=0"},
             Case{"ProxyPort_Text=65536\r\n", proxyPort, 80, "[TSetup] ProxyPort_Text=65536"},
             Case{"ProxyPort_Text=\r\n", proxyPort, 80, nullptr},
             Case{"ProxyPort_Text=65535\r\n", proxyPort, 65535, nullptr},
         }) {
        SCOPED_TRACE(c.ini);
        WriteIni(c.read == proxyPort ? std::string(proxy) + c.ini : std::string(c.ini));
        TPlugInSettings settings(folder.Path(), TomorivaProfile());
        std::vector<std::string> lines;
        settings.Report().SetWriter([&](std::string_view line, bool isError) {
            EXPECT_FALSE(isError);
            lines.emplace_back(line);
            return true;
        });
        EXPECT_EQ(c.read(settings), c.expected);
        EXPECT_EQ(c.read(settings), c.expected);
        if (c.warning == nullptr) {
            EXPECT_TRUE(lines.empty());
        } else {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_NE(lines[0].find(std::string(c.warning) + " ("), std::string::npos)
                << test::Utf8(lines[0]);
        }
    }
}

// The plug-ins find the settings file by itself; a warning of theirs must reach the log
// they share with the main program.
TEST_F(PlugInSettingsTest, WarningsAndAnUnreadableFileReachThePlugInsLog) {
    WriteIni("[TSetup]\r\nTimeOut_Text=-1\r\n");
    {
        TPlugInEngine engine(TomorivaProfile(), folder.Path());
        engine.Activate();
        EXPECT_EQ(engine.Settings().TimeOutSeconds(), 60);
        EXPECT_EQ(engine.Settings().TimeOutSeconds(), 60);
    }
    const std::string tooLarge = std::string(kMaxSettingsFileBytes + 1, ';');
    WriteIni(tooLarge);
    {
        TPlugInEngine engine(PelboProfile(), folder.Path());
        engine.Activate();
        EXPECT_EQ(engine.Settings().BaseURL(), "http://pelbo.localhost:18080");
        EXPECT_FALSE(engine.Settings().SetupChecked("DLLComic_Checked"));
    }
    EXPECT_EQ(folder.ReadFile("Kurofel.ini"), tooLarge);
    const std::string log = folder.ReadFile("Kurofel.log");
    const std::string warning =
        "設定の値が正しくないので既定値を使います: [TSetup] TimeOut_Text=-1 (既定値 60)\r\n";
    const std::string error =
        "設定ファイルを読み込めないので既定値を使います. ファイルは書き換えません: " +
        (folder / "Kurofel.ini").string();
    EXPECT_NE(log.find(warning), std::string::npos) << test::Utf8(log);
    EXPECT_EQ(log.find(warning), log.rfind(warning));
    EXPECT_NE(log.find(error), std::string::npos) << test::Utf8(log);
    EXPECT_EQ(log.find(error), log.rfind(error));
    EXPECT_NE(log.find("(C.ERROR)", log.find(error)), std::string::npos);
}

} // namespace
} // namespace kurofel
