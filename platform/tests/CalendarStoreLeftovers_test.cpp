#include "platform/CalendarStore.h"

#include "tests/support/StaleTemps.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

namespace kurofel {
namespace {

// The store's folders may be shared with the user's calendar programs, which keep files of
// their own there.
TEST(CalendarStore, TheFirstItemWrittenInAFolderClearsOnlyOurLeftoversThere) {
    test::TempProgramFolder folder;
    const test::PlantedLeftovers planted = test::PlantLeftovers(folder / "cal", "77c0.ics");
    ASSERT_TRUE(CalendarStore(folder / "cal").Write("4a9f.ics", "item").Ok());
    EXPECT_TRUE(planted.OnlyOursGone());
}

} // namespace
} // namespace kurofel
