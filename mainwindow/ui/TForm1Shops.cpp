/*
 * Builds the main window's shop commands. It reads the shop sites, makes a popup menu with one
 * entry for each shop, and hangs that menu both in the View menu and under the tool button of the
 * shop action. The tool button's own click opens the first shop; each menu entry opens its own
 * shop for the grid's selected rows. A left click on the source label fires the source-page
 * command through an event filter. The Amazon search action takes its caption, hint and visibility
 * from the shop commands.
 */
#include "mainwindow/ui/MainCommandActions.h"
#include "mainwindow/ui/TForm1.h"
#include "platform/cp932.h"

#include <QAction>
#include <QEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

#include <functional>
#include <utility>

namespace kurofel {

namespace {

// The CP932 bytes are converted to UTF-8 first and then read into a QString.
QString FromCp932(std::string_view text) {
    return QString::fromStdString(cp932::ToUtf8(text));
}

// A left click on a widget that has no click signal of its own (the source link).
class ClickFilter : public QObject {
public:
    // `clicked` runs on each left-button release seen on the watched object. The parent owns the
    // filter, so the filter goes when the parent goes.
    ClickFilter(QObject* parent, std::function<void()> clicked)
        : QObject(parent), clicked_(std::move(clicked)) {}

protected:
    // A left-button release is consumed, so the widget never sees it. Every other event, presses
    // and other buttons included, goes on unchanged.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            clicked_();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> clicked_;
};

// The place of the shop submenu in the View menu.
constexpr int kShopMenuIndex = 4;

} // namespace

// The sites are read before the menu is made from them. `shops` is read again further down for the
// Amazon caption.
void TForm1::BindShopCommands() {
    ShopCommands& shops = controller_.shops;
    Guarded([&shops] { shops.ReadSites(); });
    std::vector<ShopMenuItem> items;
    Guarded([&] { items = shops.MakeShopMenu(); });

    // The submenu copies its text, tips and icon from this action, so the menu and the tool button
    // look alike.
    QAction* shopHP = commands_->Action("ActionShopHP");
    popupShop_ = new QMenu(this);
    popupShop_->setObjectName("PopupShop");
    for (const ShopMenuItem& item : items) {
        // A caption is a shop's name: an "&" in it is no access key.
        QAction* entry = popupShop_->addAction(FromCp932(item.caption).replace("&", "&&"));
        entry->setData(item.shop);
        // The lambda copies `item`, so the caption it passes outlives the loop.
        connect(entry, &QAction::triggered, this,
                [this, item] { ShopItemClick(item.shop, item.caption); });
    }
    if (QMenu* view = menuBar()->findChild<QMenu*>("mView")) {
        const QList<QAction*> present = view->actions();
        // Index 4 is the fifth entry. With six actions the submenu goes before the fifth and takes
        // its place. With four or fewer actions `before` is null, and the submenu is added at the
        // end.
        QAction* before = present.size() > kShopMenuIndex ? present[kShopMenuIndex] : nullptr;
        QAction* submenu = view->insertMenu(before, popupShop_);
        submenu->setObjectName("mShop");
        submenu->setText(shopHP->text());
        submenu->setToolTip(shopHP->toolTip());
        submenu->setStatusTip(shopHP->statusTip());
        submenu->setIcon(shopHP->icon());
    }
    // Only a QToolButton can carry the menu. MenuButtonPopup keeps the button's own click, which
    // opens the first shop, apart from the arrow that opens the list.
    if (auto* button = qobject_cast<QToolButton*>(commands_->ToolBar()->widgetForAction(shopHP))) {
        button->setMenu(popupShop_);
        button->setPopupMode(QToolButton::MenuButtonPopup);
    }
    connect(shopHP, &QAction::triggered, this, [this] {
        const ShopMenuItem first = controller_.shops.FirstShop();
        ShopItemClick(first.shop, first.caption);
    });

    QAction* showWeb = commands_->Action("ActionShowWeb");
    connect(showWeb, &QAction::triggered, this,
            [this] { Guarded([this] { controller_.shops.OpenSourcePage(GridSelectedRows()); }); });
    // The filter is a child of dbText1_, so it is deleted with the label. A click fires the
    // command only while the command is enabled, so a disabled command stays dead through the
    // label too.
    dbText1_->installEventFilter(new ClickFilter(dbText1_, [showWeb] {
        if (showWeb->isEnabled()) {
            showWeb->trigger();
        }
    }));

    QAction* findAmazon = commands_->Action("ActionFindAmazon");
    // A second shop without a site has no search to offer, in any menu or on the tool bar.
    findAmazon->setVisible(!shops.SecondShopCaption().empty());
    const QString caption = FromCp932(shops.FindAmazonCaption());
    const QString hint = FromCp932(shops.FindAmazonHint());
    findAmazon->setText(caption);
    // The tool bar's text doubles each "&", so it shows the caption as written. The menu text
    // keeps "&" as its access key.
    findAmazon->setIconText(QString(caption).replace("&", "&&"));
    findAmazon->setToolTip(hint);
    findAmazon->setStatusTip(hint);
    connect(findAmazon, &QAction::triggered, this, [this] {
        Guarded([this] { controller_.shops.ActionFindAmazon(controller_.searchBar); });
    });
}

// Every shop click, from a menu entry or from the tool button, ends here with the grid's current
// selection.
void TForm1::ShopItemClick(int shop, const std::string& caption) {
    Guarded([&] { controller_.shops.OpenShopPage(shop, caption, GridSelectedRows()); });
}

} // namespace kurofel
