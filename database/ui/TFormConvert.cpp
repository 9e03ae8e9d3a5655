/*
 * Shows a single conversion window and runs the old-data conversion from it. ShowFormConvert
 * creates the window if none is registered and shows it. showEvent centres it and queues
 * FormActivate, which runs ConvertMaster once, writes each progress text into Label1 and then
 * closes the window. The registered pointer goes null when the closed window deletes itself, and
 * that is what FormConvert reports.
 */
#include "database/ui/TFormConvert.h"

#include "database/MainData.h"
#include "database/OldDataConversion.h"
#include "platform/cp932.h"

#include <QCloseEvent>
#include <QFont>
#include <QLabel>
#include <QPointer>
#include <QShowEvent>
#include <QTimer>

#include <exception>
#include <string>

namespace kurofel {

namespace {

constexpr int kClientWidth = 337;
constexpr int kClientHeight = 69;

// A QPointer clears itself when its widget is destroyed, so a deleted window reads as null rather
// than dangling.
QPointer<TFormConvert>& Instance() {
    static QPointer<TFormConvert> formConvert;
    return formConvert;
}

// ConvertMaster reports in CP932, so the text is converted to UTF-8 before QString takes it.
QString ToQString(const std::string& cp932Text) {
    return QString::fromStdString(cp932::ToUtf8(cp932Text));
}

} // namespace

TFormConvert::TFormConvert(MainData& data, QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowStaysOnTopHint),
      data_(data) {
    setObjectName("TFormConvert");
    // Deletion on close is what clears Instance(), so after FormActivate's close a later
    // ShowFormConvert creates a new window.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("新刊データコンバート");
    setFixedSize(kClientWidth, kClientHeight);

    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    QFont large = Label1->font();
    large.setPixelSize(21);
    Label1->setFont(large);
    Label1->setGeometry(8, 6, kClientWidth - 16, 30);

    Label2 = new QLabel("しばらくお待ちください.", this);
    Label2->setObjectName("Label2");
    Label2->setGeometry(8, 44, kClientWidth - 16, 18);

    // A second construction replaces this registration.
    Instance() = this;
}

void TFormConvert::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (QWidget* mainWindow = parentWidget()) {
        // Places the window's centre on the main window's frame centre; without a parent the
        // window stays where Qt put it.
        move(mainWindow->frameGeometry().center() - rect().center());
    }
    if (!Activated) {
        // After the window has been painted once, so that it is there while the work runs.
        QTimer::singleShot(0, this, &TFormConvert::FormActivate);
    }
}

void TFormConvert::closeEvent(QCloseEvent* event) {
    if (converting_) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TFormConvert::FormActivate() {
    if (Activated) {
        return;
    }
    Activated = true;
    // While this flag is set, closeEvent refuses any close, so the window stays up for the whole
    // of ConvertMaster.
    converting_ = true;
    try {
        ConvertMaster(data_, [this](const std::string& text) { Label1->setText(ToQString(text)); });
    } catch (const std::exception& e) {
        // As the application's handler takes an error: the status line and the log.
        data_.ShowStatus(e.what());
        data_.LogError(e.what());
    }
    // Cleared on both the success and the error path; otherwise the close() below would be refused
    // and the window would never go.
    converting_ = false;
    close();
}

TFormConvert* FormConvert() {
    return Instance().data();
}

void ShowFormConvert(MainData& data, QWidget* mainWindow) {
    TFormConvert* form = FormConvert();
    if (form == nullptr) {
        form = new TFormConvert(data, mainWindow);
    }
    form->show();
    form->raise();
}

} // namespace kurofel
