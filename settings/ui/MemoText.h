// The settings windows' crossing between their widgets and the stored CP932 values: texts,
// the lines of a memo as the stored lists keep them, and the font the settings choose.
#pragma once

#include <QFont>
#include <QString>

#include <string>
#include <string_view>
#include <vector>

class QPlainTextEdit;

namespace kurofel {

class SetupConfig;

QString FromCp932(std::string_view text);
// Text typed into a widget; what CP932 lacks becomes the geta mark.
std::string TypedCp932(const QString& text);
// Typed text as a host name or a number is read: full-width letters, digits and symbols
// made ASCII (an input method types them full-width), then trimmed.
std::string HalfWidthTrimmed(const QString& text);

// The memo's lines; an empty memo has none, and a final line break opens no new line.
std::vector<std::string> MemoLines(const QPlainTextEdit& memo);
// The text that shows `lines` in a memo.
QString MemoText(const std::vector<std::string>& lines);

// `font` with the face chosen in the settings (kept when none is) and their size, which the
// settings windows take at most 12 points of.
QFont SettingsWindowFont(const SetupConfig& setup, QFont font);

} // namespace kurofel
