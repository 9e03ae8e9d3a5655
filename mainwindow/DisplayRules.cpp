/*
 * Turns a book row's ISBNC, release date and flag bits into the list's texts, applies the
 * shown-titles filter, formats the fill countdown and finds the rows a Shift-click selects.
 */
#include "mainwindow/DisplayRules.h"

#include "common/NumberText.h"
#include "database/BookTables.h"

#include <algorithm>
#include <cstdio>

namespace kurofel {

std::string Bunrui(int isbnc) {
    switch (KindOfCategory(isbnc)) {
    case BookKind::Bunko:
        return "文庫";
    case BookKind::Comic:
        return "コミック";
    case BookKind::Book:
        return "書籍";
    case BookKind::CD:
        return "CD";
    case BookKind::DVD:
        return "DVD";
    case BookKind::Game:
    // Game and Other fall out of the switch, so their category text is empty.
    case BookKind::Other:
        break;
    }
    return {};
}

std::string ReleaseDateS(TDateTime releaseDate) {
    if (releaseDate.Value == 0) {
        return "未定";
    }
    int year = 0;
    int month = 0;
    int day = 0;
    DecodeDate(releaseDate, year, month, day);
    char text[16];
    std::snprintf(text, sizeof text, "%d/%02d", month, day);
    return text;
}

std::string OrderMark(int flag, ViewMode viewMode) {
    // The order sets the priority: flag FlagOrder|FlagDelete shows the star, not the cross.
    if (flag & FlagOrder) {
        return "★";
    }
    if ((flag & FlagMark) && viewMode != ViewMode::PurchaseList) {
        return "○";
    }
    if (flag & FlagDelete) {
        return "×";
    }
    return {};
}

bool AcceptDisplayRow(TitleFilter filter, int flag) {
    switch (filter) {
    case TitleFilter::NoDelete:
        return (flag & FlagDelete) == 0;
    case TitleFilter::Delete:
        return (flag & FlagDelete) != 0;
    case TitleFilter::AllTitle:
        break;
    }
    return true;
}

std::string CountdownText(int count) {
    return FormatCountN(count, 9) + "件";
}

RowRange ShiftClickRows(int anchorRow, int clickedRow) {
    // With anchor 7 and click 3 the range is rows 3 to 7; a negative anchor selects only the
    // clicked row.
    if (anchorRow < 0) {
        return {clickedRow, clickedRow};
    }
    return {std::min(anchorRow, clickedRow), std::max(anchorRow, clickedRow)};
}

} // namespace kurofel
