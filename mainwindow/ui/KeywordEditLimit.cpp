#include "mainwindow/ui/KeywordEditLimit.h"

#include "mainwindow/Favorites.h"
#include "platform/cp932.h"
#include "settings/SetupConfig.h"

#include <QLineEdit>
#include <QString>
#include <QValidator>

#include <algorithm>
#include <vector>

namespace kurofel {

namespace {

class KeywordLengthValidator : public QValidator {
public:
    KeywordLengthValidator(QLineEdit& edit, std::size_t width, const SetupConfig& setup)
        : QValidator(&edit), width_(width), setup_(setup), shown_(edit.text()) {}

    void StartFrom(const QString& text) { shown_ = text; }

    State validate(QString& input, int& pos) const override {
        const bool useRegExp = setup_.Checked("UseRegExp_Checked");
        const std::size_t limit = std::max(width_, StoredBytes(shown_, useRegExp));
        if (StoredBytes(input, useRegExp) <= limit) {
            shown_ = input;
            return Acceptable;
        }
        // What was put in lies between the start and the end that the edit held before.
        const qsizetype common = std::min(shown_.size(), input.size());
        qsizetype head = 0;
        while (head < common && shown_[head] == input[head]) {
            ++head;
        }
        if (head > 0 && input[head - 1].isHighSurrogate()) {
            --head;
        }
        qsizetype tail = 0;
        while (tail < common - head &&
               shown_[shown_.size() - 1 - tail] == input[input.size() - 1 - tail]) {
            ++tail;
        }
        if (tail > 0 && input[input.size() - tail].isLowSurrogate()) {
            --tail;
        }
        const QString before = input.left(head);
        const QString after = input.right(tail);
        const QString added = input.mid(head, input.size() - head - tail);
        // Whole characters only: where each added character ends.
        std::vector<qsizetype> ends;
        for (qsizetype i = 0; i < added.size();) {
            i += added[i].isHighSurrogate() && i + 1 < added.size() ? 2 : 1;
            ends.push_back(i);
        }
        // A character more never shortens the stored keyword, so the most that fit are
        // found by halving.
        const auto fits = [&](std::size_t count) {
            const qsizetype units = count == 0 ? 0 : ends[count - 1];
            return StoredBytes(before + added.left(units) + after, useRegExp) <= limit;
        };
        std::size_t low = 0;
        std::size_t high = ends.size();
        while (low < high) {
            const std::size_t middle = low + (high - low + 1) / 2;
            if (fits(middle)) {
                low = middle;
            } else {
                high = middle - 1;
            }
        }
        if (low == 0) {
            return Invalid;
        }
        const qsizetype kept = ends[low - 1];
        input = before + added.left(kept) + after;
        pos = static_cast<int>(head + kept);
        shown_ = input;
        return Acceptable;
    }

private:
    static std::size_t StoredBytes(const QString& text, bool useRegExp) {
        return NormalizeTypedKeyword(cp932::FromUtf8(text.toStdString(), cp932::Unmappable::Geta),
                                     useRegExp)
            .size();
    }

    std::size_t width_;
    const SetupConfig& setup_;
    // The text the edit holds: what typing changes.
    mutable QString shown_;
};

KeywordLengthValidator* LimitOf(const QLineEdit& edit) {
    return dynamic_cast<KeywordLengthValidator*>(const_cast<QValidator*>(edit.validator()));
}

} // namespace

void LimitKeywordEdit(QLineEdit& edit, std::size_t width, const SetupConfig& setup) {
    if (KeywordLengthValidator* old = LimitOf(edit)) {
        edit.setValidator(nullptr);
        delete old;
    } else {
        // The edit sets the text that was cut as if from outside, which would leave it
        // unmodified: what the user typed is stored only from a modified edit.
        QObject::connect(&edit, &QLineEdit::textEdited, &edit, [&edit] { edit.setModified(true); });
    }
    edit.setValidator(new KeywordLengthValidator(edit, width, setup));
}

void SetKeywordEditText(QLineEdit& edit, const QString& text) {
    KeywordLengthValidator* limit = LimitOf(edit);
    if (limit == nullptr) {
        edit.setText(text);
        return;
    }
    edit.setValidator(nullptr);
    edit.setText(text);
    limit->StartFrom(text);
    edit.setValidator(limit);
}

} // namespace kurofel
