#include "settings/ui/NumberEdit.h"

#include "common/NumberText.h"

#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace kurofel {

namespace {

long long ReadNumber(const QString& text) {
    QString digits = text;
    digits.remove(QLatin1Char(','));
    bool ok = false;
    const long long value = digits.trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

QString WithSeparators(long long value) {
    return QString::fromStdString(FormatCountN(value, 0));
}

} // namespace

NumberEdit::NumberEdit(QWidget* parent) : QLineEdit(parent) {
    setValidator(new QRegularExpressionValidator(QRegularExpression("-?[0-9,]{0,14}"), this));
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

QString NumberEdit::PlainText() const {
    return QString::number(ReadNumber(text()));
}

void NumberEdit::SetPlainText(const QString& digits) {
    const long long value = ReadNumber(digits);
    setText(hasFocus() ? QString::number(value) : WithSeparators(value));
}

void NumberEdit::focusInEvent(QFocusEvent* event) {
    setText(PlainText());
    QLineEdit::focusInEvent(event);
}

void NumberEdit::focusOutEvent(QFocusEvent* event) {
    setText(WithSeparators(ReadNumber(text())));
    QLineEdit::focusOutEvent(event);
}

} // namespace kurofel
