// What the favourites windows share: their CP932 texts as Qt text, and the question windows'
// look (the pale blue background, centred on the window they are asked over).
#pragma once

#include "mainwindow/ui/FavoriteEditorContext.h"
#include "memtable/dataset/DataSet.h"

#include <QString>

#include <functional>
#include <string_view>

class QDialogButtonBox;
class QHBoxLayout;
class QPushButton;
class QWidget;

namespace kurofel {

QString FavoriteText(std::string_view cp932);
// Also wide enough for the question's title, as far as the screen allows.
void ApplyQuestionStyle(QWidget& question, const QWidget* over);
// The questions' Yes and No ("ButtonYes", "ButtonNo"), centred, captioned as the message
// boxes' are, in the language of Qt's installed catalogue.
struct YesNoButtons {
    QDialogButtonBox* box;
    QPushButton* yes;
    QPushButton* no;
};
YesNoButtons MakeYesNoButtons(QWidget& question);

// Runs an editor's handler; an exception goes to the context's error handler.
void RunFavoriteHandler(const FavoriteEditorContext& context, const std::function<void()>& handler);

// The editors' favourites table, opened when a command finds it closed.
TVaskMemTable& OpenFavorites(const FavoriteEditorContext& context);
// Deletes the favourite `favorite`; false when the table is closed or it is gone.
bool DeleteFavorite(const FavoriteEditorContext& context, const TBookmark& favorite);

// The editors' button row: add, delete, the other view (`switchName`, `switchCaption`) and
// close, each run through RunFavoriteHandler.
QHBoxLayout* MakeFavoriteButtons(QWidget& form, const FavoriteEditorContext& context,
                                 const char* switchName, const char* switchCaption,
                                 std::function<void()> add, std::function<void()> remove);

} // namespace kurofel
