// The display of a program. A program that can do its work without a window (an automatic run
// from a timer, a plug-in's download run) takes the offscreen platform when no display server
// answers: none is named, or the one named has gone (a session's variables kept after its
// logout). That platform warns on every window that it cannot do what a window system does
// ("This plugin does not support raise()"); a scheduled job's output is mailed to its user, so
// those notices are kept off stderr while every other message still reaches it. A program that
// needs its window and cannot open a display ends with status 1 and a line that says so,
// never with Qt's abort.
#pragma once

#include <QApplication>
#include <QString>
#include <QtGlobal>

#include <memory>

namespace kurofel {

// For a program that can work without a window; call before the QApplication is made. Forgets
// DISPLAY and WAYLAND_DISPLAY when their servers do not answer (Qt, and the programs this one
// starts, then do not try them); when neither is left, chooses the offscreen platform and drops
// its window notices from Qt's messages, and returns true.
bool UseOffscreenWithoutDisplay();

// The application, made so that a display Qt cannot open ends the process with status 1 and
// a line on stderr naming the display, rather than with Qt's abort.
std::unique_ptr<QApplication> MakeApplication(int& argc, char** argv);

// Whether a message is one of those notices: a warning that a window operation is missing.
bool IsOffscreenWindowNotice(QtMsgType type, const QString& message);

// The line that tells that no display could be opened, naming what DISPLAY and
// WAYLAND_DISPLAY hold.
QString NoDisplayText();

} // namespace kurofel
