/*
 * Builds and drives the plug-in's download window: a caption bar with About and home-page buttons,
 * a read-only title log, four run-control buttons and a status bar. The constructor builds the
 * widgets, restores the stored placement and starts a 50 ms timer that turns the engine's queued
 * progress into widget changes through ShowProgress. The first show queues FormActivate, which
 * reads the optional settings page and then either starts the run or, in settings mode, only shows
 * that page. Every button handler goes through Handle, which passes a std::exception to the engine
 * and then applies queued progress at once. Closing stops the timer and the engine, then stores
 * the placement, the settings page and the active tab.
 */
#include "plugins/ui/TFormDLL.h"

#include "common/RunProgram.h"
#include "common/ui/AboutForm.h"
#include "platform/cp932.h"
#include "settings/ui/FormPlacement.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <exception>
#include <utility>

namespace kurofel {
namespace {

// The subkey both plug-ins keep their window placement in.
constexpr std::string_view kPlacementKey = "TFormDLL";

// How often the window takes the progress the run has queued.
constexpr int kProgressIntervalMs = 50;

// The page control and its two pages, by the names the settings file keeps.
constexpr std::string_view kActivePageKey = "PageControl1_ActivePage";
// The active tab is stored under these object names and found again by them through findChild, so
// renaming a page drops the stored choice.
constexpr const char* kProgressPageName = "TabSheet1";
constexpr const char* kSettingsPageName = "TabSheet2";

// Profile captions and engine texts arrive as CP932 bytes; every text the window shows passes
// through here to become a QString.
QString FromCp932(std::string_view text) {
    return QString::fromStdString(cp932::ToUtf8(text));
}

// The object name is what findChild and the tests use to reach the widget, so it must stay as
// given.
QFrame* Panel(const char* name, QWidget* parent) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Raised);
    return panel;
}

QPushButton* Button(const char* name, const QString& caption, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    return button;
}

// A flat tool button: with autoRaise its frame shows only under the mouse.
QToolButton* SpeedButton(const char* name, const QIcon& icon, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(icon);
    button->setAutoRaise(true);
    return button;
}

} // namespace

TFormDLL::TFormDLL(const PlugInProfile& profile, std::filesystem::path baseDir, PlugInRun run,
                   RegistryStore registry, QWidget* parent)
    : QMainWindow(parent), engine_(std::make_unique<TPlugInEngine>(profile, std::move(baseDir))),
      run_(std::move(run)), registry_(std::move(registry)) {
    setObjectName("TFormDLL");
    setWindowTitle(FromCp932(profile.WindowCaption));
    // Default size only; RestoreFormPlacement at the end of the constructor replaces it when a
    // placement is stored, so it must stay after this call.
    resize(420, 320);
    BuildForm();

    // The timer runs on the window's thread, so queued events become widget changes here rather
    // than in the run; ShowProgress is also called directly after clicks and after the run starts.
    progressTimer_ = new QTimer(this);
    progressTimer_->setInterval(kProgressIntervalMs);
    connect(progressTimer_, &QTimer::timeout, this, &TFormDLL::ShowProgress);
    progressTimer_->start();

    // Restored after BuildForm so the stored rectangle applies to the finished layout; a missing
    // or malformed value keeps 420x320.
    RestoreFormPlacement(*this, registry_, kPlacementKey);
}

TFormDLL::~TFormDLL() {
    // The timer stops before the engine closes, so no tick polls an engine that is shutting down.
    progressTimer_->stop();
    engine_->Close();
}

