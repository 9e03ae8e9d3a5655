#include "mainwindow/ui/TWaitForm.h"

#include <QApplication>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QWindow>

namespace kurofel {
namespace {

// The client area the window was laid out for, inside its raised frame.
constexpr int kClientWidth = 112;
constexpr int kClientHeight = 97;
constexpr int kFrameWidth = 2;

} // namespace

TWaitForm::TWaitForm(QWidget* mainWindow)
    : QFrame(mainWindow, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName("TWaitForm");
    setAttribute(Qt::WA_DeleteOnClose);
    // Not displayed (there is no title bar), but it names the window to the window manager.
    setWindowTitle("検索中,,,");
    // Without a border of its own the window would not stand out: a raised frame around it.
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(kFrameWidth);
    setFixedSize(kClientWidth + 2 * kFrameWidth, kClientHeight + 2 * kFrameWidth);

    QPalette colours = palette();
    // 16776176 as the form stored it: 0x00BBGGRR.
    colours.setColor(QPalette::Window, QColor(0xF0, 0xFB, 0xFF));
    colours.setColor(QPalette::WindowText, Qt::black);
    setPalette(colours);
    setAutoFillBackground(true);

    animate1_ = new QProgressBar(this);
    animate1_->setObjectName("Animate1");
    animate1_->setRange(0, 0); // runs without a known end
    animate1_->setTextVisible(false);
    animate1_->setFixedHeight(14);

    buttonCancel_ = new QPushButton("キャンセル", this);
    buttonCancel_->setObjectName("ButtonCancel");
    buttonCancel_->setEnabled(false);
    connect(buttonCancel_, &QPushButton::clicked, this, &TWaitForm::ButtonCancelClick);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 14, 10, 10);
    layout->addWidget(animate1_);
    layout->addStretch();
    layout->addWidget(buttonCancel_, 0, Qt::AlignHCenter);
}

void TWaitForm::ShowWaiting() {
    cancelled_ = false;
    buttonCancel_->setEnabled(true);
    if (QWidget* mainWindow = parentWidget()) {
        move(mainWindow->frameGeometry().center() - rect().center());
    }
    show();
    raise();
}

void TWaitForm::ButtonCancelClick() {
    cancelled_ = true;
    buttonCancel_->setEnabled(false);
    // The running loop may be between two records; let the press show at once.
    QApplication::processEvents();
}

void TWaitForm::mousePressEvent(QMouseEvent* event) {
    // The whole window is its caption: pressing anywhere on it moves it.
    if (event->button() != Qt::LeftButton) {
        QFrame::mousePressEvent(event);
        return;
    }
    event->accept();
    if (windowHandle() != nullptr && windowHandle()->startSystemMove()) {
        return;
    }
    dragging_ = true;
    dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void TWaitForm::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_ || !(event->buttons() & Qt::LeftButton)) {
        QFrame::mouseMoveEvent(event);
        return;
    }
    event->accept();
    move(event->globalPosition().toPoint() - dragOffset_);
}

void TWaitForm::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        dragging_ = false;
    }
    QFrame::mouseReleaseEvent(event);
}

void TWaitForm::keyPressEvent(QKeyEvent* event) {
    // Escape presses the Cancel button, as long as it can be pressed.
    if (event->key() == Qt::Key_Escape && buttonCancel_->isEnabled()) {
        buttonCancel_->click();
        return;
    }
    QFrame::keyPressEvent(event);
}

} // namespace kurofel
