// The display of a program. A program that can do its work without a window (an automatic run
// from a timer, a plug-in's download run) takes the offscreen platform whenever it cannot open
// a display, whatever the reason: none is named, the server named has gone (a session's
// variables kept after its logout), does not answer (frozen) or refuses this user, or Qt
// cannot open it (its platform plug-in is missing or does not load). That platform warns on
// every window that it cannot do what a window system does ("This plugin does not support
// raise()"); a scheduled job's output is mailed to its user, so those notices, and what Qt
// said of the displays it could not open, are kept off stderr while every other message still
// reaches it. A program that needs its window and cannot open a display ends with status 1
// and a line that says so with Qt's reason, on stderr and in the log, never with Qt's abort.
// A display server that goes away while a program runs on it ends the program with status 1
// and a line that says so, on stderr and in the log.
#pragma once

#include <QApplication>
#include <QString>
#include <QtGlobal>

#include <memory>

namespace kurofel {

class TLogFile;

// For a program that can work without a window; call before the QApplication is made. Forgets
// DISPLAY and WAYLAND_DISPLAY when their servers cannot be used (Qt, and the programs this one
// starts, then do not try them); when neither is left, chooses the offscreen platform and
// returns true. Otherwise Qt is to try the platform it would choose and fall back to the
// offscreen platform when it cannot open that.
bool UseOffscreenWithoutDisplay();

// The application, made so that a display Qt cannot open ends the process with status 1 and
// a line naming the display and Qt's reason, rather than with Qt's abort.
std::unique_ptr<QApplication> MakeApplication(int& argc, char** argv);

// While it lives, the line that the display has gone goes to `log`, the program's own, when
// that is on (and ends it); otherwise, and without one, it goes to a log of its own.
class LogOfLostDisplay {
public:
    explicit LogOfLostDisplay(TLogFile& log);
    ~LogOfLostDisplay();
    LogOfLostDisplay(const LogOfLostDisplay&) = delete;
    LogOfLostDisplay& operator=(const LogOfLostDisplay&) = delete;
};

// Whether a message is one of those notices: a warning that a window operation is missing.
bool IsOffscreenWindowNotice(QtMsgType type, const QString& message);

// Whether a message is Qt's last word on a display server that has gone; Qt ends the process
// right after it.
bool IsLostDisplayMessage(QtMsgType type, const QString& message);

// The line that tells that no display could be opened, naming what DISPLAY and
// WAYLAND_DISPLAY hold.
QString NoDisplayText();

// The line that tells that the display has gone while the program ran.
QString LostDisplayText();

} // namespace kurofel
