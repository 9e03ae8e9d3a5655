#include "common/ui/AboutForm.h"

#include "common/HelpPages.h"
#include "common/RunProgram.h"
#include "common/ui/ElidedLabel.h"
#include "platform/ProgramDir.h"
#include "platform/cp932.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>

#include <utility>

namespace kurofel {

namespace {

// The page of both links, relative to the program folder; the contact link goes to its anchor.
QString PageAddress(std::string_view anchor = {}) {
    const QString folder = QString::fromStdString(ProgramFilesDir().string());
    QUrl page(QString::fromLatin1(kAboutHelpPage.data(), static_cast<int>(kAboutHelpPage.size())));
    if (!anchor.empty()) {
        page.setFragment(QString::fromLatin1(anchor.data(), static_cast<int>(anchor.size())));
    }
    return QUrl::fromLocalFile(folder + '/').resolved(page).toString(QUrl::FullyEncoded);
}

// Version strings arrive as CP932 bytes and are converted to UTF-8 before becoming a QString.
QString FromCp932(const std::string& text) {
    return QString::fromStdString(cp932::ToUtf8(text));
}

// A label that opens its page when clicked.
class LinkLabel : public ElidedLabel {
public:
    LinkLabel(const QString& address, std::function<void()> onClick, QWidget* parent)
        : ElidedLabel(QUrl(address).toDisplayString(), parent), onClick_(std::move(onClick)) {
        QFont underlined = font();
        underlined.setUnderline(true);
        setFont(underlined);
        QPalette colours = palette();
        colours.setColor(QPalette::WindowText, Qt::blue);
        setPalette(colours);
        setCursor(Qt::PointingHandCursor);
        setToolTip("ホームページを開く");
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Only a left-button release inside the label counts, so pressing and then dragging off it
        // cancels the click; the base handler runs either way.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            onClick_();
        }
        ElidedLabel::mouseReleaseEvent(event);
    }

private:
    std::function<void()> onClick_;
};

QLabel* NavyLabel(const char* name, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x80));
    label->setPalette(colours);
    return label;
}

TVersionInfoRec RunningProgramInfo() {
    TVersionInfoRec info;
    // /proc/self/exe is the Linux link to the running executable, so the record describes this
    // program itself.
    GetVersionInfo("/proc/self/exe", info);
    return info;
}

} // namespace

// Delegates to the full constructor; the default opener passes the address to ShellOpen as a UTF-8
// std::string.
TAboutForm::TAboutForm(QWidget* parent)
    : TAboutForm(
          RunningProgramInfo(), [](const QString& address) { ShellOpen(address.toStdString()); },
          parent) {}

TAboutForm::TAboutForm(const TVersionInfoRec& info, PageOpener opener, QWidget* parent)
    : QDialog(parent), opener_(std::move(opener)) {
    setObjectName("TAboutForm");
    setWindowTitle("バージョン情報");
    setFixedSize(334, 204);
    QPalette colours = palette();
    // 16776176 as the form stored it: 0x00BBGGRR.
    colours.setColor(QPalette::Window, QColor(0xF0, 0xFB, 0xFF));
    setPalette(colours);
    // Without auto-fill, the palette's Window colour would not be painted behind the dialog.
    setAutoFillBackground(true);
    QFont face;
    face.setFamilies({"ＭＳ Ｐゴシック", "IPAPGothic", "Noto Sans CJK JP"});
    face.setStyleHint(QFont::SansSerif);
    face.setPixelSize(12);
    setFont(face);
    InitAboutForm(info);
}

QString TAboutForm::DownloadPageAddress() {
    return PageAddress();
}

QString TAboutForm::ContactPageAddress() {
    return PageAddress(kAboutContactAnchor);
}

void TAboutForm::InitAboutForm(const TVersionInfoRec& info) {
    auto* imageMain = new QLabel(this);
    imageMain->setObjectName("ImageMain");
    imageMain->setFixedSize(64, 64);
    imageMain->setScaledContents(true);
    // Without an application window icon, the 64×64 label stays empty but still takes up its
    // space.
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull()) {
        imageMain->setPixmap(icon.pixmap(64, 64));
    }

    auto* heading = new QVBoxLayout;
    heading->addWidget(NavyLabel("LabelTitle", FromCp932(info.ProductName), this));
    heading->addWidget(
        NavyLabel("LabelVersion", "バージョン " + FromCp932(info.FileVersion), this));
    heading->addWidget(NavyLabel("LabelCopyLeft", "作者 " + FromCp932(info.LegalCopyright), this));
    heading->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(imageMain);
    top->addSpacing(12);
    top->addLayout(heading, 1);

    // The lambdas capture this; the labels are children of the form, so they cannot outlive it.
    auto* label3 = new LinkLabel(
        DownloadPageAddress(), [this] { Label3Click(); }, this);
    label3->setObjectName("Label3");
    auto* label4 = new LinkLabel(
        ContactPageAddress(), [this] { Label4Click(); }, this);
    label4->setObjectName("Label4");

    auto* btnCancel = new QPushButton("OK", this);
    btnCancel->setObjectName("BtnCancel");
    btnCancel->setDefault(true);
    // The only button closes through reject, so exec() on this dialog returns Rejected; as the
    // default button it also answers Enter.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnCancel);
    buttons->addStretch();

    // Passing this installs the layout on the dialog, and the nested layouts added below become
    // owned by it.
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(8, 8, 8, 8);
    page->setSpacing(2);
    page->addLayout(top);
    page->addSpacing(6);
    page->addWidget(
        NavyLabel("Label2", "最新バージョンはこのホームページからダウンロードできます。", this));
    page->addWidget(label3);
    page->addSpacing(6);
    page->addWidget(
        NavyLabel("Label1", "要望、感想、質問、バグなどは、こちらのBBSまでご連絡ください", this));
    page->addWidget(label4);
    page->addStretch();
    page->addLayout(buttons);
}

void TAboutForm::Label3Click() {
    opener_(DownloadPageAddress());
}

void TAboutForm::Label4Click() {
    opener_(ContactPageAddress());
}

} // namespace kurofel
