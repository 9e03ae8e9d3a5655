#include "common/ui/OffscreenPlatform.h"

#include "platform/DisplayProbe.h"

#include <QStringList>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace kurofel {

namespace {

// A server that answers at all does so at once; this bounds the wait for a remote one.
constexpr int kProbeTimeLimitMs = 3000;

const char* ValueOf(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

QtMessageHandler previousHandler = nullptr;
std::atomic<bool> offscreen = false;
std::atomic<bool> makingApplication = false;

// What Qt says while the application is made, passed on once it has been made: when Qt then
// finds no window system it can open, its English account of each attempt gives way to the
// one line the user reads.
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

void ProgramMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (makingApplication) {
        if (type == QtFatalMsg) {
            // Qt found no window system it could open and would abort now.
            std::fputs((NoDisplayText() + "\n").toUtf8().constData(), stderr);
            std::fflush(stderr);
            std::_Exit(1);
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

QString NoDisplayText() {
    QStringList named;
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        if (const char* value = ValueOf(variable)) {
            named << QString("%1=%2").arg(variable, QString::fromLocal8Bit(value));
        }
    }
    return QString("画面(ディスプレイ)を開けないため、起動できません (%1)")
        .arg(named.isEmpty() ? QString("DISPLAY も WAYLAND_DISPLAY も設定されていません")
                             : named.join(", "));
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
    if (ValueOf("DISPLAY") != nullptr || ValueOf("WAYLAND_DISPLAY") != nullptr) {
        return false;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    offscreen = true;
    InstallHandler();
    return true;
}

std::unique_ptr<QApplication> MakeApplication(int& argc, char** argv) {
    InstallHandler();
    makingApplication = true;
    auto application = std::make_unique<QApplication>(argc, argv);
    makingApplication = false;
    for (const HeldMessage& held : std::exchange(heldMessages, {})) {
        const QMessageLogContext context(nullptr, 0, nullptr, held.category.constData());
        ProgramMessages(held.type, context, held.text);
    }
    return application;
}

} // namespace kurofel
