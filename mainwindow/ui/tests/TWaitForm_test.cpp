/*
 * Tests the wait window: how it looks when built, what ShowWaiting resets, the one-shot Cancel
 * reached by click or Escape, dragging by the background, and freeing itself on close. Each test
 * gets a shown parent window with fixed geometry and a new form on it, and finds the Cancel button
 * by its object name.
 */
#include "mainwindow/ui/TWaitForm.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace kurofel {
namespace {

class TWaitFormTest : public ::testing::Test {
protected:
    // The parent is shown at a known place and size so that centring on it can be measured.
    void SetUp() override {
        mainWindow_.setGeometry(100, 100, 600, 400);
        mainWindow_.show();
        form_ = new TWaitForm(&mainWindow_);
        cancel_ = form_->findChild<QPushButton*>("ButtonCancel");
        ASSERT_NE(cancel_, nullptr);
    }
    // form_ is a QPointer, so a form already freed by its own close leaves it null and this delete
    // does nothing.
    void TearDown() override { delete form_; }

    // The pointer at a screen position, delivered to the wait window wherever it is now.
    void SendMouse(QEvent::Type type, QPoint global, Qt::MouseButton button,
                   Qt::MouseButtons buttons) {
        // The local position is mapped from the form's current place, because the form moves
        // during a drag and a point fixed at press time would drift.
        QMouseEvent event(type, form_->mapFromGlobal(global), global, button, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(form_, &event);
    }

    QWidget mainWindow_;
    QPointer<TWaitForm> form_;
    QPushButton* cancel_ = nullptr;
};

TEST_F(TWaitFormTest, IsASmallPaleBlueWindowWithARunningIndicatorAndADisabledCancel) {
    EXPECT_EQ(form_->contentsRect().size(), QSize(112, 97));
    EXPECT_TRUE(form_->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(form_->palette().color(QPalette::Window), QColor(0xF0, 0xFB, 0xFF));
    auto* animation = form_->findChild<QProgressBar*>("Animate1");
    ASSERT_NE(animation, nullptr);
    // A maximum of zero makes QProgressBar run as a busy indicator with no end.
    EXPECT_EQ(animation->maximum(), 0) << "an indicator without an end";
    EXPECT_FALSE(cancel_->isEnabled());
    EXPECT_FALSE(form_->Cancelled());
}

TEST_F(TWaitFormTest, ShowWaitingClearsTheFlagAndComesUpCentredOnTheMainWindow) {
    form_->SetCancelled(true);
    form_->ShowWaiting();
    EXPECT_FALSE(form_->Cancelled());
    EXPECT_TRUE(cancel_->isEnabled());
    EXPECT_TRUE(form_->isVisible());
    // One pixel of slack allows for rounding when an odd size difference is halved.
    EXPECT_LE(
        (form_->frameGeometry().center() - mainWindow_.frameGeometry().center()).manhattanLength(),
        1);
}

TEST_F(TWaitFormTest, CancelSetsCancelledAndCannotBePressedTwice) {
    form_->ShowWaiting();
    QTest::mouseClick(cancel_, Qt::LeftButton);
    EXPECT_TRUE(form_->Cancelled());
    EXPECT_FALSE(cancel_->isEnabled());

    // A second press reaches no handler: clearing the flag shows that nothing sets it again.
    form_->SetCancelled(false);
    QTest::mouseClick(cancel_, Qt::LeftButton);
    // Escape is tried too, to show that it also does nothing once Cancel is disabled.
    QTest::keyClick(form_, Qt::Key_Escape);
    EXPECT_FALSE(form_->Cancelled());
}

TEST_F(TWaitFormTest, EscapePressesCancel) {
    form_->ShowWaiting();
    QTest::keyClick(form_, Qt::Key_Escape);
    EXPECT_TRUE(form_->Cancelled());
    EXPECT_FALSE(cancel_->isEnabled());
    EXPECT_TRUE(form_->isVisible()) << "the caller closes it";
}

TEST_F(TWaitFormTest, DraggingTheBackgroundMovesTheWindow) {
    form_->ShowWaiting();
    const QPoint before = form_->pos();
    // A point of the background, beside the indicator and the button.
    const QPoint grip = form_->mapToGlobal(QPoint(3, 3));
    SendMouse(QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
    // Two moves are sent, and the expected end place follows the last offset (40, 30) from the
    // press, not the sum of both moves (60, 40).
    SendMouse(QEvent::MouseMove, grip + QPoint(20, 10), Qt::NoButton, Qt::LeftButton);
    SendMouse(QEvent::MouseMove, grip + QPoint(40, 30), Qt::NoButton, Qt::LeftButton);
    SendMouse(QEvent::MouseButtonRelease, grip + QPoint(40, 30), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(form_->pos(), before + QPoint(40, 30));

    // Moving without the button held moves nothing.
    SendMouse(QEvent::MouseMove, grip + QPoint(90, 90), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(form_->pos(), before + QPoint(40, 30));
}

TEST_F(TWaitFormTest, ClosingFreesTheWindow) {
    form_->ShowWaiting();
    form_->close();
    // The form's deletion after close is posted; dispatching the pending DeferredDelete events
    // carries it out, so the QPointer turns null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form_.isNull());
}

} // namespace
} // namespace kurofel
