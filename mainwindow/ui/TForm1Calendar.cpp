// The main window's part of the calendar-file notifications: their commands and the save
// dialog of the iCalendar file.
#include "mainwindow/ui/MainCommandActions.h"
#include "mainwindow/ui/TForm1.h"

#include <QFileDialog>

namespace kurofel {

void TForm1::AddCalendarFileHandlers(MainCommandActions::Handlers& handlers) {
    handlers["ActionVCalendar"] = [this] {
        controller_.NotifyChannelCommand(NotifyKind::VCalendar, GridSelectedRows());
    };
    handlers["ActionICalendar"] = [this] {
        controller_.NotifyChannelCommand(NotifyKind::ICalendar, GridSelectedRows());
    };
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
