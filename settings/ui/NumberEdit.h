// A number field of the settings dialog: it takes whole numbers only (full-width digits typed
// through an input method as the digits they are), shows them with thousands separators
// while it is not being edited and holds plain digits.
#pragma once

#include <QLineEdit>

namespace kurofel {

// `value` as a number field shows it: with thousands separators.
QString WithSeparators(long long value);

class NumberEdit : public QLineEdit {
public:
    explicit NumberEdit(QWidget* parent = nullptr);

    // The number as plain decimal digits (with a leading "-" when negative); "0" for an
    // empty field.
    QString PlainText() const;
    // Shows `digits` with separators (as typed while the field has the focus); a text that is
    // no number shows as 0.
    void SetPlainText(const QString& digits);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

} // namespace kurofel
