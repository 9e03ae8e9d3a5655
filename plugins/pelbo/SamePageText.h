// The unchanged-page test of the second store: a list page counts as unchanged when its
// lines without markup equal those of the copy kept from the last run.
#pragma once

#include "common/RetryOpen.h"

#include <filesystem>

namespace kurofel {

// False when either file is missing or cannot be opened (each gets one more attempt after
// `wait`). At most 10000 lines are compared, up to the end of the new page; a line of the
// new page holding "<" or ">" is passed over together with its counterpart. A copy that
// ends before the new page, within a line or between lines, differs.
bool SamePageText(const std::filesystem::path& newPage, const std::filesystem::path& oldPage,
                  const RetryWait& wait = {});

} // namespace kurofel
