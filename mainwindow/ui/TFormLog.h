// The log viewer: the shared log file, read once when the window first comes up and shown
// read-only. A new look at the log takes a new window.
#pragma once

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
    // Where a failure to read the log goes: the application's handler (status bar and log).
    using ErrorHandler = std::function<void(const std::exception& error)>;

    // A top-level window of its own, with no parent; it frees itself when closed. `logFile`
    // is the log component's file, `setup` gives the font; both must outlive the window.
    TFormLog(std::filesystem::path logFile, const SetupConfig& setup, ErrorHandler onError);

    // The first activation: the settings' font, then the whole log. Raises EInOutError
    // when the log cannot be read, leaving the text empty.
    void FormActivate();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::filesystem::path logFile_;
    const SetupConfig& setup_;
    ErrorHandler onError_;
    QPlainTextEdit* memo1_ = nullptr;
    QPushButton* buttonClose_ = nullptr;
    bool activated_ = false;
};

} // namespace kurofel
