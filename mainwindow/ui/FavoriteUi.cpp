/*
 * Shared parts of the favourites editors and their question windows: CP932 text turned into Qt
 * text, the question windows' background, width and placement, a Yes/No button box, and the
 * editors' button row. Every button in that row runs its handler through RunFavoriteHandler, so a
 * std::exception from a handler goes to the context's onError rather than escaping the click. The
 * click slots keep references to `context` and `form`, so the context must outlive the form's
 * buttons.
 */
#include "mainwindow/ui/FavoriteUi.h"

#include "platform/cp932.h"

#include "mainwindow/Favorites.h"
#include "memtable/records/VaskMemTable.h"

#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace kurofel {

namespace {

// BBGGRR 16776176.
constexpr int kBackground = 16776176;
// Beside its title a title bar holds an icon and up to three buttons, each about as wide as
// the bar is high.
constexpr int kTitleBarItems = 4;

// The window manager draws the title in its title font and cuts it to the window's width.
int TitleWidth(const QWidget& window) {
    // The bar is the title font's line height or the style's title bar height, whichever is
    // larger. For example, a title advancing 200 px with a 24 px bar and a 2 px frame gives 200 +
    // 4 × 24 + 2 × 2 = 300 px.
    const QFontMetrics metrics(QFontDatabase::systemFont(QFontDatabase::TitleFont));
    const int bar = std::max(
        metrics.height(), window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window));
    const int frame = window.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &window);
    int width = metrics.horizontalAdvance(window.windowTitle()) + kTitleBarItems * bar + 2 * frame;
    // The width is capped at the screen's available width; a window not yet on a screen keeps the
    // uncapped width.
    if (const QScreen* screen = window.screen()) {
        width = std::min(width, screen->availableGeometry().width());
    }
    return width;
}

} // namespace

QString FavoriteText(std::string_view cp932) {
    return QString::fromStdString(cp932::ToUtf8(cp932));
}

void ApplyQuestionStyle(QWidget& question, const QWidget* over) {
    QPalette palette = question.palette();
    // The constant is read with its low byte as red, its middle byte as green and its high byte as
    // blue.
    palette.setColor(QPalette::Window,
                     QColor(kBackground & 0xFF, (kBackground >> 8) & 0xFF, kBackground >> 16));
    question.setPalette(palette);
    // Without auto-fill, the palette's Window colour is not painted behind the widget.
    question.setAutoFillBackground(true);
    // The window is sized to its contents first, so the title check below can only widen it.
    question.adjustSize();
    if (const int title = TitleWidth(question); question.width() < title) {
        question.resize(title, question.height());
    }
    // Without `over`, the window is not moved.
    if (over != nullptr) {
        // Frame geometries include the window decoration, so the whole window is centred on
        // `over`, not just its contents.
        QRect frame = question.frameGeometry();
        frame.moveCenter(over->frameGeometry().center());
        question.move(frame.topLeft());
    }
}

YesNoButtons MakeYesNoButtons(QWidget& question) {
    // The box is parented to `question`, which owns it; the caller still has to put it into a
    // layout.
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
    // Only std::exception is caught. With no onError set, the error is dropped; other exception
    // types propagate.
    try {
        handler();
    } catch (const std::exception& error) {
        if (context.onError) {
            context.onError(error);
        }
    }
}

TVaskMemTable& OpenFavorites(const FavoriteEditorContext& context) {
    // The table is opened only when it is closed; an already open table is left as it is.
    if (!context.favorites.Active()) {
        context.favorites.Open();
    }
    return context.favorites;
}

bool DeleteFavorite(const FavoriteEditorContext& context, const TBookmark& favorite) {
    TVaskMemTable& favorites = context.favorites;
    // Delete acts on the current record, so the bookmark is checked and visited first; as a
    // result, the table's current record moves.
    if (!favorites.Active() || favorite.Empty() || !favorites.BookmarkValid(favorite)) {
        return false;
    }
    favorites.GotoBookmark(favorite);
    favorites.Delete();
    return true;
}

QHBoxLayout* MakeFavoriteButtons(QWidget& form, const FavoriteEditorContext& context,
                                 const char* switchName, const char* switchCaption,
                                 std::function<void()> add, std::function<void()> remove) {
    // The layout is returned without a parent; the caller must add it to the form.
    auto* buttons = new QHBoxLayout;
    const auto button = [&](const char* name, const char* caption, std::function<void()> handler) {
        auto* b = new QPushButton(FavoriteText(caption), &form);
        b->setObjectName(name);
        // These buttons are not auto-default, so none of them becomes the button that Enter
        // presses.
        b->setAutoDefault(false);
        QObject::connect(b, &QPushButton::clicked, &form,
                         [&context, handler] { RunFavoriteHandler(context, handler); });
        buttons->addWidget(b);
    };
    button("ButtonAdd", kFavoAddButton, std::move(add));
    button("ButtonDelete", kFavoDeleteButton, std::move(remove));
    // The stretch pushes the switch and close buttons to the far end, away from add and delete.
    buttons->addStretch(1);
    button(switchName, switchCaption, [&context] {
        // If an editor has no switchView, its switch button does nothing.
        if (context.switchView) {
            context.switchView();
        }
    });
    button("ButtonClose", kFavoCloseButton, [&form] { form.close(); });
    return buttons;
}

} // namespace kurofel
