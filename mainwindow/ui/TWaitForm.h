// The small borderless window shown while a search or a notification runs: a running
// indicator and a Cancel button whose press the running loop notices through Cancelled().
#pragma once

#include <QFrame>
#include <QPoint>

class QProgressBar;
class QPushButton;

namespace kurofel {

class TWaitForm : public QFrame {
    Q_OBJECT

public:
    // `mainWindow` is the window it is centred on and stays above. The window frees itself
    // when closed; the owner keeps it in a QPointer.
    explicit TWaitForm(QWidget* mainWindow);

    bool Cancelled() const { return cancelled_; }
    // Closing the main window cancels too; the caller clears the flag before each operation.
    void SetCancelled(bool value) { cancelled_ = value; }

    // The start of a long operation: a fresh flag, the Cancel button enabled, the window
    // shown centred on the main window without holding up the caller.
    void ShowWaiting();

    void ButtonCancelClick();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QProgressBar* animate1_ = nullptr;
    QPushButton* buttonCancel_ = nullptr;
    bool cancelled_ = false;
    bool dragging_ = false;
    // Where the press was, relative to the window's top left corner.
    QPoint dragOffset_;
};

} // namespace kurofel
