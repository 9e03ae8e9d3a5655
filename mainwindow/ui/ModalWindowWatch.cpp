/*
 * Filters the whole application's events for windows being shown or hidden and keeps the list of
 * open modal windows. A modal window shown while unlisted joins the list, and its hiding or its
 * destruction removes it. Each change of the list reports the new size through the callback; a
 * repeated show, or a hide of an unlisted window, reports nothing.
 */
#include "mainwindow/ui/ModalWindowWatch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace kurofel {

ModalWindowWatch::ModalWindowWatch(std::function<void(int)> countChanged)
    : countChanged_(std::move(countChanged)) {
    // Every window's showing and hiding passes here, whoever opens it.
    QCoreApplication::instance()->installEventFilter(this);
}

ModalWindowWatch::~ModalWindowWatch() {
    QCoreApplication::instance()->removeEventFilter(this);
}

bool ModalWindowWatch::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type != QEvent::Show && type != QEvent::Hide) || !watched->isWidgetType()) {
        return false;
    }
    const auto* widget = static_cast<const QWidget*>(watched);
    if (!widget->isWindow()) {
        return false;
    }
    const bool known = std::find(open_.begin(), open_.end(), watched) != open_.end();
    if (type == QEvent::Hide) {
        Forget(watched);
    } else if (!known && widget->isModal()) {
        open_.push_back(watched);
        // A window deleted while open never hides.
        connect(watched, &QObject::destroyed, this, [this](QObject* gone) { Forget(gone); });
        countChanged_(static_cast<int>(open_.size()));
    }
    return false;
}

void ModalWindowWatch::Forget(const QObject* window) {
    const auto found = std::find(open_.begin(), open_.end(), window);
    if (found == open_.end()) {
        return;
    }
    open_.erase(found);
    // Drops the connection so that a window hidden now and destroyed later does not reach Forget a
    // second time.
    disconnect(window, &QObject::destroyed, this, nullptr);
    countChanged_(static_cast<int>(open_.size()));
}

} // namespace kurofel
