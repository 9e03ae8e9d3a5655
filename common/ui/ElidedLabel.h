// A one-line label for paths and addresses: it keeps the whole text but shows it shortened
// in the middle to its width, so a long text never widens the window around it.
#pragma once

#include <QLabel>

namespace kurofel {

class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kurofel
