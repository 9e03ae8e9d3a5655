// The settings of the settings dialog (section "TSetup" of Kurofel.ini and its two recipient
// lists) as values with the dialog's defaults, and the number readings with the fallbacks
// that the program's readers use.
#pragma once

#include "settings/FormStorage.h"

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

namespace kurofel {

// The size list of the font size box; FontSize_ItemIndex indexes it.
inline constexpr std::array<std::string_view, 22> kFontSizes = {
    "8",  "9",  "10", "12", "14", "16", "18", "20", "24", "28", "32",
    "36", "40", "44", "48", "54", "60", "66", "72", "80", "88", "96"};

// What the deletion of old books and the date-range search take when DataDeleteDays_Text
// is no number.
inline constexpr int kDataDeleteDaysForDeletion = 100;
inline constexpr int kDataDeleteDaysForSearch = 30;

// A colour written as a Delphi integer text: "$" (or "0x") and hexadecimal digits, or
// decimal; whenNoNumber when the text is neither.
int ColorTextToInt(std::string_view text, int whenNoNumber);

class SetupConfig : public FormStorage {
public:
    // Points the storage at Kurofel.ini in `programDir` and switches it on; DataDir_Text
    // starts as that folder (CP932, without a trailing "/").
    explicit SetupConfig(const std::filesystem::path& programDir);

    // The trimmed texts read as integers, with each reader's value for a text that is no
    // number.
    int DownLordDays() const;   // 10
    int TimeOutSeconds() const; // 60
    int MailSizeBytes() const;  // 0
    int ShiftDays() const;      // 0
    int DataDeleteDays(int whenNoNumber) const;

    // The text the font size box shows: the selected entry, "9" when none is selected.
    std::string FontSizeText() const;
    // That text as a number, 9 when it is none.
    int FontSizePoints() const;

    // ReadOnStart_ItemIndex: 0 load nothing, 1 purchase list, 2 all books.
    int ReadOnStart() const;
    // Color0_ColorValue to Color4_ColorValue.
    int ColorValue(int index) const;
    // The row colours of the two panel captions ("$" BBGGRR).
    int OddColorValue() const;                 // $E0FFE0 when no number
    int EveColorValue(int whenNoNumber) const; // the dialog uses $FFFFFF

    const std::vector<std::string>& MailTo() const { return Lines("MailTo_Lines"); }
    const std::vector<std::string>& vCalMailTo() const { return Lines("vCalMailTo_Lines"); }
};

} // namespace kurofel
