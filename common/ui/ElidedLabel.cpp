/*
 * Ignoring the horizontal size hint lets layouts give the label any width. paintEvent then draws
 * the text itself, left-aligned and elided in the middle to the contents width.
 */
#include "common/ui/ElidedLabel.h"

#include <QPainter>

namespace kurofel {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = contentsRect();
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width()));
}

} // namespace kurofel
