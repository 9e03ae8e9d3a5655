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

constexpr std::array<SearchControlInfo, kSearchControls.size()> kControlInfos = {{
    {"DateEditStart", "Panel1", "発売日", kDateHint},
    {"DateEditEnd", "Panel1", "", kDateHint},
    {"ComboISBN", "Panel1", "ISBN",
     "探したい本のISBNコードをハイフンなしで(10桁)を指定してください.\n"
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

std::string HistoryKey(SearchControl control) {
    return std::string(kFormKey) + "." + InfoOf(control).name + "_Items";
}

std::string ItemName(std::size_t index) {
    return "Item" + std::to_string(index);
}

bool IsPatternBox(SearchControl control) {
    return control == SearchControl::ComboKeyword || control == SearchControl::ComboSyoname ||
           control == SearchControl::ComboChoname || control == SearchControl::ComboSriName;
}

// The word a printed ISBN begins with, and the first character that is no blank.
constexpr std::string_view kIsbnPrefix = "ISBN";
constexpr unsigned char kFirstVisible = 33;

std::string FullWidthTrimmed(std::string_view text) {
    return TrimZen(HanToZen(text));
}

} // namespace

const SearchControlInfo& InfoOf(SearchControl control) {
    return kControlInfos[static_cast<std::size_t>(control)];
}

std::string NormalizeIsbnText(std::string_view text, bool dotIsX) {
    std::string upper = ZenToHan(text);
    for (std::size_t i = 0; i < upper.size(); ++i) {
        char& c = upper[i];
        if (cp932::IsLeadByte(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    // As printed on a book: "ISBN978-4-..." with hyphens or blanks between the groups.
    std::string_view rest = TrimBlanks(upper);
    if (rest.starts_with(kIsbnPrefix)) {
        rest.remove_prefix(kIsbnPrefix.size());
    }
    std::string normalized;
    for (const char c : rest) {
        if (c != '-' && static_cast<unsigned char>(c) >= kFirstVisible) {
            normalized.push_back(c);
        }
    }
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
        const bool checkX = c == 'X' && i == 9 && normalized.size() == 10;
        if ((c < '0' || c > '9') && !checkX) {
            return false;
        }
    }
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
        if (TrimBlanks(ComboISBN.text).empty()) {
            return true;
        }
        ComboISBN.text = NormalizeIsbnText(ComboISBN.text, true);
        return IsbnTextValid(ComboISBN.text);
    case SearchControl::ComboSyuname:
        ComboSyuname.text = FullWidthTrimmed(ComboSyuname.text);
        return true;
    default:
        break;
    }
    if (IsPatternBox(control)) {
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
    case SearchControl::ComboISBN: {
        ComboISBN.text = NormalizeIsbnText(ComboISBN.text, false);
        if (!IsbnTextValid(ComboISBN.text)) {
            return EnterResult::InvalidIsbn;
        }
        ComboISBN.text = Isbn13ToIsbn10(ComboISBN.text);
        return EnterResult::Search;
    }
    case SearchControl::DateEditStart:
    case SearchControl::DateEditEnd:
    case SearchControl::ComboISBNC:
        return EnterResult::None;
    default:
        return EnterResult::NextControl;
    }
}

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
    DateEditStart = TDateTime(0);
    DateEditEnd = TDateTime(0);
    ComboISBNC = -1;
}

void SearchBar::LoadHistories(const RegistryStore& registry) {
    for (const SearchControl control : kStoredHistories) {
        const std::string key = HistoryKey(control);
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
    const std::string isbn(TrimBlanks(ZenToHan(ComboISBN.text)));
    if (!isbn.empty()) {
        criteria.isbn = Isbn13ToIsbn10(isbn);
        return criteria;
    }
    const double span = 2.0 * dataDeleteDays;
    if (DateEditStart.Value != 0 && DateEditEnd.Value == 0) {
        DateEditEnd = TDateTime(today.Value + span);
    } else if (DateEditEnd.Value != 0 && DateEditStart.Value == 0) {
        DateEditStart = TDateTime(DateEditEnd.Value - span);
    }
    criteria.startDate = DateEditStart;
    criteria.endDate = DateEditEnd;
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