// Stacks three rows in a zero-margin column: the caption panel, the memo with stretch 1 so it
// takes all spare height, and the button panel; AddSettingsPage later replaces the memo with a tab
// widget at the same index.
void TFormDLL::BuildForm() {
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    QFrame* panel1 = Panel("Panel1", central);
    auto* top = new QHBoxLayout(panel1);
    top->setContentsMargins(6, 2, 2, 2);
    panel1Caption_ = new QLabel(panel1);
    panel1Caption_->setObjectName("Panel1Caption");
    panel1Caption_->setAlignment(Qt::AlignCenter);
    top->addWidget(panel1Caption_, 1);
    speedButtonAbout_ = SpeedButton(
        "SpeedButtonAbout",
        QIcon::fromTheme("help-about", style()->standardIcon(QStyle::SP_MessageBoxInformation)),
        panel1);
    speedButtonURL_ = SpeedButton(
        "SpeedButtonURL",
        QIcon::fromTheme("go-home", style()->standardIcon(QStyle::SP_DirHomeIcon)), panel1);
    speedButtonURL_->setToolTip("ホームページを開く");
    top->addWidget(speedButtonAbout_);
    top->addWidget(speedButtonURL_);
    layout->addWidget(panel1);

    memo1_ = new QPlainTextEdit(central);
    memo1_->setObjectName("Memo1");
    memo1_->setReadOnly(true);
    memo1_->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(memo1_, 1);

    QFrame* panel2 = Panel("Panel2", central);
    auto* bottom = new QHBoxLayout(panel2);
    bottom->setContentsMargins(4, 4, 4, 4);
    buttonPlay_ = Button("ButtonPlay", "再開", panel2);
    buttonSkip_ = Button("ButtonSkip", "スキップ", panel2);
    buttonStop_ = Button("ButtonStop", "停止", panel2);
    buttonPause_ = Button("ButtonPause", "一時停止", panel2);
    bottom->addStretch(1);
    // Added after a stretch, so the buttons sit at the right edge in Resume, Skip, Stop, Pause
    // order.
    for (QPushButton* button : {buttonPlay_, buttonSkip_, buttonStop_, buttonPause_}) {
        bottom->addWidget(button);
    }
    layout->addWidget(panel2);
    // Resume starts disabled because nothing is paused yet; after this the states come only from
    // Buttons events through ApplyButtons.
    buttonPlay_->setEnabled(false);

    setCentralWidget(central);
    statusBar()->setObjectName("StatusBar1");
    statusBar()->setSizeGripEnabled(false);

    connect(buttonPlay_, &QPushButton::clicked, this, &TFormDLL::ButtonPlayClick);
    connect(buttonSkip_, &QPushButton::clicked, this, &TFormDLL::ButtonSkipClick);
    connect(buttonStop_, &QPushButton::clicked, this, &TFormDLL::ButtonStopClick);
    connect(buttonPause_, &QPushButton::clicked, this, &TFormDLL::ButtonPauseClick);
    connect(speedButtonAbout_, &QToolButton::clicked, this, &TFormDLL::SpeedButtonAboutClick);
    connect(speedButtonURL_, &QToolButton::clicked, this, &TFormDLL::SpeedButtonURLClick);
}

