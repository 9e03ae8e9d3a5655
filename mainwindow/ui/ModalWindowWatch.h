// Counts the application's modal windows that are open (message boxes, dialogs run with their
// own event loop): while one is, whatever runs below its loop waits for the user's answer.
#pragma once

#include <QObject>

#include <functional>
#include <vector>

namespace kurofel {

class ModalWindowWatch : public QObject {
public:
    // `countChanged` gets the number of open modal windows whenever it changes.
    explicit ModalWindowWatch(std::function<void(int)> countChanged);
    ~ModalWindowWatch() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Forget(const QObject* window);

    std::vector<const QObject*> open_;
    std::function<void(int)> countChanged_;
};

} // namespace kurofel
