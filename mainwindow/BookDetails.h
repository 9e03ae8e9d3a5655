// The details window without its widgets: the texts it shows of one book, copied when the
// window is made so that it keeps showing the book as it was; and where each of the
// cascaded windows goes on the screen.
#pragma once

#include <string>
#include <string_view>

namespace kurofel {

class TDataSet;

// CP932 texts.
struct BookDetails {
    std::string caption;
    std::string SourceURL;
    // The ISBN trimmed, and the title trimmed of half- and full-width blanks.
    std::string BookISBN;
    std::string BookTitle;
    std::string EditISBN;
    std::string EditSyoname;
    std::string EditSriName;
    std::string EditChoname;
    std::string EditSyuname;
    std::string LabelISBNC;
    std::string LabelRelease;
    std::string LabelPrice;
    std::string LabelNDC;
    std::string Memo;
};

// The book the display table stands on.
BookDetails ReadBookDetails(TDataSet& disp);

// The hint of the shop button: the shop's caption followed by this.
extern const char* const kShopButtonHintEnd;

// The screen area the windows are placed in.
struct ScreenArea {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};
struct WindowPlace {
    int left = 0;
    int top = 0;
};
// Details windows step kCascadeStep pixels down and right from the centre of the screen, one
// step per slot. A window that would reach past the right or bottom edge starts again from
// the screen's top left corner and steps on from there.
inline constexpr int kCascadeStep = 16;
WindowPlace CascadePlace(int slot, const ScreenArea& screen, int windowWidth, int windowHeight);

} // namespace kurofel