void TFormDLL::AddSettingsPage(PlugInSettingsPage page, PlugInMode mode) {
    // A page without Create, or a second call once the tab widget exists, changes nothing, so the
    // tabs are built at most once.
    if (!page || pageControl1_ != nullptr) {
        return;
    }
    settingsPage_ = std::move(page);
    mode_ = mode;

    auto* layout = static_cast<QVBoxLayout*>(centralWidget()->layout());
    // The memo's index is taken before it is removed, so the tab widget goes back into the same
    // slot with the same stretch, between the caption and the buttons.
    const int memoAt = layout->indexOf(memo1_);
    layout->removeWidget(memo1_);
    pageControl1_ = new QTabWidget(centralWidget());
    pageControl1_->setObjectName("PageControl1");
    auto* progressPage = new QWidget(pageControl1_);
    progressPage->setObjectName(kProgressPageName);
    auto* progressLayout = new QVBoxLayout(progressPage);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    memo1_->setParent(progressPage);
    progressLayout->addWidget(memo1_);
    pageControl1_->addTab(progressPage, "動作状況");
    auto* settingsPage = new QWidget(pageControl1_);
    settingsPage->setObjectName(kSettingsPageName);
    auto* settingsLayout = new QVBoxLayout(settingsPage);
    settingsLayout->setContentsMargins(0, 0, 0, 0);
    // The page widget is created with the tab as its parent, so it is deleted together with the
    // tab.
    settingsLayout->addWidget(settingsPage_.Create(settingsPage));
    pageControl1_->addTab(settingsPage, settingsPage_.Caption);
    layout->insertWidget(memoAt, pageControl1_, 1);

    // Without a file name the tabs still work, but the active tab is neither restored nor stored,
    // because SaveSettingsPage checks formStorage1_.
    if (settingsPage_.StorageFileName.empty()) {
        return;
    }
    formStorage1_.emplace(
        "TFormDLL", std::vector<StoredProperty>{
                        {std::string(kActivePageKey), StoredKind::Text, kProgressPageName, {}}});
    formStorage1_->SetIniFileName(engine_->BaseDir() / settingsPage_.StorageFileName);
    formStorage1_->SetActive(true);
    // Loading runs inside Handle, so a file that cannot be read reaches the engine's exception
    // handler instead of leaving the constructor's caller; a stored name that no child has keeps
    // the current tab.
    Handle([this] {
        formStorage1_->Load();
        const QString stored = QString::fromStdString(formStorage1_->Text(kActivePageKey));
        if (auto* active = pageControl1_->findChild<QWidget*>(stored)) {
            pageControl1_->setCurrentWidget(active);
        }
    });
}

void TFormDLL::FormActivate() {
    // Runs once: activated_ blocks repeats, and closed_ stops a queued call that arrives after
    // closing from starting anything.
    if (activated_ || closed_) {
        return;
    }
    activated_ = true;
    // The page's Load runs before the engine starts, so the stored settings are read before any
    // run.
    if (settingsPage_ && settingsPage_.Load) {
        Handle([this] { settingsPage_.Load(engine_->BaseDir()); });
    }
    // A log that cannot be started is shown and logged as far as possible; the run still
    // starts, so that it ends and the window closes instead of waiting for nobody.
    Handle([this] { engine_->Activate(); });
    // In settings mode the run is never started, so no RunFinished event arrives and the window
    // stays open until the user closes it.
    if (settingsPage_ && mode_ == PlugInMode::Settings) {
        pageControl1_->setCurrentIndex(1);
        setWindowTitle(FromCp932(engine_->Profile().SettingsCaption));
        return;
    }
    engine_->StartDownload(run_);
    // Applies what the run has already queued without waiting for the first 50 ms tick.
    ShowProgress();
}

void TFormDLL::ShowProgress() {
    // Events are applied in queue order; on RunFinished close() runs and the method returns, so
    // later events in the same batch are not applied.
    for (const PlugInEvent& event : engine_->Progress().Take()) {
        switch (event.kind) {
        case PlugInEvent::Kind::PanelCaption:
            panel1Caption_->setText(FromCp932(event.Text));
            break;
        case PlugInEvent::Kind::MemoClear:
            memo1_->clear();
            break;
        case PlugInEvent::Kind::MemoLine:
            memo1_->appendPlainText(FromCp932(event.Text));
            break;
        case PlugInEvent::Kind::StatusText:
            statusBar()->showMessage(FromCp932(event.Text));
            break;
        case PlugInEvent::Kind::StatusHint:
            statusBar()->setToolTip(FromCp932(event.Text));
            break;
        case PlugInEvent::Kind::Buttons:
            ApplyButtons(event.Buttons);
            break;
        case PlugInEvent::Kind::ExceptionShown:
            // The message has reached the status bar and the log already.
            break;
        case PlugInEvent::Kind::RunFinished:
            close();
            return;
        }
    }
}

