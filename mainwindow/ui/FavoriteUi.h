// What the favourites windows share: their CP932 texts as Qt text, and the question windows'
// look (the pale blue background, centred on the window they are asked over).
#pragma once

#include <QString>

#include <string_view>

class QWidget;

namespace kurofel {

QString FavoriteText(std::string_view cp932);
void ApplyQuestionStyle(QWidget& question, const QWidget* over);

} // namespace kurofel
