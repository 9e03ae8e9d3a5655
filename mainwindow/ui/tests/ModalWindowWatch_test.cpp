#include "mainwindow/ui/ModalWindowWatch.h"

#include <QDialog>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <vector>

namespace kurofel {
namespace {

// A dialog opened inside another's event loop counts as a second open question; a window that
// is not modal counts for nothing.
TEST(ModalWindowWatch, CountsTheModalWindowsOpenOneInsideAnother) {
    std::vector<int> counts;
    ModalWindowWatch watch([&counts](int count) { counts.push_back(count); });
    QWidget plain;
    plain.show();
    QDialog outer;
    QDialog inner;
    QTimer::singleShot(0, &outer, [&] {
        QTimer::singleShot(0, &inner, [&] { inner.accept(); });
        inner.exec();
        outer.accept();
    });
    outer.exec();
    plain.hide();
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 1, 0}));
}

} // namespace
} // namespace kurofel
