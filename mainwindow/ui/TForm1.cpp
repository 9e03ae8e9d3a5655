#include "mainwindow/ui/TForm1.h"

#include "common/ui/AboutForm.h"
#include "mainwindow/HandOverRequest.h"
#include "platform/cp932.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSocketNotifier>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>

namespace kurofel {

TForm1::TForm1(bool startedWithArgument, QWidget* parent)
    : QMainWindow(parent), startedWithArgument_(startedWithArgument) {
    setObjectName("TForm1");
    setWindowTitle("クロフェル");

    grid_ = new QTableView(this);
    grid_->setObjectName("RxDBGrid1");
    grid_->setModel(new QStandardItemModel(0, 0, grid_));
    setCentralWidget(grid_);

    // One simple panel: a label, so that menu hints never replace the status.
    statusPanel_ = new QLabel(this);
    statusPanel_->setObjectName("StatusBar1");
    statusBar()->addWidget(statusPanel_, 1);

    QMenu* help = menuBar()->addMenu("ヘルプ(&H)");
    QAction* about = help->addAction("バージョン情報...");
    about->setObjectName("mAbout");
    connect(about, &QAction::triggered, this, &TForm1::mAboutClick);

    state_.SetObserver(this);
}

TForm1::~TForm1() {
    state_.SetObserver(nullptr);
}

void TForm1::AttachHandOver(HandOverServer& server) {
    delete handOverNotifier_;
    handOverNotifier_ = nullptr;
    handOver_ = &server;
    if (server.Fd() < 0) {
        return;
    }
    handOverNotifier_ = new QSocketNotifier(server.Fd(), QSocketNotifier::Read, this);
    connect(handOverNotifier_, &QSocketNotifier::activated, this, &TForm1::ServeHandOver);
}

void TForm1::BindCommand(Command command, QAction* action) {
    boundActions_[command] = action;
    action->setEnabled(state_.Enabled(command));
}

void TForm1::FormActivate() {
    if (state_.activatedOnce) {
        return;
    }
    state_.activatedOnce = true;
    if (!startedWithArgument_) {
        return;
    }
    state_.autoMode = true;
    try {
        if (updateEntry_) {
            updateEntry_();
        }
    } catch (const std::exception& error) {
        ShowException(error);
    }
    close();
}

HandOverReply TForm1::WMCopyData(const HandOverMessage& message) {
    switch (ReadHandOverRequest(message)) {
    case HandOverRequest::Download:
        state_.autoMode = true;
        if (updateEntry_ && !updateEntry_()) {
            return HandOverReply::Refused;
        }
        return HandOverReply::Accepted;
    case HandOverRequest::Restore:
        setWindowState(windowState() & ~Qt::WindowMinimized);
        show();
        raise();
        activateWindow();
        return HandOverReply::Accepted;
    case HandOverRequest::None:
        break;
    }
    return HandOverReply::Ignored;
}

void TForm1::mAboutClick() {
    if (aboutForm_ == nullptr) {
        aboutForm_ = new TAboutForm(this);
    }
    aboutForm_->show();
    aboutForm_->raise();
    aboutForm_->activateWindow();
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The start-up runs from the message loop, once the window is up, even where no window
    // manager ever activates it (an automatic run without a display).
    if (!activationQueued_) {
        activationQueued_ = true;
        QTimer::singleShot(0, this, &TForm1::FormActivate);
    }
}

void TForm1::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        FormActivate();
    }
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (!state_.FormCloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
}

void TForm1::StatusTextChanged(const std::string& text) {
    statusPanel_->setText(QString::fromStdString(cp932::ToUtf8(text)));
}

void TForm1::CommandStatesChanged(const CommandStates& states) {
    for (const auto& [command, action] : boundActions_) {
        if (action != nullptr) {
            action->setEnabled(states.Enabled(command));
        }
    }
}

void TForm1::ServeHandOver() {
    try {
        handOver_->ServeOne([this](const HandOverMessage& message) { return WMCopyData(message); });
    } catch (const std::exception& error) {
        ShowException(error);
    }
}

void TForm1::ShowException(const std::exception& error) {
    // Exceptions of the core carry CP932 text; none may pass through the message loop.
    state_.SetStatusText(error.what());
}

} // namespace kurofel
