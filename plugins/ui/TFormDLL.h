// The one window of a store plug-in: the list being read, the titles read so far, the
// Stop, Skip, Pause and Resume buttons and the status bar. The download itself runs on the
// engine's worker thread; the window only forwards its buttons to the engine and shows
// the progress the run queues, and closes when the run has ended.
#pragma once

#include "plugins/core/PlugInEngine.h"
#include "settings/RegistryStore.h"

#include <QMainWindow>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QToolButton;

namespace kurofel {

class TAboutForm;

class TFormDLL : public QMainWindow {
    Q_OBJECT

public:
    // `baseDir` is the main program's folder; `run` is the store's download run, started at
    // the first activation. The window's placement is kept in `registry`.
    TFormDLL(const PlugInProfile& profile, std::filesystem::path baseDir, PlugInRun run,
             RegistryStore registry = RegistryStore(), QWidget* parent = nullptr);
    // Stops a run still in progress and waits for it; the log then writes its end line.
    ~TFormDLL() override;

    TPlugInEngine& Engine() { return *engine_; }

    // The first activation: the log starts, the proxy is read and the run starts.
    void FormActivate();
    // Applies the progress the run has queued since the last call, in order; the window
    // closes once the run has ended.
    void ShowProgress();

    void ButtonStopClick();
    void ButtonSkipClick();
    void ButtonPauseClick();
    void ButtonPlayClick();
    void SpeedButtonAboutClick();
    // Opens the store's top page; only an http or https address is handed on.
    void SpeedButtonURLClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildForm();
    // Runs a handler of the window; an exception goes to the application's handler.
    void Handle(const std::function<void()>& handler);
    void ApplyButtons(const PlugInButtons& buttons);

    std::unique_ptr<TPlugInEngine> engine_;
    PlugInRun run_;
    RegistryStore registry_;
    bool activated_ = false;
    bool activationQueued_ = false;
    bool closed_ = false;

    QLabel* panel1Caption_ = nullptr;
    QToolButton* speedButtonAbout_ = nullptr;
    QToolButton* speedButtonURL_ = nullptr;
    QPlainTextEdit* memo1_ = nullptr;
    QPushButton* buttonPlay_ = nullptr;
    QPushButton* buttonSkip_ = nullptr;
    QPushButton* buttonStop_ = nullptr;
    QPushButton* buttonPause_ = nullptr;
    QTimer* progressTimer_ = nullptr;
    QPointer<TAboutForm> aboutForm_;
};

} // namespace kurofel
