// The length limit of a favourite keyword's edit: it takes no more than the keyword's field
// holds, counted in CP932 bytes as the keyword is stored, so that nothing typed is cut
// when it is stored.
#pragma once

#include <cstddef>

class QLineEdit;
class QString;

namespace kurofel {

class SetupConfig;

// Limits `edit` to `width` bytes from its present text on: typing that does not fit is
// refused, and of a longer insertion (a paste, an input method's text) the characters that
// fit are kept. A text that is already longer may shrink but not grow. Called again (the
// edit shows another keyword), it starts again from the edit's present text.
void LimitKeywordEdit(QLineEdit& edit, std::size_t width, const SetupConfig& setup);

// Shows `text` in a limited edit as it is (a stored keyword is never cut for showing), and
// the limit starts again from it.
void SetKeywordEditText(QLineEdit& edit, const QString& text);

} // namespace kurofel
