/*
 * Provides a line edit for whole numbers. Its validator maps full-width input to ASCII and then
 * applies a digits-and-commas pattern. The field shows plain digits while it has the focus and
 * separated digits otherwise. Every read goes through ReadNumber, which drops the commas first.
 */
#include "settings/ui/NumberEdit.h"

#include "common/NumberText.h"
#include "settings/ui/MemoText.h"

#include <QRegularExpression>
#include <QRegularExpressionValidator>

#include <algorithm>

namespace kurofel {

namespace {

long long ReadNumber(const QString& text) {
    QString digits = text;
    digits.remove(QLatin1Char(','));
    bool ok = false;
    const long long value = digits.trimmed().toLongLong(&ok);
    // Commas are removed before parsing, so "1,234" gives 1234; empty or unparsable text gives 0.
    return ok ? value : 0;
}

// Digits typed through an input method come full-width: they count as the digits they are.
class NumberValidator : public QRegularExpressionValidator {
public:
    explicit NumberValidator(QObject* parent)
        : QRegularExpressionValidator(QRegularExpression("-?[0-9,]{0,14}"), parent) {}

    State validate(QString& input, int& pos) const override {
        // Input is run through the CP932 half-width mapping and trimmed, so "１２３" becomes "123".
        // The cursor is clamped because the text may have become shorter.
        const QString half = FromCp932(HalfWidthTrimmed(input));
        if (half != input) {
            input = half;
            pos = std::min(pos, static_cast<int>(input.size()));
        }
        return QRegularExpressionValidator::validate(input, pos);
    }
};

} // namespace

QString WithSeparators(long long value) {
    return QString::fromStdString(FormatCountN(value, 0));
}

NumberEdit::NumberEdit(QWidget* parent) : QLineEdit(parent) {
    setValidator(new NumberValidator(this));
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

QString NumberEdit::PlainText() const {
    return QString::number(ReadNumber(text()));
}

void NumberEdit::SetPlainText(const QString& digits) {
    const long long value = ReadNumber(digits);
    // With the focus the field shows plain digits so separators do not get in the way of typing;
    // without it, 1234567 shows as "1,234,567".
    setText(hasFocus() ? QString::number(value) : WithSeparators(value));
}

void NumberEdit::focusInEvent(QFocusEvent* event) {
    // Strips the separators before editing starts; focusOutEvent adds them back.
    setText(PlainText());
    QLineEdit::focusInEvent(event);
}

void NumberEdit::focusOutEvent(QFocusEvent* event) {
    setText(WithSeparators(ReadNumber(text())));
    QLineEdit::focusOutEvent(event);
}

} // namespace kurofel
