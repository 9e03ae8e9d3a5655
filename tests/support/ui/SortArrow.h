// What a list's header shows of its sort, read from what it draws.
#pragma once

class QHeaderView;

namespace kurofel::test {

// The direction of the sort arrow drawn on the title of `column`: +1 pointing down, -1
// pointing up, 0 none.
int ArrowDirection(QHeaderView& header, int column);

} // namespace kurofel::test
