/*
 * Runs the add-favourite question as a dialog that does not block the main window and deletes
 * itself. Ask stores the keywords and the count, then shows the dialog. Yes and No record an
 * answer and close it. done turns the answer and the don't-ask box into steps through
 * CloseAddFavo. A withdrawn question skips those steps. done closes the window first, may then run
 * the always-add question modally, and last hands the keywords to the add callback.
 */
#include "mainwindow/ui/TFormAddFavo.h"

#include "mainwindow/ui/FavoriteUi.h"
#include "mainwindow/ui/TFormAutoFavo.h"
#include "platform/cp932.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace kurofel {

TFormAddFavo::TFormAddFavo(SetupConfig& setup,
                           std::function<void(const FavoriteKeywords&)> addKeywords,
                           QWidget* parent)
    : QDialog(parent, Qt::Dialog), setup_(setup), addKeywords_(std::move(addKeywords)) {
    setObjectName("FormAddFavo");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(FavoriteText(kAddFavoCaption));

    labelCount_ = new QLabel(this);
    labelCount_->setObjectName("LabelCount");
    QFont countFont = labelCount_->font();
    countFont.setPixelSize(16);
    labelCount_->setFont(countFont);
    labelCount_->setStyleSheet("color: green;");
    auto* question = new QLabel(FavoriteText(kAddFavoQuestion), this);
    question->setObjectName("Label1");
    const YesNoButtons buttons = MakeYesNoButtons(*this);
    yes_ = buttons.yes;
    no_ = buttons.no;
    dontAsk_ = new QCheckBox(FavoriteText(kAddFavoDontAsk), this);
    dontAsk_->setObjectName("CheckBox1");
    connect(yes_, &QPushButton::clicked, this, [this] { Answer(AddFavoAnswer::Yes); });
    connect(no_, &QPushButton::clicked, this, [this] { Answer(AddFavoAnswer::No); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(labelCount_);
    layout->addWidget(question);
    layout->addWidget(buttons.box);
    layout->addWidget(dontAsk_);
    ApplyQuestionStyle(*this, parent);
}

// Refresh runs on every show, so the default button follows the setting as it stands now.
void TFormAddFavo::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    Refresh();
}

void TFormAddFavo::Ask(FavoriteKeywords keywords, const std::string& countText) {
    keywords_ = std::move(keywords);
    labelCount_->setText(FavoriteText(countText));
    // A window that is already visible gets no new show event, so the default is set again here.
    if (isVisible()) {
        Refresh();
    }
    show();
    raise();
    activateWindow();
}

void TFormAddFavo::Withdraw() {
    withdrawn_ = true;
    reject();
}

void TFormAddFavo::Refresh() {
    QPushButton* defaultButton = AddFavoDefaultYes(setup_) ? yes_ : no_;
    defaultButton->setDefault(true);
    // The default button also takes the focus, so Enter answers with it at once.
    defaultButton->setFocus();
}

void TFormAddFavo::Answer(AddFavoAnswer answer) {
    // answer_ stays Closed unless a button was clicked, so closing by the title bar reaches done
    // with Closed.
    answer_ = answer;
    if (answer == AddFavoAnswer::Yes) {
        accept();
    } else {
        reject();
    }
}

void TFormAddFavo::done(int result) {
    // done runs once. Any later call, such as one from a close while the steps below run, returns
    // at once.
    if (closing_) {
        return;
    }
    closing_ = true;
    if (withdrawn_) {
        QDialog::done(result);
        return;
    }
    // The box is read here, before QDialog::done runs and the dialog closes.
    const AddFavoCloseSteps steps = CloseAddFavo(setup_, answer_, dontAsk_->isChecked());
    // The window goes when this returns; the steps below may run a long time.
    QDialog::done(result);
    if (steps.askAlways) {
        TFormAutoFavo always(setup_, parentWidget());
        // exec runs a modal loop, so the keywords are added only after this second question is
        // answered.
        always.exec();
    }
    if (steps.addKeywords && addKeywords_) {
        addKeywords_(keywords_);
    }
}

} // namespace kurofel