// Each click goes through Handle, so an engine exception is reported and the button states it
// queued are shown before the click returns; the tests check Enabled() right after each click.
void TFormDLL::ButtonStopClick() {
    Handle([this] { engine_->StopClick(); });
}

void TFormDLL::ButtonSkipClick() {
    Handle([this] { engine_->SkipClick(); });
}

void TFormDLL::ButtonPauseClick() {
    Handle([this] { engine_->PauseClick(); });
}

void TFormDLL::ButtonPlayClick() {
    Handle([this] { engine_->PlayClick(); });
}

void TFormDLL::SpeedButtonAboutClick() {
    Handle([this] {
        // aboutForm_ is a QPointer, so it reads null once the box is deleted and a new box is
        // made; otherwise the existing non-modal box is shown and raised again.
        if (aboutForm_ == nullptr) {
            aboutForm_ = new TAboutForm(this);
        }
        aboutForm_->show();
        aboutForm_->raise();
        aboutForm_->activateWindow();
    });
}

void TFormDLL::SpeedButtonURLClick() {
    Handle([this] {
        const QUrl url(FromCp932(engine_->Settings().TopURL()), QUrl::StrictMode);
        if (url.isValid() && (url.scheme() == "http" || url.scheme() == "https") &&
            !url.host().isEmpty()) {
            ShellOpen(url.toString(QUrl::FullyEncoded).toStdString());
        }
    });
}

void TFormDLL::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The run starts from the message loop once the window is up, also where no window
    // manager ever activates it (an automatic run without a display).
    if (!activationQueued_) {
        // The flag keeps a second show, for example after the window is minimised and restored,
        // from queuing another activation; the zero-delay timer lets FormActivate run after the
        // show has finished.
        activationQueued_ = true;
        QTimer::singleShot(0, this, &TFormDLL::FormActivate);
    }
}

void TFormDLL::closeEvent(QCloseEvent* event) {
    // closed_ is set first, so Handle calls made while closing skip ShowProgress, which would
    // otherwise call close() again on a RunFinished event.
    closed_ = true;
    progressTimer_->stop();
    engine_->Close();
    if (aboutForm_ != nullptr) {
        aboutForm_->close();
    }
    // A RegistryStore without a file name stores no placement; a write failure goes through Handle
    // instead of cancelling the close.
    if (!registry_.FileName().empty()) {
        Handle([this] { SaveFormPlacement(*this, registry_, kPlacementKey); });
    }
    SaveSettingsPage();
    event->accept();
}

void TFormDLL::SaveSettingsPage() {
    // A page that was never read holds nothing of the user's to store.
    if (!settingsPage_ || !activated_) {
        return;
    }
    if (settingsPage_.Save) {
        Handle([this] { settingsPage_.Save(engine_->BaseDir()); });
    }
    if (formStorage1_) {
        Handle([this] {
            // The current tab's object name, TabSheet1 or TabSheet2, is what AddSettingsPage finds
            // again on the next start.
            formStorage1_->SetText(kActivePageKey,
                                   pageControl1_->currentWidget()->objectName().toStdString());
            formStorage1_->Save();
        });
    }
}

void TFormDLL::Handle(const std::function<void()>& handler) {
    // Only std::exception is caught and sent to AppException; other exceptions leave Handle.
    try {
        handler();
    } catch (const std::exception& e) {
        engine_->AppException(e.what());
    }
    // After closing, ShowProgress is skipped because a RunFinished event would call close() again.
    if (!closed_) {
        ShowProgress();
    }
}

void TFormDLL::ApplyButtons(const PlugInButtons& buttons) {
    buttonPlay_->setEnabled(buttons.Play);
    buttonSkip_->setEnabled(buttons.Skip);
    buttonStop_->setEnabled(buttons.Stop);
    buttonPause_->setEnabled(buttons.Pause);
}

} // namespace kurofel
