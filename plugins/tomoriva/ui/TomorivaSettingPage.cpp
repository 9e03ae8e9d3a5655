/*
 * Builds the 設定 page for the plug-in window: a checkable list of the genres whose ticks mirror a
 * shared TTomorivaGenreChecks. The Create, Load and Save closures share one SettingList. Create
 * fills the list and shows the current ticks. Load reads Tomoriva.ini and shows the ticks again.
 * Save writes the choices back. Each tick the user changes goes into the shared choices at once.
 */
#include "plugins/tomoriva/ui/TomorivaSettingPage.h"

#include "platform/cp932.h"

#include <QListWidget>
#include <QPointer>

namespace kurofel {
namespace {

// Shared by the page's three closures; `list` is a QPointer, so it reads null before Create has
// run and after Qt has destroyed the widget.
struct SettingList {
    std::shared_ptr<TTomorivaGenreChecks> genres;
    QPointer<QListWidget> list;

    void ShowChecks() const {
        // Load can run when no list exists; the choices are then only read, and Create shows them
        // later.
        if (list == nullptr) {
            return;
        }
        // Blocks itemChanged while the ticks are set from the choices, so showing them does not
        // run the handler below and write each tick back.
        const QSignalBlocker quiet(list);
        for (int row = 0; row < list->count(); ++row) {
            list->item(row)->setCheckState(
                genres->Checked(static_cast<std::size_t>(row)) ? Qt::Checked : Qt::Unchecked);
        }
    }
};

} // namespace

PlugInSettingsPage TomorivaSettingPage(std::shared_ptr<TTomorivaGenreChecks> genres) {
    auto setting = std::make_shared<SettingList>(SettingList{std::move(genres), {}});
    PlugInSettingsPage page;
    page.Caption = "設定";
    page.StorageFileName = "Tomoriva.ini";
    page.Create = [setting](QWidget* parent) {
        auto* list = new QListWidget(parent);
        list->setObjectName("Setting");
        for (const TomorivaGenre& genre : TomorivaGenres()) {
            auto* item =
                new QListWidgetItem(QString::fromStdString(cp932::ToUtf8(genre.Name)), list);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        }
        setting->list = list;
        setting->ShowChecks();
        // The list is the connection's context object, so the handler goes away with the list and
        // never reaches a deleted widget.
        QObject::connect(list, &QListWidget::itemChanged, list, [setting](QListWidgetItem* item) {
            setting->genres->SetChecked(static_cast<std::size_t>(setting->list->row(item)),
                                        item->checkState() == Qt::Checked);
        });
        return list;
    };
    page.Load = [setting](const std::filesystem::path& baseDir) {
        LoadGenreChecks(*setting->genres, baseDir);
        setting->ShowChecks();
    };
    page.Save = [setting](const std::filesystem::path& baseDir) {
        SaveGenreChecks(*setting->genres, baseDir);
    };
    return page;
}

} // namespace kurofel
