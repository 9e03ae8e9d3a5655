// The settings of the settings dialog (section "TSetup" of Kurofel.ini and its two recipient
// lists) as values with the dialog's defaults, and the number readings with the fallbacks
// that the program's readers use.
#pragma once

#include "settings/FormStorage.h"
#include "settings/SettingsReport.h"

#include <array>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace kurofel {

// The size list of the font size box; FontSize_ItemIndex indexes it.
inline constexpr std::array<std::string_view, 22> kFontSizes = {
    "8",  "9",  "10", "12", "14", "16", "18", "20", "24", "28", "32",
    "36", "40", "44", "48", "54", "60", "66", "72", "80", "88", "96"};

// What the deletion of old books and the date-range search take when DataDeleteDays_Text
// is no number (or a negative one).
inline constexpr int kDataDeleteDaysForDeletion = 100;
inline constexpr int kDataDeleteDaysForSearch = 30;

// The largest delay of imported release dates: a century keeps every date well inside the
// calendar the date fields hold.
inline constexpr int kMaxShiftDays = 36500;
// The longest interval of the update at start; 0 turns that update off.
inline constexpr int kMaxDownLordDays = 36500;
// The longest age of a book before its deletion: a century keeps every book the stores list.
inline constexpr int kMaxDataDeleteDays = 36500;
// The largest part of a split notification mail: mail servers take about ten megabytes in one
// mail (Postfix's default limit is 10,240,000 bytes, headers and encoding included), so a
// larger part would not arrive; 0 sends the mail whole.
inline constexpr int kMaxMailSizeBytes = 10000000;

// A number setting of section "TSetup" ("ShiftDays_Text", ...) whose use limits it, with the
// words (CP932) by which the settings dialog names its field when it refuses a number.
struct NumberSetting {
    std::string_view key;
    NumberRule rule;
    std::string_view caption;
};

// Every such setting: the one table that the readers below, the plug-ins and the settings
// dialog, which refuses a typed number outside its rule, all go by.
std::span<const NumberSetting> SetupNumberSettings();

// The rule of `key` in that table; nullptr for any other key.
const NumberRule* SetupNumberRule(std::string_view key);

// A colour written as a Delphi integer text: "$" (or "0x") and hexadecimal digits, or
// decimal; whenNoNumber when the text is neither.
int ColorTextToInt(std::string_view text, int whenNoNumber);

class SetupConfig : public FormStorage {
public:
    // Points the storage at Kurofel.ini in `programDir` and switches it on; DataDir_Text
    // starts as that folder (CP932, without a trailing "/").
    explicit SetupConfig(const std::filesystem::path& programDir);

    // The trimmed texts read as integers. A text that is no whole number, or a number its
    // use cannot take, gives the reader's default (after the comment) and is reported once
    // (see FormStorage::SetReport).
    int DownLordDays() const;   // 10; 0 (no update at start) to kMaxDownLordDays
    int TimeOutSeconds() const; // 60; 1 to kTimeOutSecondsRule.max
    int MailSizeBytes() const;  // 0; 0 (one mail) to kMaxMailSizeBytes
    int ShiftDays() const;      // 0; 0 to kMaxShiftDays
    // 0 to kMaxDataDeleteDays; `whenNoNumber` otherwise. A larger number (stored before the
    // field had an upper end) reads as the upper end: it asked to keep books longer still.
    int DataDeleteDays(int whenNoNumber) const;
    int SmtpPort() const;       // 25; 1 to 65535
    int Pop3ServerPort() const; // 110; 1 to 65535

    // The text the font size box shows: the selected entry, "9" when none is selected (or
    // the index lies outside the list).
    std::string FontSizeText() const;
    // That text as a number, 9 when it is none.
    int FontSizePoints() const;

    // ReadOnStart_ItemIndex: 0 load nothing, 1 purchase list, 2 all books; 1 for any other.
    int ReadOnStart() const;
    // Color0_ColorValue to Color4_ColorValue: $000000 to $FFFFFF, else the colour's default.
    int ColorValue(int index) const;
    // The row colours of the two panel captions ("$" BBGGRR, $000000 to $FFFFFF).
    int OddColorValue() const;                 // $E0FFE0 when no such number
    int EveColorValue(int whenNoNumber) const; // the dialog uses $FFFFFF

    const std::vector<std::string>& MailTo() const { return Lines("MailTo_Lines"); }
    const std::vector<std::string>& vCalMailTo() const { return Lines("vCalMailTo_Lines"); }

private:
    // The Text property `key` read by `rule`, by default its rule in SetupNumberRule.
    int TextNumber(std::string_view key, const NumberRule& rule) const;
    int TextNumber(std::string_view key) const;
    // The Integer property `key` within min..max, else its default.
    int IntegerInRange(std::string_view key, int min, int max) const;
    // A colour caption read as a Delphi integer within $000000..$FFFFFF.
    int CaptionColor(std::string_view key, int whenNoNumber) const;
};

} // namespace kurofel
