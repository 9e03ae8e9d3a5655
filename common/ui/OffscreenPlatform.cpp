#include "common/ui/OffscreenPlatform.h"

#include <QStringList>

#include <cstdlib>

namespace kurofel {

namespace {

bool IsSet(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

QtMessageHandler previousHandler = nullptr;

void DropOffscreenWindowNotices(QtMsgType type, const QMessageLogContext& context,
                                const QString& message) {
    if (!IsOffscreenWindowNotice(type, message) && previousHandler != nullptr) {
        previousHandler(type, context, message);
    }
}

} // namespace

bool IsOffscreenWindowNotice(QtMsgType type, const QString& message) {
    // What a platform without windows says for each window operation it leaves out. Its
    // other "does not support" warnings (opening a URL, OpenGL, fonts) tell of real failures.
    static const QStringList notices = {
        "This plugin does not support setParent!",
        "This plugin does not support raise()",
        "This plugin does not support lower()",
        "This plugin does not support propagateSizeHints()",
        "This plugin does not support setting window opacity",
        "This plugin does not support setting window masks",
        "This plugin does not support grabbing the keyboard",
        "This plugin does not support grabbing the mouse",
    };
    return type == QtWarningMsg && notices.contains(message);
}

bool UseOffscreenWithoutDisplay() {
    if (IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY")) {
        return false;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt gives its default handler back when none was installed before.
    if (previousHandler == nullptr) {
        previousHandler = qInstallMessageHandler(DropOffscreenWindowNotices);
    }
    return true;
}

} // namespace kurofel
