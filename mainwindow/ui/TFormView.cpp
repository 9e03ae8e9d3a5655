/*
 * A single book's details window, and a set of up to kSlots of them kept by slot. TFormView copies
 * the book's CP932 texts into read-only fields, labels and a memo, applies the settings' font, and
 * turns the source link and the two buttons into calls on BookViewCommands; that same object
 * supplies the shop button's hint, which is rebuilt each time the window is activated. TViewForms
 * puts each new window in the lowest slot whose window is gone or hidden, then sizes it and places
 * it by that slot through CascadePlace. Each window deletes itself on close, and the QPointer in
 * its slot then goes null.
 */
#include "mainwindow/ui/TFormView.h"

#include "mainwindow/BookViewCommands.h"
#include "mainwindow/ui/ListFont.h"
#include "platform/cp932.h"
#include "settings/SetupConfig.h"

#include <QBoxLayout>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

namespace kurofel {

namespace {

constexpr int kMinimumWidth = 343;
constexpr int kMinimumHeight = 235;
constexpr int kButtonPoints = 9;

// The book's texts are CP932 bytes: they are turned into UTF-8 first, then into a QString.
QString FromCp932(std::string_view text) {
    return QString::fromStdString(cp932::ToUtf8(text));
}

QLineEdit* ReadOnlyEdit(QWidget* parent, const char* name, const std::string& text) {
    auto* edit = new QLineEdit(FromCp932(text), parent);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    edit->setFrame(false);
    // Puts the cursor at the start, so a text longer than the field shows its beginning rather
    // than its end.
    edit->setCursorPosition(0);
    return edit;
}

QLabel* Label(QWidget* parent, const char* name, const std::string& text) {
    auto* label = new QLabel(FromCp932(text), parent);
    label->setObjectName(name);
    // Plain text, so that a book text which looks like markup is shown as it stands.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

TFormView::TFormView(const BookDetails& book, BookViewCommands& commands, const SetupConfig& setup)
    : QWidget(nullptr, Qt::Window), book_(book), commands_(commands) {
    setObjectName("FormView");
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    setWindowTitle(FromCp932(book_.caption));

    editISBN_ = ReadOnlyEdit(this, "EditISBN", book_.EditISBN);
    editSyoname_ = ReadOnlyEdit(this, "EditSyoname", book_.EditSyoname);
    QLineEdit* editSriName = ReadOnlyEdit(this, "EditSriName", book_.EditSriName);
    QLineEdit* editChoname = ReadOnlyEdit(this, "EditChoname", book_.EditChoname);
    QLineEdit* editSyuname = ReadOnlyEdit(this, "EditSyuname", book_.EditSyuname);
    QLabel* labelISBNC = Label(this, "LabelISBNC", book_.LabelISBNC);
    QLabel* labelRelease = Label(this, "LabelRelease", book_.LabelRelease);
    QLabel* labelPrice = Label(this, "LabelPrice", book_.LabelPrice);
    QLabel* labelNDC = Label(this, "LabelNDC", book_.LabelNDC);

    // The source URL acts as a link: a blue, underlined label with a hand cursor, whose clicks are
    // caught by eventFilter below.
    labelURL_ = Label(this, "LabelURL", book_.SourceURL);
    labelURL_->setCursor(Qt::PointingHandCursor);
    labelURL_->setStyleSheet(QStringLiteral("QLabel { color: blue; }"));
    QFont linkFont = labelURL_->font();
    linkFont.setUnderline(true);
    labelURL_->setFont(linkFont);
    labelURL_->installEventFilter(this);

    auto* memo = new QPlainTextEdit(FromCp932(book_.Memo), this);
    memo->setObjectName("Memo1");
    memo->setReadOnly(true);

    buttonWeb_ = new QPushButton(QStringLiteral("Webサイト"), this);
    buttonWeb_->setObjectName("ButtonWeb");
    buttonWeb_->setToolTip(FromCp932(book_.SourceURL));
    buttonShop_ = new QPushButton(QStringLiteral("購入する"), this);
    buttonShop_->setObjectName("ButtonShop");
    buttonClose_ = new QPushButton(QStringLiteral("閉じる"), this);
    buttonClose_->setObjectName("ButtonClose");
    buttonClose_->setDefault(true);
    connect(buttonWeb_, &QPushButton::clicked, this, &TFormView::ButtonWebClick);
    connect(buttonShop_, &QPushButton::clicked, this, &TFormView::ButtonShopClick);
    connect(buttonClose_, &QPushButton::clicked, this, &QWidget::close);

    auto* facts = new QHBoxLayout;
    // The four short facts share one line and are pushed left by the stretch.
    for (QLabel* label : {labelISBNC, labelRelease, labelPrice, labelNDC}) {
        facts->addWidget(label);
    }
    facts->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(buttonWeb_);
    buttons->addWidget(buttonShop_);
    buttons->addStretch(1);
    buttons->addWidget(buttonClose_);
    auto* layout = new QVBoxLayout(this);
    for (QWidget* edit : {static_cast<QWidget*>(editISBN_), static_cast<QWidget*>(editSyoname_),
                          static_cast<QWidget*>(editSriName), static_cast<QWidget*>(editChoname),
                          static_cast<QWidget*>(editSyuname)}) {
        layout->addWidget(edit);
    }
    layout->addLayout(facts);
    layout->addWidget(labelURL_);
    // The memo is the only item with a stretch factor, so it takes all the height the window
    // gains.
    layout->addWidget(memo, 1);
    layout->addLayout(buttons);

    // Runs after every widget exists, because ApplyFonts sets fonts on the title field and the
    // buttons directly.
    ApplyFonts(setup);
    ShowShopHint();
}

void TFormView::ApplyFonts(const SetupConfig& setup) {
    QFont windowFont = font();
    if (const QString family = ListFontFamily(setup); !family.isEmpty()) {
        windowFont.setFamily(family);
    }
    const int points = setup.FontSizePoints();
    // The settings' size is used exactly as given, with no upper limit.
    windowFont.setPointSize(points);
    setFont(windowFont);
    QFont titleFont = windowFont;
    // The title is half as large again, rounded to the nearest point: 10 pt gives 15.5, which
    // truncates to 15; 9 pt gives 14.
    titleFont.setPointSize(static_cast<int>(points * 1.5 + 0.5));
    editSyoname_->setFont(titleFont);
    QFont buttonFont = windowFont;
    // The buttons stay at a fixed size whatever the settings say, so they keep to the space the
    // layout gives them.
    buttonFont.setPointSize(kButtonPoints);
    for (QPushButton* button : {buttonWeb_, buttonShop_, buttonClose_}) {
        button->setFont(buttonFont);
    }
}

void TFormView::ShowShopHint() {
    // The hint names the shop that the Shop button uses, which is the first one BookViewCommands
    // reports.
    buttonShop_->setToolTip(FromCp932(commands_.FirstShop().caption + kShopButtonHintEnd));
}

void TFormView::ButtonWebClick() {
    if (commands_.AskConnect()) {
        commands_.OpenBookUrl(book_.SourceURL);
    }
}

void TFormView::ButtonShopClick() {
    const std::string url = commands_.ViewShopURL(book_);
    // An empty URL means there is no shop page for this book; the user is not asked to connect.
    if (!url.empty() && commands_.AskConnect()) {
        commands_.OpenBookUrl(url);
    }
}

void TFormView::changeEvent(QEvent* event) {
    // The shop menu's order may have changed since the window was made.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        ShowShopHint();
    }
    QWidget::changeEvent(event);
}

bool TFormView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == labelURL_ && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        ButtonWebClick();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TFormView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

TViewForms::~TViewForms() {
    // Windows that were already deleted have null pointers here, and deleting null does nothing.
    for (const QPointer<TFormView>& view : views_) {
        delete view.data();
    }
}

bool TViewForms::Free(int slot) const {
    // A closed window is deleted only when the event loop comes round again.
    const TFormView* view = views_.at(static_cast<std::size_t>(slot));
    // A window that has been closed is hidden but may still exist, so it counts as free; the old
    // pointer in the slot can then be overwritten safely, because that window still frees itself.
    return view == nullptr || view->isHidden();
}

bool TViewForms::OpenViewForm(const BookDetails& book) {
    int slot = 0;
    // A linear scan for the lowest free slot: with slots 0 and 1 open and slot 2 closed, the new
    // window takes slot 2.
    while (slot < kSlots && !Free(slot)) {
        ++slot;
    }
    if (slot == kSlots) {
        return false;
    }
    auto* view = new TFormView(book, commands_, setup_);
    views_.at(static_cast<std::size_t>(slot)) = view;
    ScreenArea area;
    // With no primary screen, area keeps its default value.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        area = {available.left(), available.top(), available.width(), available.height()};
    }
    // The size hint is raised to at least the minimum: a hint of 300×400 with a minimum of 343×235
    // gives 343×400.
    view->resize(view->sizeHint().expandedTo(view->minimumSize()));
    const QSize size = view->size();
    // The window is sized before this call because CascadePlace needs the final width and height.
    const WindowPlace place = CascadePlace(slot, area, size.width(), size.height());
    view->move(place.left, place.top);
    view->show();
    return true;
}

} // namespace kurofel
