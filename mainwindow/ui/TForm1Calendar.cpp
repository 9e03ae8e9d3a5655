// The main window's part of the notifications: their commands and the save dialog of the
// iCalendar file.
#include "mainwindow/ui/MainCommandActions.h"
#include "mainwindow/ui/TForm1.h"

#include <QFileDialog>

namespace kurofel {

void TForm1::AddNotifyHandlers(MainCommandActions::Handlers& handlers) {
    // The first item of the notify drop-down does what the tool button does.
    for (const char* name : {"ActionAutoInfo", "popNotifyChecked"}) {
        handlers[name] = [this] { controller_.NotifyCommand({}, GridSelectedRows()); };
    }
    const std::pair<const char*, NotifyKind> channels[] = {
        {"mMailInfo", NotifyKind::Mail},
        {"mAppointInfo", NotifyKind::Appointment},
        {"mTaskInfo", NotifyKind::Task},
        {"ActionVCalendar", NotifyKind::VCalendar},
        {"ActionICalendar", NotifyKind::ICalendar}};
    for (const auto& [name, kind] : channels) {
        handlers[name] = [this, kind] { controller_.NotifyCommand(kind, GridSelectedRows()); };
    }
}

std::optional<std::filesystem::path>
TForm1::AskICalendarFile(const std::filesystem::path& startFolder, std::string_view fileName) {
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The writer appends to an existing calendar, so choosing one replaces nothing.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setNameFilter(QStringLiteral("iCalendarファイル (*.ics)"));
    dialog.setDefaultSuffix(QStringLiteral("ics"));
    dialog.setDirectory(QString::fromStdString(startFolder.string()));
    dialog.selectFile(QString::fromUtf8(fileName.data(), static_cast<qsizetype>(fileName.size())));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return std::filesystem::path(dialog.selectedFiles().constFirst().toStdString());
}

} // namespace kurofel
