// The one window of a store plug-in: the list being read, the titles read so far, the
// Stop, Skip, Pause and Resume buttons and the status bar. The download itself runs on the
// engine's worker thread; the window only forwards its buttons to the engine and shows
// the progress the run queues, and closes when the run has ended.
#pragma once

#include "plugins/core/PlugInEngine.h"
#include "plugins/core/PlugInProcess.h"
#include "plugins/ui/PlugInSettingsPage.h"
#include "settings/FormStorage.h"
#include "settings/RegistryStore.h"

#include <QMainWindow>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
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

    // Puts the plug-in's own settings page beside the progress page (before the window is
    // shown); the page that was active when the window last closed is active again. In
    // settings mode the first activation shows the settings page under the profile's
    // settings caption instead of starting the run, and the window stays open until the
    // user closes it.
    void AddSettingsPage(PlugInSettingsPage page, PlugInMode mode);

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
    // The settings page is stored, and which page is active, when the window closes.
    void SaveSettingsPage();

    std::unique_ptr<TPlugInEngine> engine_;
    PlugInRun run_;
    RegistryStore registry_;
    PlugInSettingsPage settingsPage_;
    PlugInMode mode_ = PlugInMode::Download;
    std::optional<FormStorage> formStorage1_;
    bool activated_ = false;
    bool activationQueued_ = false;
    bool closed_ = false;

    QLabel* panel1Caption_ = nullptr;
    QToolButton* speedButtonAbout_ = nullptr;
    QToolButton* speedButtonURL_ = nullptr;
    QPlainTextEdit* memo1_ = nullptr;
    QTabWidget* pageControl1_ = nullptr;
    QPushButton* buttonPlay_ = nullptr;
    QPushButton* buttonSkip_ = nullptr;
    QPushButton* buttonStop_ = nullptr;
    QPushButton* buttonPause_ = nullptr;
    QTimer* progressTimer_ = nullptr;
    QPointer<TAboutForm> aboutForm_;
};

} // namespace kurofel
