#include "plugins/core/UrlForLog.h"

#include <gtest/gtest.h>

namespace kurofel {
namespace {

TEST(UrlForLogTest, DropsTheUserPartOnly) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://user:pass@host:8080/a?b=c@d", "http://host:8080/a?b=c@d"},
        {"https://user@host/", "https://host/"},
        {"http://us@er:p@ss@host", "http://host"},
        {"http://host/path@x", "http://host/path@x"},
        {"http://host?q=a@b", "http://host?q=a@b"},
        {"http://host#a@b", "http://host#a@b"},
        {"not a url @ all", "not a url @ all"},
        {"", ""},
    };
    for (const auto& [url, shown] : cases) {
        EXPECT_EQ(UrlForLog(url), shown) << url;
    }
}

} // namespace
} // namespace kurofel
