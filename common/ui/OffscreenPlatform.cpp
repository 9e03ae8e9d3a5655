#include "common/ui/OffscreenPlatform.h"

#include "common/ControlBytes.h"
#include "common/Exceptions.h"
#include "common/LogFile.h"
#include "platform/DisplayProbe.h"
#include "platform/ErrorOutput.h"
#include "platform/cp932.h"

#include <QGuiApplication>
#include <QStringList>

#include <atomic>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace kurofel {

namespace {

// A server that answers at all does so at once; this bounds the wait for a remote one, or
// one that has frozen.
constexpr int kProbeTimeLimitMs = 3000;

const char* ValueOf(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

QtMessageHandler previousHandler = nullptr;
std::atomic<bool> offscreen = false;
std::atomic<bool> makingApplication = false;
// Qt may fall back to the offscreen platform: the program can work without a window.
bool mayFallBack = false;
TLogFile* programLog = nullptr;

// What Qt says while the application is made, passed on once it has been made: when Qt then
// finds no window system it can open, its English account of each attempt becomes the reason
// in the one line the user reads.
struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};
std::vector<HeldMessage> heldMessages;

void PassOn(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (previousHandler != nullptr) {
        previousHandler(type, context, message);
    }
}

// `line` (UTF-8) as one error line of the log and of stderr, both without control bytes;
// then the end with status 1.
[[noreturn]] void EndWithLine(const QString& line) {
    const std::string text = cp932::FromUtf8(FilterControlBytes(line.toStdString()));
    if (programLog != nullptr && programLog->Active()) {
        try {
            programLog->WriteLog(text, true);
            programLog->SetActive(false);
        } catch (const Exception&) {
            // The line on stderr and the exit status still tell.
        }
    } else {
        WriteProgramLogError(text);
    }
    WriteErrorLine(text);
    std::_Exit(1);
}

// The line for a display Qt could not open, with what Qt said of each attempt.
QString UnopenedDisplayText() {
    QStringList reasons;
    for (const HeldMessage& held : heldMessages) {
        reasons << held.text.simplified();
    }
    return reasons.isEmpty() ? NoDisplayText() : NoDisplayText() + ": " + reasons.join(" / ");
}

void ProgramMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (IsLostDisplayMessage(type, message)) {
        EndWithLine(LostDisplayText());
    }
    if (makingApplication) {
        if (type == QtFatalMsg) {
            // Qt found no window system it could open and would abort now; its own closing
            // words only advise reinstalling.
            EndWithLine(UnopenedDisplayText());
        }
        heldMessages.push_back({type, context.category, message});
        return;
    }
    if (offscreen && IsOffscreenWindowNotice(type, message)) {
        return;
    }
    PassOn(type, context, message);
}

void InstallHandler() {
    // Qt gives its default handler back when none was installed before.
    if (previousHandler == nullptr) {
        previousHandler = qInstallMessageHandler(ProgramMessages);
    }
}

// What DISPLAY and WAYLAND_DISPLAY hold.
QString NamedDisplays() {
    QStringList named;
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        if (const char* value = ValueOf(variable)) {
            named << QString("%1=%2").arg(variable, QString::fromLocal8Bit(value));
        }
    }
    return named.isEmpty() ? QString("DISPLAY も WAYLAND_DISPLAY も設定されていません")
                           : named.join(", ");
}

// The platforms Qt is to try for the displays that are left, the offscreen one last. One the
// user named keeps its place; otherwise Wayland comes before X, as Qt takes them.
QByteArray PlatformsWithFallBack() {
    QByteArray platforms = qgetenv("QT_QPA_PLATFORM");
    if (platforms.isEmpty()) {
        QByteArrayList left;
        if (ValueOf("WAYLAND_DISPLAY") != nullptr) {
            left << "wayland";
        }
        if (ValueOf("DISPLAY") != nullptr) {
            left << "xcb";
        }
        platforms = left.join(';');
    }
    for (const QByteArray& platform : platforms.split(';')) {
        // A name may carry its arguments behind a colon.
        if (platform.split(':').front().trimmed() == "offscreen") {
            return platforms;
        }
    }
    return platforms + ";offscreen";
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

bool IsLostDisplayMessage(QtMsgType type, const QString& message) {
    // The X platform says one of these when its connection breaks (from its own check of the
    // connection, or from Xlib's handler of a broken one) and then calls exit(1); the Wayland
    // platform says the other and ends likewise.
    return (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) &&
           (message.startsWith("The X11 connection broke") ||
            message.startsWith("The Wayland connection broke"));
}

QString NoDisplayText() {
    return QString("画面(ディスプレイ)を開けないため、起動できません (%1)").arg(NamedDisplays());
}

QString LostDisplayText() {
    return QString("画面(ディスプレイ)との接続が切れたため、処理を中断して終了しました (%1)")
        .arg(NamedDisplays());
}

bool UseOffscreenWithoutDisplay() {
    if (const char* display = ValueOf("DISPLAY");
        display != nullptr && !XDisplayAnswers(display, kProbeTimeLimitMs)) {
        ::unsetenv("DISPLAY");
    }
    if (const char* wayland = ValueOf("WAYLAND_DISPLAY");
        wayland != nullptr &&
        !WaylandDisplayAnswers(wayland, std::getenv("XDG_RUNTIME_DIR"), kProbeTimeLimitMs)) {
        ::unsetenv("WAYLAND_DISPLAY");
    }
    mayFallBack = true;
    InstallHandler();
    if (ValueOf("DISPLAY") != nullptr || ValueOf("WAYLAND_DISPLAY") != nullptr) {
        ::setenv("QT_QPA_PLATFORM", PlatformsWithFallBack().constData(), 1);
        return false;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    offscreen = true;
    return true;
}

std::unique_ptr<QApplication> MakeApplication(int& argc, char** argv) {
    InstallHandler();
    makingApplication = true;
    auto application = std::make_unique<QApplication>(argc, argv);
    makingApplication = false;
    std::vector<HeldMessage> held = std::exchange(heldMessages, {});
    if (mayFallBack && QGuiApplication::platformName() == "offscreen") {
        offscreen = true;
        // What Qt said of the platforms it tried before is no failure of a program that
        // works without a window.
        std::erase_if(held, [](const HeldMessage& message) {
            return message.category.startsWith("qt.qpa.");
        });
    }
    for (const HeldMessage& message : held) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
        ProgramMessages(message.type, context, message.text);
    }
    return application;
}

LogOfLostDisplay::LogOfLostDisplay(TLogFile& log) {
    programLog = &log;
}

LogOfLostDisplay::~LogOfLostDisplay() {
    programLog = nullptr;
}

} // namespace kurofel
