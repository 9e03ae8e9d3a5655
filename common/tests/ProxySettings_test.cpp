/*
 * Tests how GetIEProxySettings fills a TProxySettingsRec from the http_proxy variable, falling
 * back to HTTP_PROXY when the lower-case one is unset or empty. A usable value gives host and port
 * and sets Enabled. Anything else clears them and leaves Enabled false. ScopedVariable keeps each
 * test's variables from reaching later tests.
 */
#include "common/ProxySettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace kurofel {
namespace {

// Sets or removes an environment variable for one test and puts it back afterwards.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        // The old value is copied, since a setenv on the same name may leave the pointer getenv
        // returned invalid.
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        Set(value);
    }
    // A variable that had no value before is unset again.
    ~ScopedVariable() { Set(old_ ? old_->c_str() : nullptr); }
    // Copying is deleted so each variable is restored only once.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

    void Set(const char* value) {
        if (value) {
            setenv(name_, value, 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(ProxySettings, HostAndPortComeFromTheHttpProxyVariable) {
    ScopedVariable lower("http_proxy", nullptr);
    // Both spellings start unset, so only the lower-case value set in each case counts.
    ScopedVariable upper("HTTP_PROXY", nullptr);
    const struct {
        const char* value;
        const char* host; // nullptr: no proxy
        const char* port;
    } cases[] = {
        {"http://gate:8080/", "gate", "8080"},
        {"gate:8080", "gate", "8080"},
        {" HTTP://user:p@ss@gate.example.jp:3128/path?q#f ", "gate.example.jp", "3128"},
        {"http://[::1]:3128", "[::1]", "3128"},
        {"192.0.2.7:80", "192.0.2.7", "80"},
        {nullptr, nullptr, nullptr},
        {"", nullptr, nullptr},
        {"http://gate/", nullptr, nullptr},
        {"gate:", nullptr, nullptr},
        {":8080", nullptr, nullptr},
        {"gate:80x", nullptr, nullptr},
        {"gate:0", nullptr, nullptr},
        {"gate:65536", nullptr, nullptr},
        {"gate:8080:1", nullptr, nullptr},
        {"[::1]", nullptr, nullptr},
        {"socks5://gate:1080", nullptr, nullptr},
        {"https://gate:443", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        lower.Set(c.value);
        // The record starts with stale values to show that every field, StartPage included, is
        // overwritten.
        TProxySettingsRec rec{true, "old", "1", "old"};
        // Accepted: an optional http scheme in any case, blanks around, user info up to the last
        // @, a path after the port and a bracketed IPv6 host. The port must be digits from 1 to
        // 65535; other schemes, a missing host or port, or a second colon give no proxy.
        GetIEProxySettings(rec);
        const std::string value = c.value ? c.value : "(unset)";
        EXPECT_EQ(rec.Enabled, c.host != nullptr) << value;
        EXPECT_EQ(rec.Host, c.host ? c.host : "") << value;
        EXPECT_EQ(rec.Port, c.port ? c.port : "") << value;
        EXPECT_EQ(rec.StartPage, "") << value;
    }
}

TEST(ProxySettings, TheUpperCaseVariableCountsWhenTheLowerCaseOneIsUnsetOrEmpty) {
    ScopedVariable lower("http_proxy", nullptr);
    ScopedVariable upper("HTTP_PROXY", "upper:8000");
    TProxySettingsRec rec;
    GetIEProxySettings(rec);
    EXPECT_EQ(rec.Host, "upper");

    lower.Set("");
    GetIEProxySettings(rec);
    EXPECT_EQ(rec.Host, "upper");

    lower.Set("lower:8001");
    GetIEProxySettings(rec);
    EXPECT_EQ(rec.Host, "lower");
    EXPECT_EQ(rec.Port, "8001");
}

} // namespace
} // namespace kurofel
