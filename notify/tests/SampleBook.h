// Books with every value the templates can show, for the notification tests.
#pragma once

#include "notify/BookInfo.h"

namespace kurofel::test {

BookInfo SampleBook();
// The sample book under a short title, which names the vCalendar file.
BookInfo CalendarBook();

} // namespace kurofel::test
