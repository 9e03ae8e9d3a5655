// Text typed as an input method commits it, which is how Japanese text reaches a field.
#pragma once

#include <QApplication>
#include <QInputMethodEvent>
#include <QString>
#include <QWidget>

namespace kurofel::test {

inline void Type(QWidget* field, const QString& text) {
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(field, &event);
}

} // namespace kurofel::test
