/*
 * Moves text between Qt widgets and the CP932 byte strings the settings keep, going through UTF-8
 * both ways. Memo text is split on line breaks into the stored list and joined again with no
 * trailing break. The settings window font is also derived here, with its point size clamped.
 */
#include "settings/ui/MemoText.h"

#include "common/TrimBlanks.h"
#include "common/zNString.h"
#include "platform/cp932.h"
#include "settings/SetupConfig.h"

#include <QPlainTextEdit>
#include <QStringList>

#include <algorithm>

namespace kurofel {

QString FromCp932(std::string_view text) {
    return QString::fromStdString(cp932::ToUtf8(text));
}

// A character CP932 cannot encode is replaced by the geta mark rather than failing.
std::string TypedCp932(const QString& text) {
    return cp932::FromUtf8(text.toStdString(), cp932::Unmappable::Geta);
}

std::string HalfWidthTrimmed(const QString& text) {
    // The text is converted to CP932 before ZenToHan, and trimmed only after the half-width
    // mapping.
    return std::string(TrimBlanks(ZenToHan(TypedCp932(text))));
}

std::vector<std::string> MemoLines(const QPlainTextEdit& memo) {
    std::vector<std::string> lines;
    const QString text = memo.toPlainText();
    if (text.isEmpty()) {
        return lines;
    }
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        lines.push_back(TypedCp932(line));
    }
    // Splitting "a\nb\n" gives "a", "b", "" and the empty last part is dropped, leaving two lines;
    // a memo of just "\n" leaves one empty line.
    if (text.endsWith(QLatin1Char('\n'))) {
        lines.pop_back();
    }
    return lines;
}

QString MemoText(const std::vector<std::string>& lines) {
    QStringList list;
    for (const std::string& line : lines) {
        list << FromCp932(line);
    }
    return list.join(QLatin1Char('\n'));
}

QFont SettingsWindowFont(const SetupConfig& setup, QFont font) {
    constexpr int kMaxPoints = 12;
    const QString family = FromCp932(setup.Text("FontSet_FontName"));
    if (!family.isEmpty()) {
        font.setFamily(family);
    }
    // Out-of-range sizes are clamped to 1..12, e.g. 14 gives 12 and 0 gives 1.
    font.setPointSize(std::clamp(setup.FontSizePoints(), 1, kMaxPoints));
    return font;
}

} // namespace kurofel
