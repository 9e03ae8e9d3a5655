/*
 * A modal dialog for reviewing and editing one scheduled task's `TaskSettings`. The constructor
 * fills the fields from the settings: the CP932 name and parameters are converted to UTF-8, and
 * the begin time is split into a date and an hour and minute. `Settings` builds a new
 * `TaskSettings` from the fields. `Edit` runs the dialog and returns settings only after OK.
 * `Editor` wraps `Edit` in a callable that keeps only a guarded reference to its owner.
 */
#include "settings/ui/TaskPropertiesDialog.h"

#include "common/DateTime.h"
#include "platform/cp932.h"
#include "settings/DailyTask.h"
#include "settings/TaskBackend.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPointer>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace kurofel {

namespace {

// The conversion goes through `path::string()`, in the narrow native encoding, and `ToPath`
// reverses it.
QString FromPath(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

std::filesystem::path ToPath(const QString& text) {
    return std::filesystem::path(text.toStdString());
}

} // namespace

// Every field widget gets this dialog as its parent, so the dialog owns and deletes them. The
// environment is copied unchanged.
TaskPropertiesDialog::TaskPropertiesDialog(const std::string& name, const TaskSettings& settings,
                                           QWidget* parent)
    : QDialog(parent), environment_(settings.environment),
      program_(new QLineEdit(FromPath(settings.applicationName), this)),
      parameters_(new QLineEdit(QString::fromStdString(cp932::ToUtf8(settings.parameters)), this)),
      workingDirectory_(new QLineEdit(FromPath(settings.workingDirectory), this)),
      startTime_(new QTimeEdit(this)), beginDate_(new QDateEdit(this)),
      enabled_(new QCheckBox("有効 (指定した時刻にプログラムを実行する)", this)) {
    setObjectName("TaskPropertiesDialog");
    setWindowTitle(QString::fromStdString(cp932::ToUtf8(name)));

    // Seconds and milliseconds are decoded but never used: the time field shows only hours and
    // minutes.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    DecodeDate(settings.begin, year, month, day);
    DecodeTime(settings.begin, hour, minute, second, msec);

    program_->setObjectName("EditProgram");
    parameters_->setObjectName("EditParameters");
    workingDirectory_->setObjectName("EditWorkingDirectory");
    startTime_->setObjectName("TimeStart");
    startTime_->setDisplayFormat("HH:mm");
    startTime_->setTime(QTime(hour, minute));
    beginDate_->setObjectName("DateBegin");
    beginDate_->setDisplayFormat("yyyy/MM/dd");
    beginDate_->setCalendarPopup(true);
    beginDate_->setDate(QDate(year, month, day));
    enabled_->setObjectName("CheckEnabled");
    enabled_->setChecked(settings.enabled);

    auto* form = new QFormLayout;
    form->addRow("実行するプログラム:", program_);
    form->addRow("引数:", parameters_);
    form->addRow("作業フォルダ:", workingDirectory_);
    form->addRow("毎日の開始時刻:", startTime_);
    form->addRow("開始日:", beginDate_);
    form->addRow(enabled_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName("Buttons");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

TaskSettings TaskPropertiesDialog::Settings() const {
    TaskSettings settings;
    settings.applicationName = ToPath(program_->text());
    // Converted back to CP932, the reverse of the constructor's `ToUtf8`.
    settings.parameters =
        cp932::FromUtf8(parameters_->text().toStdString(), cp932::Unmappable::Geta);
    settings.workingDirectory = ToPath(workingDirectory_->text());
    settings.environment = environment_;
    const QDate date = beginDate_->date();
    const QTime time = startTime_->time();
    // The begin value is the sum of the date's and the time's values, with seconds and
    // milliseconds set to 0. A begin of 07:30:45 therefore comes back as 07:30:00.
    settings.begin = TDateTime(EncodeDate(date.year(), date.month(), date.day()).Value +
                               EncodeTime(time.hour(), time.minute(), 0, 0).Value);
    settings.enabled = enabled_->isChecked();
    return settings;
}

std::optional<TaskSettings>
TaskPropertiesDialog::Edit(const std::string& name, const TaskSettings& settings, QWidget* parent) {
    // The dialog lives on the stack, so `Settings()` is read after `exec()` returns and before the
    // dialog is destroyed.
    TaskPropertiesDialog dialog(name, settings, parent);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.Settings();
}

TaskEditor TaskPropertiesDialog::Editor(QWidget* parent) {
    // The owner window may close before the editor is used.
    QPointer<QWidget> owner(parent);
    // The owner is read at each call; once it is destroyed, the QPointer gives null and the dialog
    // opens without an owner.
    return [owner](const std::string& name, const TaskSettings& settings) {
        return Edit(name, settings, owner.data());
    };
}

} // namespace kurofel
