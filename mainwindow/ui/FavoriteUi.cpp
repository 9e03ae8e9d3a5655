#include "mainwindow/ui/FavoriteUi.h"

#include "platform/cp932.h"

#include "mainwindow/Favorites.h"
#include "memtable/records/VaskMemTable.h"

#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QPalette>
#include <QPushButton>
#include <QWidget>

namespace kurofel {

namespace {

// BBGGRR 16776176.
constexpr int kBackground = 16776176;

} // namespace

QString FavoriteText(std::string_view cp932) {
    return QString::fromStdString(cp932::ToUtf8(cp932));
}

void ApplyQuestionStyle(QWidget& question, const QWidget* over) {
    QPalette palette = question.palette();
    palette.setColor(QPalette::Window,
                     QColor(kBackground & 0xFF, (kBackground >> 8) & 0xFF, kBackground >> 16));
    question.setPalette(palette);
    question.setAutoFillBackground(true);
    question.adjustSize();
    if (over != nullptr) {
        QRect frame = question.frameGeometry();
        frame.moveCenter(over->frameGeometry().center());
        question.move(frame.topLeft());
    }
}

YesNoButtons MakeYesNoButtons(QWidget& question) {
    auto* box = new QDialogButtonBox(QDialogButtonBox::Yes | QDialogButtonBox::No, &question);
    box->setCenterButtons(true);
    QPushButton* yes = box->button(QDialogButtonBox::Yes);
    yes->setObjectName("ButtonYes");
    QPushButton* no = box->button(QDialogButtonBox::No);
    no->setObjectName("ButtonNo");
    return {box, yes, no};
}

void RunFavoriteHandler(const FavoriteEditorContext& context,
                        const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        if (context.onError) {
            context.onError(error);
        }
    }
}

TVaskMemTable& OpenFavorites(const FavoriteEditorContext& context) {
    if (!context.favorites.Active()) {
        context.favorites.Open();
    }
    return context.favorites;
}

bool DeleteFavoriteRow(const FavoriteEditorContext& context, int row, int rowCount) {
    TVaskMemTable& favorites = context.favorites;
    if (!favorites.Active() || row < 0 || row >= rowCount) {
        return false;
    }
    favorites.SetRecNo(row + 1);
    favorites.Delete();
    return true;
}

QHBoxLayout* MakeFavoriteButtons(QWidget& form, const FavoriteEditorContext& context,
                                 const char* switchName, const char* switchCaption,
                                 std::function<void()> add, std::function<void()> remove) {
    auto* buttons = new QHBoxLayout;
    const auto button = [&](const char* name, const char* caption, std::function<void()> handler) {
        auto* b = new QPushButton(FavoriteText(caption), &form);
        b->setObjectName(name);
        b->setAutoDefault(false);
        QObject::connect(b, &QPushButton::clicked, &form,
                         [&context, handler] { RunFavoriteHandler(context, handler); });
        buttons->addWidget(b);
    };
    button("ButtonAdd", kFavoAddButton, std::move(add));
    button("ButtonDelete", kFavoDeleteButton, std::move(remove));
    buttons->addStretch(1);
    button(switchName, switchCaption, [&context] {
        if (context.switchView) {
            context.switchView();
        }
    });
    button("ButtonClose", kFavoCloseButton, [&form] { form.close(); });
    return buttons;
}

} // namespace kurofel
