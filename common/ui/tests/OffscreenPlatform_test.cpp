/*
 * Checks IsOffscreenWindowNotice against a table of cases. Only warning-level messages that
 * exactly state a window operation the plugin lacks count as notices. The same text at critical
 * level, a text with added words, a service warning and a font warning do not.
 */
#include "common/ui/OffscreenPlatform.h"

#include <gtest/gtest.h>

namespace kurofel {
namespace {

TEST(OffscreenPlatformTest, OnlyTheWarningsOfMissingWindowOperationsAreNotices) {
    const struct {
        QtMsgType type;
        const char* message;
        bool notice;
    } cases[] = {
        {QtWarningMsg, "This plugin does not support propagateSizeHints()", true},
        {QtWarningMsg, "This plugin does not support raise()", true},
        {QtWarningMsg, "This plugin does not support grabbing the keyboard", true},
        {QtCriticalMsg, "This plugin does not support raise()", false},
        {QtWarningMsg, "This plugin does not support raise() twice", false},
        {QtWarningMsg, "This plugin does not support QPlatformServices::openUrl() for 'x'.", false},
        {QtWarningMsg, "QFont::setPointSizeF: Point size <= 0 (0), must be greater than 0", false},
    };
    for (const auto& c : cases) {
        // Streaming the message names the failing case in the test output.
        EXPECT_EQ(IsOffscreenWindowNotice(c.type, c.message), c.notice) << c.message;
    }
}

} // namespace
} // namespace kurofel
