/*
 * Holds the main window's search boxes, cleans what is typed into them and turns it into a
 * SearchCriteria snapshot, and keeps each box's history. Leave and Enter run as focus leaves a box
 * or Enter is pressed. They keep the two dates ordered, convert text to full width, and normalise
 * and check ISBN input through NormalizeIsbnText and IsbnTextValid. SaveFindHistory pushes each
 * box's text to the front of its history. LoadHistories reads the histories from a RegistryStore,
 * and AddHistories writes them back as changes, one key per box. The boxes hold CP932, and text
 * crosses to the GUI as UTF-8.
 */
#include "mainwindow/SearchBar.h"

#include "common/Isbn.h"
#include "common/NumberText.h"
#include "common/TrimBlanks.h"
#include "common/zNString.h"
#include "platform/cp932.h"
#include "settings/FormStorage.h"
#include "settings/RegistryStore.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace kurofel {

const char* const kDateRangeSeparator = "～";
const char* const kEmptyDateMask = "    /  /  ";
const std::array<const char*, kCategoryItemCount> kCategoryItems = {
    "全部", "書籍", "文庫", "コミック", "書籍のみ", "CD", "DVD", "ゲーム"};
const char* const kInvalidIsbnText = "ISBNコードが間違っています.";

namespace {

constexpr const char* kDateHint =
    "ここで検索したい本の発売日の範囲を指定します.\nand検索（全て一致するものを探す)になります.";

// InfoOf indexes this table by SearchControl's underlying value, so its entries must follow the
// enumerators' order.
constexpr std::array<SearchControlInfo, kSearchControls.size()> kControlInfos = {{
    {"DateEditStart", "Panel1", "発売日", kDateHint},
    {"DateEditEnd", "Panel1", "", kDateHint},
    {"ComboISBN", "Panel1", "ISBN",
     "探したい本のISBNコード(10桁か13桁、ハイフン入りも可)を指定してください.\n"
     "タイトルなどの指定は無視され、ISBNのみの検索になります."},
    {"ComboSyoname", "Panel2", "タイトル", "探したい本のタイトルを指定してください."},
    {"ComboChoname", "Panel2", "著者名",
     "探したい本の著者名を指定してください.\n姓と名はくっつけてください."},
    {"ComboSriName", "Panel3", "シリーズ", "探したい本のシリーズ名を指定してください."},
    {"ComboSyuname", "Panel3", "出版社", "探したい本の出版社を指定してください."},
    {"ComboKeyword", "Panel4", "全項目対象", "本のタイトル,シリーズ,著者名をまとめて検索します。"},
    {"ComboISBNC", "Panel4", "分類", ""},
    {"ComboBunrui", "Panel4", "", ""},
}};

// The boxes whose histories the main window stores, in the order they are written.
constexpr std::array<SearchControl, 6> kStoredHistories = {
    SearchControl::ComboSyoname, SearchControl::ComboChoname, SearchControl::ComboSriName,
    SearchControl::ComboSyuname, SearchControl::ComboISBN,    SearchControl::ComboKeyword};

// The subkey of the main window's stored values.
constexpr std::string_view kFormKey = "TForm1";

// For ComboISBN this gives "TForm1.ComboISBN_Items".
std::string HistoryKey(SearchControl control) {
    return std::string(kFormKey) + "." + InfoOf(control).name + "_Items";
}

std::string ItemName(std::size_t index) {
    return "Item" + std::to_string(index);
}

// These are the boxes that may hold a pattern. Leave converts them to full width only when no
// regular expression is in play.
bool IsPatternBox(SearchControl control) {
    return control == SearchControl::ComboKeyword || control == SearchControl::ComboSyoname ||
           control == SearchControl::ComboChoname || control == SearchControl::ComboSriName;
}

// The word a printed ISBN begins with, and the first character that is no blank.
constexpr std::string_view kIsbnPrefix = "ISBN";
constexpr unsigned char kFirstVisible = 33;

// What a printed ISBN shows between its groups and what the minus key types, also in the
// input method's kana mode: "-", "－", "‐", "―", "ー" and the half-width "ｰ".
bool IsIsbnHyphen(std::string_view character) {
    static constexpr std::array<std::string_view, 6> kHyphens = {"-",        "\x81\x7C", "\x81\x5D",
                                                                 "\x81\x5C", "\x81\x5B", "\xB0"};
    return std::find(kHyphens.begin(), kHyphens.end(), character) != kHyphens.end();
}

std::string FullWidthTrimmed(std::string_view text) {
    return TrimZen(HanToZen(text));
}

} // namespace

