#include "mainwindow/StartDecision.h"

#include "common/NumberText.h"
#include "common/TrimBlanks.h"
#include "memtable/dataset/DateTimeText.h"

namespace kurofel {
namespace {

constexpr char kNoBookFile[] = "本の発売情報をがありません. ";
constexpr char kNoLastUpdate[] = "前回の本の発売情報の記録がありません. ";
constexpr char kLastUpdatePrefix[] = "前回の本の発売情報の記録は、";
constexpr char kLastUpdateSuffix[] = "です. ";
constexpr char kFirstUpdate[] = "最初にインターネットから本の発売情報を更新します.";
constexpr char kAskDailyTask[] = "定期的に本の発売情報をネットから更新しますか.";

// The days between updates when the setting is no number.
constexpr int kDefaultDownLordDays = 10;

FirstView ViewOf(int readOnStart) {
    switch (readOnStart) {
    case 1:
        return FirstView::PurchaseList;
    case 2:
        return FirstView::AllBooks;
    default:
        return FirstView::None;
    }
}

} // namespace

StartDecision DecideStart(const StartFacts& facts) {
    StartDecision decision;
    if (facts.autoMode) {
        decision.update = true;
        return decision;
    }
    if (!facts.bookFileExists || facts.DownLordDate.Value == 0) {
        decision.statusText = facts.bookFileExists ? kNoLastUpdate : kNoBookFile;
        decision.message = kFirstUpdate;
        decision.update = true;
    } else {
        decision.statusText =
            kLastUpdatePrefix + DateCaption(facts.DownLordDate) + kLastUpdateSuffix;
        const int days = StrToIntDef(TrimBlanks(facts.DownLordDaysText), kDefaultDownLordDays);
        // A setting of 0 (or less) switches the periodic update at start off.
        const double age = DateOf(facts.today).Value - DateOf(facts.DownLordDate).Value;
        if (days >= 1 && age >= days) {
            decision.question = kAskDailyTask;
            decision.update = true;
        }
    }
    decision.checkLogError = true;
    decision.firstView = ViewOf(facts.ReadOnStart);
    return decision;
}

std::string DateCaption(TDateTime date) {
    // "ddd" names the weekday from the fixed Japanese settings, never from the locale.
    return FormatDateTime("yyyy\"年\"m\"月\"d\"日\"(ddd)", date, DefaultFormatSettings());
}

} // namespace kurofel
