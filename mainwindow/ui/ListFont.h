// The font family of the list, the memo and the log viewer.
#pragma once

#include <QString>

namespace kurofel {

class SetupConfig;

// The settings' font where the font system knows it; else, also when the settings name none,
// IPAPGothic, the proportional Gothic nearest to the font the windows were laid out for. Empty
// when neither is installed, which leaves the widget's own font.
QString ListFontFamily(const SetupConfig& setup);

} // namespace kurofel
