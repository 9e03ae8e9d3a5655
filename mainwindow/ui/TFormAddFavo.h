// The question after a search that found books: whether its keywords become a favourite, with
// a box that stops the question for good. Closing it by the title-bar button answers No and
// leaves the stored answer alone. The window does not block the main window, so it keeps the
// keywords and the count of the search it asks about, whatever the boxes hold later.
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
    // `addKeywords` adds the asked keywords as a favourite.
    TFormAddFavo(SetupConfig& setup, std::function<void(const FavoriteKeywords&)> addKeywords,
                 QWidget* parent);

    // Shows the question about the search of `keywords`, which found `countText` (CP932).
    void Ask(FavoriteKeywords keywords, const std::string& countText);
    // A later search makes the question stale: it goes unanswered, and no setting changes.
    void Withdraw();
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Answer(AddFavoAnswer answer);
    // The default answer.
    void Refresh();

    SetupConfig& setup_;
    std::function<void(const FavoriteKeywords&)> addKeywords_;
    FavoriteKeywords keywords_;
    QLabel* labelCount_ = nullptr;
    QCheckBox* dontAsk_ = nullptr;
    QPushButton* yes_ = nullptr;
    QPushButton* no_ = nullptr;
    AddFavoAnswer answer_ = AddFavoAnswer::Closed;
    bool closing_ = false;
    bool withdrawn_ = false;
};

} // namespace kurofel
