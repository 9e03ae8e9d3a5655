#include "mainwindow/ui/ListFont.h"

#include "platform/cp932.h"
#include "settings/SetupConfig.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>

namespace kurofel {

namespace {

constexpr const char* kFallbackFamily = "IPAPGothic";

// A name the font system does not list may still be another name of an installed family (a
// localised one, "IPAゴシック"); a missing one resolves to the same family as no name at all.
bool Installed(const QString& family) {
    if (QFontDatabase::hasFamily(family)) {
        return true;
    }
    return QFontInfo(QFont(family)).family() != QFontInfo(QFont()).family();
}

} // namespace

QString ListFontFamily(const SetupConfig& setup) {
    const QString stored = QString::fromStdString(cp932::ToUtf8(setup.Text("FontSet_FontName")));
    if (!stored.isEmpty() && Installed(stored)) {
        return stored;
    }
    return QFontDatabase::hasFamily(kFallbackFamily) ? QString(kFallbackFamily) : QString();
}

} // namespace kurofel
