// The details window of one book (TFormView): its texts, a link to its source page and buttons
// for that page and the first shop's page; and the cascade of up to 100 of them, each in the
// lowest free place.
#pragma once

#include "mainwindow/BookDetails.h"

#include <QPointer>
#include <QWidget>

#include <array>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace kurofel {

class BookViewCommands;
class SetupConfig;

class TFormView : public QWidget {
    Q_OBJECT

public:
    // Keeps a copy of `book`; later changes of the book do not reach it. Deletes itself when
    // closed.
    TFormView(const BookDetails& book, BookViewCommands& commands, const SetupConfig& setup);

    const BookDetails& Book() const { return book_; }

    void ButtonWebClick();
    void ButtonShopClick();

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Esc closes the window, as its Close button.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ApplyFonts(const SetupConfig& setup);
    void ShowShopHint();

    BookDetails book_;
    BookViewCommands& commands_;
    QLineEdit* editISBN_ = nullptr;
    QLineEdit* editSyoname_ = nullptr;
    QLabel* labelURL_ = nullptr;
    QPushButton* buttonWeb_ = nullptr;
    QPushButton* buttonShop_ = nullptr;
    QPushButton* buttonClose_ = nullptr;
};

// The open details windows by place: a window closed frees its place for the next.
class TViewForms {
public:
    static constexpr int kSlots = 100;

    TViewForms(BookViewCommands& commands, const SetupConfig& setup)
        : commands_(commands), setup_(setup) {}
    ~TViewForms();
    TViewForms(const TViewForms&) = delete;
    TViewForms& operator=(const TViewForms&) = delete;

    // Opens a window for `book` in the lowest free place, cascaded from the screen's centre;
    // false when all places are taken.
    bool OpenViewForm(const BookDetails& book);
    TFormView* View(int slot) const { return views_.at(static_cast<std::size_t>(slot)); }

private:
    bool Free(int slot) const;

    BookViewCommands& commands_;
    const SetupConfig& setup_;
    std::array<QPointer<TFormView>, kSlots> views_;
};

} // namespace kurofel
