// The notification drivers on the main window: the display table is the list they walk, the
// book table keeps which books were notified, and the channels are the mail, the calendar
// store's appointments and tasks, and the two calendar files.
#pragma once

#include "notify/Email.h"
#include "notify/ICalendarWriter.h"
#include "notify/InfoMail.h"
#include "notify/NotifyChannel.h"
#include "notify/NotifyDriver.h"
#include "notify/NotifyRecord.h"
#include "notify/OutlookChannels.h"
#include "notify/Pop3Login.h"
#include "notify/SmtpTransport.h"
#include "notify/VCalendarWriter.h"

namespace kurofel {

class DisplayTable;
class MacroConfig;
class MainData;
class TAWKStr;
class TVaskMemTable;

class DisplayNotifyRows : public NotifyRows {
public:
    explicit DisplayNotifyRows(DisplayTable& display) : display_(display) {}
    int RecordCount() override;
    BookInfo CurrentBook() override;
    int CurrentFlag() override;
    int CurrentRowID() override;
    int CurrentRow() override;
    void GotoRow(int row) override;
    void ClearSelection() override;
    void First() override;
    bool Eof() override;
    void Next() override;

private:
    DisplayTable& display_;
};

class BookTableNotifiedStore : public NotifiedStore {
public:
    explicit BookTableNotifiedStore(TVaskMemTable& books) : books_(books) {}
    bool Available() override;
    void MarkNotified(int rowId) override;

private:
    TVaskMemTable& books_;
};

struct NotifyParts {
    NotifyParts(MainData& data, DisplayTable& display, TAWKStr& awk, const MacroConfig& templates,
                ICalendarFileDialog& iCalendarDialog);

    DisplayNotifyRows rows;
    BookTableNotifiedStore store;
    MailEntryChannel mailEntry;
    SmtpTransport smtp;
    Pop3Login pop3;
    SendmailTransport sendmail;
    InfoMailSender mail;
    AppointmentChannel appointment;
    TaskChannel task;
    VCalendarChannel vCalendar;
    ICalendarChannel iCalendar;
    NotifyDriver driver;
    // Beside the book file, whose notified bits it goes with.
    NotifyRecord record;
};

} // namespace kurofel
