#include "mainwindow/ui/FavoriteUi.h"

#include "platform/cp932.h"

#include <QPalette>
#include <QWidget>

namespace kurofel {

namespace {

// BBGGRR 16776176.
constexpr int kBackground = 16776176;

} // namespace

QString FavoriteText(std::string_view cp932) {
    return QString::fromStdString(cp932::ToUtf8(cp932));
}

void ApplyQuestionStyle(QWidget& question, const QWidget* over) {
    QPalette palette = question.palette();
    palette.setColor(QPalette::Window,
                     QColor(kBackground & 0xFF, (kBackground >> 8) & 0xFF, kBackground >> 16));
    question.setPalette(palette);
    question.setAutoFillBackground(true);
    question.adjustSize();
    if (over != nullptr) {
        QRect frame = question.frameGeometry();
        frame.moveCenter(over->frameGeometry().center());
        question.move(frame.topLeft());
    }
}

} // namespace kurofel
