// The log viewer: the shared log file, read once when the window first comes up and shown
// read-only. A new look at the log takes a new window.
#pragma once

#include "settings/RegistryStore.h"

#include <QDialog>

#include <exception>
#include <filesystem>
#include <functional>

class QPlainTextEdit;
class QPushButton;

namespace kurofel {

class SetupConfig;

class TFormLog : public QDialog {
    Q_OBJECT

public:
    // Where a failure to read the log or to keep the placement goes: the application's
    // handler (status bar and log).
    using ErrorHandler = std::function<void(const std::exception& error)>;

    // A top-level window of its own, with no parent; it frees itself when closed. `logFile`
    // is the log component's file, `setup` gives the font; both must outlive the window. The
    // window's placement is kept in `registry`.
    TFormLog(std::filesystem::path logFile, const SetupConfig& setup, RegistryStore registry,
             ErrorHandler onError);

    // The first activation: the settings' font, then the whole log. Raises EInOutError
    // when the log cannot be read, leaving the text empty.
    void FormActivate();

    // Keeps the window's placement, then closes as a dialog does.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Runs `handler`; an exception goes to the error handler, never through the event loop.
    void Guarded(const std::function<void()>& handler);

    std::filesystem::path logFile_;
    const SetupConfig& setup_;
    RegistryStore registry_;
    ErrorHandler onError_;
    QPlainTextEdit* memo1_ = nullptr;
    QPushButton* buttonClose_ = nullptr;
    bool activated_ = false;
    bool closed_ = false;
};

} // namespace kurofel
