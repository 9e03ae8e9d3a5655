// The offscreen platform for a program started without a display (an automatic run from a
// timer). That platform warns on every window that it cannot do what a window system does
// ("This plugin does not support raise()"); a scheduled job's output is mailed to its user, so
// those notices are kept off stderr while every other message still reaches it.
#pragma once

#include <QString>
#include <QtGlobal>

namespace kurofel {

// When neither DISPLAY nor WAYLAND_DISPLAY is set: chooses the offscreen platform and drops
// its window notices from Qt's messages; true then. Call before the QApplication is made.
bool UseOffscreenWithoutDisplay();

// Whether a message is one of those notices: a warning that a window operation is missing.
bool IsOffscreenWindowNotice(QtMsgType type, const QString& message);

} // namespace kurofel
