// The About box of all three programs: the running program's icon, name, version and
// author from its version information, and links to the help pages among the program files.
#pragma once

#include "common/VersionInfo.h"

#include <QDialog>
#include <QString>

#include <functional>

namespace kurofel {

class TAboutForm : public QDialog {
    Q_OBJECT

public:
    // Opens a page address; the default hands it to ShellOpen.
    using PageOpener = std::function<void(const QString& address)>;

    // Shows the version information of the running program.
    explicit TAboutForm(QWidget* parent = nullptr);
    // Shows `info` and opens the pages with `opener`.
    TAboutForm(const TVersionInfoRec& info, PageOpener opener, QWidget* parent = nullptr);

    // The file URLs of the download page and the contact page among the program files.
    static QString DownloadPageAddress();
    static QString ContactPageAddress();

private:
    void InitAboutForm(const TVersionInfoRec& info);
    void Label3Click();
    void Label4Click();

    PageOpener opener_;
};

} // namespace kurofel
