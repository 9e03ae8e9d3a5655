// The properties of a scheduled task (program, parameters, working folder, daily start
// time, begin date, enabled), shown for review after the task is made and whenever the
// user opens it again.
#pragma once

#include <QDialog>

#include <functional>
#include <map>
#include <optional>
#include <string>

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QTimeEdit;

namespace kurofel {

// From settings/TaskBackend.h, which moc cannot read: it includes <compare>.
struct TaskSettings;

class TaskPropertiesDialog : public QDialog {
    Q_OBJECT

public:
    // `name` (CP932) is the window title; the fields start with `settings`.
    TaskPropertiesDialog(const std::string& name, const TaskSettings& settings,
                         QWidget* parent = nullptr);

    // The settings as the fields hold them now.
    TaskSettings Settings() const;

    // Shows the dialog modally: the edited settings after OK, nothing after Cancel.
    static std::optional<TaskSettings> Edit(const std::string& name, const TaskSettings& settings,
                                            QWidget* parent = nullptr);

    // Edit() as the TaskEditor that EditOrCreateTask opens, with `parent` as the owner window.
    static std::function<std::optional<TaskSettings>(const std::string&, const TaskSettings&)>
    Editor(QWidget* parent = nullptr);

private:
    // The dialog does not show the task's variables; they go back as they came.
    std::map<std::string, std::string> environment_;
    QLineEdit* program_;
    QLineEdit* parameters_;
    QLineEdit* workingDirectory_;
    QTimeEdit* startTime_;
    QDateEdit* beginDate_;
    QCheckBox* enabled_;
};

} // namespace kurofel
