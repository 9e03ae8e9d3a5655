// The question after a search that found books: whether its keywords become a favourite, with
// a box that stops the question for good. Closing it by the title-bar button answers No and
// leaves the stored answer alone.
#pragma once

#include "mainwindow/Favorites.h"

#include <QDialog>

#include <functional>
#include <string>

class QCheckBox;
class QLabel;
class QPushButton;

namespace kurofel {

class SetupConfig;

class TFormAddFavo : public QDialog {
    Q_OBJECT

public:
    // `statusText` gives the main window's status text (CP932) when the question shows;
    // `addFromFind` adds the search's keywords.
    TFormAddFavo(SetupConfig& setup, std::function<std::string()> statusText,
                 std::function<void()> addFromFind, QWidget* parent);

    // Shows the question, or asks it again about the latest search when it is still open.
    void Ask();
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Answer(AddFavoAnswer answer);
    // The count of the latest search and the default answer.
    void Refresh();

    SetupConfig& setup_;
    std::function<std::string()> statusText_;
    std::function<void()> addFromFind_;
    QLabel* labelCount_ = nullptr;
    QCheckBox* dontAsk_ = nullptr;
    QPushButton* yes_ = nullptr;
    QPushButton* no_ = nullptr;
    AddFavoAnswer answer_ = AddFavoAnswer::Closed;
    bool closing_ = false;
};

} // namespace kurofel
