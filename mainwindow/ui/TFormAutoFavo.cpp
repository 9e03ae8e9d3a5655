/*
 * Builds the always-add question. Its text comes from AutoFavoQuestion over the setup. Each button
 * records its answer through AnswerAutoFavo and then closes the dialog. Closing by the title bar
 * records no answer. TFormAddFavo creates it on the stack and runs it with exec.
 */
#include "mainwindow/ui/TFormAutoFavo.h"

#include "mainwindow/Favorites.h"
#include "mainwindow/ui/FavoriteUi.h"
#include "platform/cp932.h"

#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>

namespace kurofel {

TFormAutoFavo::TFormAutoFavo(SetupConfig& setup, QWidget* parent)
    : QDialog(parent, Qt::Dialog), setup_(setup) {
    setObjectName("FormAutoFavo");
    setWindowTitle(FavoriteText(kAutoFavoCaption));
    label_ = new QLabel(this);
    label_->setObjectName("Label1");
    const YesNoButtons buttons = MakeYesNoButtons(*this);
    connect(buttons.yes, &QPushButton::clicked, this, [this] {
        AnswerAutoFavo(setup_, true);
        accept();
    });
    connect(buttons.no, &QPushButton::clicked, this, [this] {
        AnswerAutoFavo(setup_, false);
        reject();
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_);
    layout->addWidget(buttons.box);
    label_->setText(FavoriteText(AutoFavoQuestion(setup_)));
    ApplyQuestionStyle(*this, parent);
}

void TFormAutoFavo::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The text is set again on each show, so it follows the setup as it stands when the dialog
    // appears.
    label_->setText(FavoriteText(AutoFavoQuestion(setup_)));
}

} // namespace kurofel
