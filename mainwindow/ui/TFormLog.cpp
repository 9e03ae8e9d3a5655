#include "mainwindow/ui/TFormLog.h"

#include "common/ByteSource.h"
#include "common/Exceptions.h"
#include "mainwindow/ui/ListFont.h"
#include "platform/cp932.h"
#include "settings/SetupConfig.h"
#include "settings/ui/FormPlacement.h"

#include <QBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTimer>

#include <algorithm>
#include <optional>
#include <utility>

namespace kurofel {
namespace {

// The log is trimmed to a few hundred lines at every start; anything far larger is no log.
constexpr std::size_t kMaxLogBytes = 16 * 1024 * 1024;
// The viewer's text never grows beyond this, whatever the settings' size.
constexpr int kMaxFontPoints = 12;
// The registry subkey of the viewer's placement.
constexpr std::string_view kPlacementKey = "TFormLog";

std::string ReadLog(const std::filesystem::path& logFile) {
    std::optional<std::string> bytes = ReadFileHead(logFile, kMaxLogBytes + 1);
    if (!bytes) {
        throw EInOutError(
            cp932::FromUtf8("ログファイル " + logFile.string() + " を読み込めません."));
    }
    if (bytes->size() > kMaxLogBytes) {
        throw EInOutError(
            cp932::FromUtf8("ログファイル " + logFile.string() + " は大きすぎて表示できません."));
    }
    return std::move(*bytes);
}

} // namespace

TFormLog::TFormLog(std::filesystem::path logFile, const SetupConfig& setup, RegistryStore registry,
                   ErrorHandler onError)
    : QDialog(nullptr), logFile_(std::move(logFile)), setup_(setup), registry_(std::move(registry)),
      onError_(std::move(onError)) {
    setObjectName("TFormLog");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("ログ表示");
    resize(377, 247);
    setMinimumSize(190, 90);

    memo1_ = new QPlainTextEdit(this);
    memo1_->setObjectName("Memo1");
    memo1_->setReadOnly(true);
    memo1_->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo1_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    buttonClose_ = new QPushButton("閉じる", this);
    buttonClose_->setObjectName("ButtonClose");
    buttonClose_->setDefault(true);
    // Escape closes as well: the dialog's reject() ends in close().
    connect(buttonClose_, &QPushButton::clicked, this, &QWidget::close);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(buttonClose_);
    bottom->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->addWidget(memo1_, 1);
    layout->addLayout(bottom);

    Guarded([this] { RestoreFormPlacement(*this, registry_, kPlacementKey); });
}

void TFormLog::FormActivate() {
    QFont face = font();
    const QString fontName = ListFontFamily(setup_);
    if (!fontName.isEmpty()) {
        face.setFamily(fontName);
    }
    face.setPointSize(std::min(setup_.FontSizePoints(), kMaxFontPoints));
    setFont(face);

    QString text = QString::fromStdString(cp932::ToUtf8(ReadLog(logFile_)));
    text.replace("\r\n", "\n");
    memo1_->setPlainText(text);
    // The newest lines are at the end, and they are what the viewer is opened for.
    memo1_->moveCursor(QTextCursor::End);
    memo1_->ensureCursorVisible();
}

void TFormLog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (activated_) {
        return;
    }
    activated_ = true;
    // Loaded from the message loop once the window is up, so that showing it never waits
    // for the file.
    QTimer::singleShot(0, this, [this] { Guarded([this] { FormActivate(); }); });
}

void TFormLog::done(int result) {
    // Every way out (the button, the window's close, Escape) ends here while the window is
    // still up.
    if (!closed_) {
        closed_ = true;
        Guarded([this] { SaveFormPlacement(*this, registry_, kPlacementKey); });
    }
    QDialog::done(result);
}

void TFormLog::Guarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        if (onError_) {
            onError_(error);
        }
    }
}

} // namespace kurofel