const SearchControlInfo& InfoOf(SearchControl control) {
    return kControlInfos[static_cast<std::size_t>(control)];
}

std::string NormalizeIsbnText(std::string_view text, bool dotIsX) {
    // Half width character by character: a character without a half-width form stays as it
    // is, so that the check refuses it rather than the text losing it.
    std::string half;
    for (std::size_t i = 0; i < text.size();) {
        // A lead byte at the very end is taken alone, so a cut-off pair never reads past the text.
        const std::size_t length = cp932::IsLeadByte(text[i]) && i + 1 < text.size() ? 2 : 1;
        const std::string_view character = text.substr(i, length);
        i += length;
        if (IsIsbnHyphen(character)) {
            half.push_back('-');
        } else if (length == 1) {
            half += character;
        } else if (std::string narrow = ZenToHan(character); !narrow.empty()) {
            half += narrow;
        } else {
            half += character;
        }
    }
    // A lead byte's trail byte is skipped because its value can fall in 'a'..'z', and uppercasing
    // it would change the character.
    for (std::size_t i = 0; i < half.size(); ++i) {
        char& c = half[i];
        if (cp932::IsLeadByte(c)) {
            ++i;
        } else if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    // As printed on a book: "ISBN978-4-...", "ISBN: 978 4 ...", hyphens or blanks between
    // the groups.
    std::string_view rest = TrimBlanks(half);
    // Matched after uppercasing, so "isbn" and "Isbn" are removed too.
    if (rest.starts_with(kIsbnPrefix)) {
        rest = TrimBlanks(rest.substr(kIsbnPrefix.size()));
        if (rest.starts_with(':')) {
            rest.remove_prefix(1);
        }
    }
    std::string normalized;
    for (const char c : rest) {
        // Drops hyphens and every byte below 33 (blanks and control characters); bytes from 0x80
        // up compare as unsigned and stay. Example: "isbn: 4-06-123456-." becomes "406123456."
        // here.
        if (c != '-' && static_cast<unsigned char>(c) >= kFirstVisible) {
            normalized.push_back(c);
        }
    }
    // With dotIsX, a '.' in the tenth place becomes the check character X, so "406123456." becomes
    // "406123456X".
    if (dotIsX && normalized.size() >= 10 && normalized[9] == '.') {
        normalized[9] = 'X';
    }
    return normalized;
}

bool IsbnTextValid(std::string_view normalized) {
    // Only digits, and an ISBN-10's check character X: a letter O typed for a zero would
    // otherwise read as a number and pass for some code.
    if (normalized.empty()) {
        return false;
    }
    for (std::size_t i = 0; i < normalized.size(); ++i) {
        const char c = normalized[i];
        // X is accepted only as the tenth and last character of a ten-character text.
        const bool checkX = c == 'X' && i == 9 && normalized.size() == 10;
        if ((c < '0' || c > '9') && !checkX) {
            return false;
        }
    }
    // Only ten characters starting with 4 get the ISBN-10 check. Thirteen-digit codes and any
    // other text go to the JAN check on their numeric value.
    if (normalized.size() == 10 && normalized.front() == '4') {
        return IsValidIsbn(normalized);
    }
    const double number = StrToFloatNoComma(normalized, 0);
    // A number beyond 64 bits has more than the 13 digits of a code anyway.
    const bool fits = std::isfinite(number) && std::fabs(number) < 9.0e18;
    return IsValidJan(fits ? static_cast<std::int64_t>(number) : 0);
}

HistoryCombo* SearchBar::Combo(SearchControl control) {
    return const_cast<HistoryCombo*>(std::as_const(*this).Combo(control));
}

// The date edits and ComboISBNC have no HistoryCombo, so they and any other control get nullptr.
const HistoryCombo* SearchBar::Combo(SearchControl control) const {
    switch (control) {
    case SearchControl::ComboISBN:
        return &ComboISBN;
    case SearchControl::ComboSyoname:
        return &ComboSyoname;
    case SearchControl::ComboChoname:
        return &ComboChoname;
    case SearchControl::ComboSriName:
        return &ComboSriName;
    case SearchControl::ComboSyuname:
        return &ComboSyuname;
    case SearchControl::ComboKeyword:
        return &ComboKeyword;
    case SearchControl::ComboBunrui:
        return &ComboBunrui;
    default:
        return nullptr;
    }
}

void SearchBar::SetTextFromGui(SearchControl control, std::string_view utf8) {
    if (HistoryCombo* combo = Combo(control)) {
        combo->text = cp932::FromUtf8(utf8, cp932::Unmappable::Geta);
    }
}

std::string SearchBar::TextForGui(SearchControl control) const {
    const HistoryCombo* combo = Combo(control);
    return combo != nullptr ? cp932::ToUtf8(combo->text) : std::string();
}

bool SearchBar::Leave(SearchControl control, bool useRegExp) {
    switch (control) {
    case SearchControl::DateEditStart:
        // The edge just edited wins: a start moved past the end pulls the end up to it, and an end
        // moved before the start pulls the start back.
        if (DateEditEnd.Value < DateEditStart.Value) {
            DateEditEnd = DateEditStart;
        }
        return true;
    case SearchControl::DateEditEnd:
        if (DateEditEnd.Value < DateEditStart.Value) {
            DateEditStart = DateEditEnd;
        }
        return true;
    case SearchControl::ComboISBN:
        // A blank ISBN box is accepted without any check.
        if (TrimBlanks(ComboISBN.text).empty()) {
            return true;
        }
        return NormalizeIsbnBox(true);
    case SearchControl::ComboSyuname:
        ComboSyuname.text = FullWidthTrimmed(ComboSyuname.text);
        return true;
    default:
        break;
    }
    if (IsPatternBox(control)) {
        // Every pattern box has a combo, so Combo cannot return null here.
        std::string& text = Combo(control)->text;
        // A regular expression stays as typed: full width would change its meaning.
        if (!useRegExp && !HasRegexChars(text)) {
            text = SpecialCharsToAscii(FullWidthTrimmed(text));
        }
    }
    return true;
}

EnterResult SearchBar::Enter(SearchControl control) {
    switch (control) {
    case SearchControl::ComboISBN:
        // The box keeps the code as typed, 13 digits too: the search takes the ISBN-10 inside
        // it whether it starts from here or from the search button.
        return NormalizeIsbnBox(false) ? EnterResult::Search : EnterResult::InvalidIsbn;
    case SearchControl::DateEditStart:
    case SearchControl::DateEditEnd:
    case SearchControl::ComboISBNC:
        return EnterResult::None;
    default:
        return EnterResult::NextControl;
    }
}

bool SearchBar::NormalizeIsbnBox(bool dotIsX) {
    std::string normalized = NormalizeIsbnText(ComboISBN.text, dotIsX);
    // On failure ComboISBN.text is left untouched.
    if (!IsbnTextValid(normalized)) {
        // The user mends what they typed, not what the normalisation made of it.
        return false;
    }
    ComboISBN.text = std::move(normalized);
    return true;
}

bool SearchBar::SearchesByIsbn() const {
    // Any non-blank ISBN text makes Snapshot search by ISBN alone, ignoring every other box.
    return !TrimBlanks(ZenToHan(ComboISBN.text)).empty();
}

// Most recent first. For items [b, a, c] and text a, the list becomes [a, b, c] with no duplicate,
// then is cut to kHistoryLength. Empty text changes nothing.
void SearchBar::AddComboHistory(HistoryCombo& combo) {
    if (combo.text.empty()) {
        return;
    }
    const std::string text = combo.text;
    std::vector<std::string>& items = combo.items;
    if (const auto same = std::find(items.begin(), items.end(), text); same != items.end()) {
        items.erase(same);
    }
    items.insert(items.begin(), text);
    if (items.size() > kHistoryLength) {
        items.resize(kHistoryLength);
    }
    combo.text = text;
}

void SearchBar::SaveFindHistory() {
    // ComboBunrui's history is updated too, but it is not in kStoredHistories, so it is never
    // written by AddHistories.
    for (HistoryCombo* combo : {&ComboKeyword, &ComboISBN, &ComboSyoname, &ComboChoname,
                                &ComboSriName, &ComboSyuname, &ComboBunrui}) {
        AddComboHistory(*combo);
    }
}

void SearchBar::ClearFindFields() {
    for (HistoryCombo* combo : {&ComboKeyword, &ComboBunrui, &ComboISBN, &ComboSyoname,
                                &ComboChoname, &ComboSriName, &ComboSyuname}) {
        combo->text.clear();
    }
    // A zero date means unset, and Snapshot fills unset dates only when the other date is given.
    DateEditStart = TDateTime(0);
    DateEditEnd = TDateTime(0);
    ComboISBNC = -1;
}

void SearchBar::LoadHistories(const RegistryStore& registry) {
    for (const SearchControl control : kStoredHistories) {
        const std::string key = HistoryKey(control);
        // A missing or non-numeric Count reads as 0, and that box keeps its current items. Reading
        // stops at kMaxStoredLines, and a missing item becomes an empty string.
        const int count =
            StrToIntDef(TrimBlanks(registry.ReadString(key, "Count").value_or("")), 0);
        if (count < 1) {
            continue;
        }
        std::vector<std::string> items;
        const auto stored = static_cast<std::size_t>(std::min(count, kMaxStoredLines));
        for (std::size_t i = 0; i < stored; ++i) {
            items.push_back(registry.ReadString(key, ItemName(i)).value_or(""));
        }
        Combo(control)->items = std::move(items);
    }
}

void SearchBar::AddHistories(RegistryChanges& changes) const {
    for (const SearchControl control : kStoredHistories) {
        const std::string key = HistoryKey(control);
        const std::vector<std::string>& items = Combo(control)->items;
        // The key is deleted first, so a shorter or emptied history leaves no stale items. Then
        // Count and Item0 to Item(n-1) are written.
        changes.DeleteKey(key);
        if (items.empty()) {
            continue;
        }
        changes.WriteString(key, "Count", std::to_string(items.size()));
        for (std::size_t i = 0; i < items.size(); ++i) {
            changes.WriteString(key, ItemName(i), items[i]);
        }
    }
}

SearchCriteria SearchBar::Snapshot(TDateTime today, int dataDeleteDays) {
    SearchCriteria criteria;
    if (SearchesByIsbn()) {
        // Normalised with dotIsX, then reduced to ISBN-10 by Isbn13ToIsbn10. No dates or names go
        // into the criteria.
        criteria.isbn = Isbn13ToIsbn10(NormalizeIsbnText(ComboISBN.text, true));
        return criteria;
    }
    // A one-sided range is widened by twice dataDeleteDays. With 30 days and only the end set to
    // day D, the start becomes D minus 60. With only a start set, the end becomes today plus 60.
    // If neither is set, both stay zero.
    const double span = 2.0 * dataDeleteDays;
    // The filled date is written back into its box, so the user sees the range that was searched.
    if (DateEditStart.Value != 0 && DateEditEnd.Value == 0) {
        DateEditEnd = TDateTime(today.Value + span);
    } else if (DateEditEnd.Value != 0 && DateEditStart.Value == 0) {
        DateEditStart = TDateTime(DateEditEnd.Value - span);
    }
    criteria.startDate = DateEditStart;
    criteria.endDate = DateEditEnd;
    // The publisher is converted to full width and trimmed, the genre only trimmed, and the other
    // text is taken as Leave left it.
    criteria.publisher = FullWidthTrimmed(ComboSyuname.text);
    criteria.category = ComboISBNC;
    criteria.genre = TrimZen(ComboBunrui.text);
    criteria.keyword = ComboKeyword.text;
    criteria.title = ComboSyoname.text;
    criteria.author = ComboChoname.text;
    criteria.series = ComboSriName.text;
    return criteria;
}

} // namespace kurofel
