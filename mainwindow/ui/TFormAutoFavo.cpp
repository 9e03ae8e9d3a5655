#include "mainwindow/ui/TFormAutoFavo.h"

#include "mainwindow/Favorites.h"
#include "mainwindow/ui/FavoriteUi.h"
#include "platform/cp932.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace kurofel {

TFormAutoFavo::TFormAutoFavo(SetupConfig& setup, QWidget* parent)
    : QDialog(parent, Qt::Dialog), setup_(setup) {
    setObjectName("FormAutoFavo");
    setWindowTitle(FavoriteText(kAutoFavoCaption));
    label_ = new QLabel(this);
    label_->setObjectName("Label1");
    auto* yes = new QPushButton(tr("&Yes"), this);
    yes->setObjectName("ButtonYes");
    auto* no = new QPushButton(tr("&No"), this);
    no->setObjectName("ButtonNo");
    connect(yes, &QPushButton::clicked, this, [this] {
        AnswerAutoFavo(setup_, true);
        accept();
    });
    connect(no, &QPushButton::clicked, this, [this] {
        AnswerAutoFavo(setup_, false);
        reject();
    });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(yes);
    buttons->addWidget(no);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_);
    layout->addLayout(buttons);
    label_->setText(FavoriteText(AutoFavoQuestion(setup_)));
    ApplyQuestionStyle(*this, parent);
}

void TFormAutoFavo::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    label_->setText(FavoriteText(AutoFavoQuestion(setup_)));
}

} // namespace kurofel
