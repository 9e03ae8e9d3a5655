// The notification drivers on the main window: the display table is the list they walk, the
// book table keeps which books were notified, and the channels are those this build has.
#pragma once

#include "notify/NotifyChannel.h"
#include "notify/NotifyDriver.h"
#include "notify/OutlookChannels.h"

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
    NotifyParts(MainData& data, DisplayTable& display, TAWKStr& awk, const MacroConfig& templates);

    DisplayNotifyRows rows;
    BookTableNotifiedStore store;
    MailEntryChannel mailEntry;
    AppointmentChannel appointment;
    TaskChannel task;
    // Calendar files and the mail transport are not part of this build.
    UnavailableChannel vCalendar{NotifyKind::VCalendar};
    UnavailableChannel iCalendar{NotifyKind::ICalendar};
    UnavailableMailSender mail;
    NotifyDriver driver;
};

} // namespace kurofel
