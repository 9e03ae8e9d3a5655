#include "tests/support/ui/SortArrow.h"

#include <QHeaderView>
#include <QImage>
#include <QPixmap>

#include <vector>

namespace kurofel::test {

// The arrow is what the title gains when the header shows it, right of the title's text.
int ArrowDirection(QHeaderView& header, int column) {
    const QRect section(header.sectionViewportPosition(column), 0, header.sectionSize(column),
                        header.height());
    const QImage shown = header.grab(section).toImage();
    const bool wasShown = header.isSortIndicatorShown();
    header.setSortIndicatorShown(false);
    const QImage hidden = header.grab(section).toImage();
    header.setSortIndicatorShown(wasShown);
    const auto differs = [&](int x, int y) { return shown.pixel(x, y) != hidden.pixel(x, y); };
    const auto columnDiffers = [&](int x) {
        for (int y = 0; y < shown.height(); ++y) {
            if (differs(x, y)) {
                return true;
            }
        }
        return false;
    };
    // The rightmost run of changed pixel columns.
    int right = shown.width() - 1;
    while (right >= 0 && !columnDiffers(right)) {
        --right;
    }
    if (right < 0) {
        return 0;
    }
    int left = right;
    while (left > 0 && columnDiffers(left - 1)) {
        --left;
    }
    std::vector<int> widths;
    for (int y = 0; y < shown.height(); ++y) {
        int width = 0;
        for (int x = left; x <= right; ++x) {
            width += differs(x, y) ? 1 : 0;
        }
        if (width > 0) {
            widths.push_back(width);
        }
    }
    // A triangle is widest at its base.
    return widths.front() > widths.back() ? 1 : widths.front() < widths.back() ? -1 : 0;
}

} // namespace kurofel::test
