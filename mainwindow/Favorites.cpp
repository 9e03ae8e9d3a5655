/*
 * Turns book rows, search-bar texts and typed text into rows of the favourites table, and reads
 * that table for the list editor. Book texts are escaped for regular expressions and cut to the
 * byte width of the favourite field, so KeywordsOfBook needs the favourites table's fields to be
 * defined. Typed text goes through NormalizeTypedKeyword before StoreTypedKeyword or
 * AppendTypedKeyword writes it. FavoriteRows takes a snapshot of the texts and bookmarks, and
 * FavoriteSort switches the sort direction on repeated clicks of the same column. The question
 * helpers read and write two settings keys.
 */
#include "mainwindow/Favorites.h"

#include "common/zNString.h"
#include "mainwindow/SearchBar.h"
#include "mainwindow/SearchMatch.h"
#include "memtable/records/VaskMemTable.h"
#include "platform/cp932.h"
#include "settings/SetupConfig.h"

#include <algorithm>
#include <utility>

namespace kurofel {

const char* const kFavoEditorCaption = "お気に入りの作品の登録";
const char* const kFavoAddButton = "追加";
const char* const kFavoDeleteButton = "削除";
const char* const kFavoCloseButton = "閉じる";
const char* const kFavoListButton = "一覧表示";
const char* const kFavoCardsButton = "簡易表示";
const char* const kAddFavoCaption = "【質問】 お気に入りに追加しますか";
const char* const kAddFavoQuestion = "検索キーワードをお気に入りに追加しますか？";
const char* const kAddFavoDontAsk = "次回からこの質問をしない";
const char* const kAutoFavoCaption = "【質問】　検索キーワード自動保存";
const char* const kAutoFavoAlwaysText = "検索キーワードを必ずお気に入りに登録しますか？";
const char* const kAutoFavoFromNextText = "検索キーワードを次から必ずお気に入りに登録しますか？";

namespace {

// AskAddFavo set to false stops the add question. AskAutoAddFavo holds the answer to the
// always-add question and also decides the add question's default button.
constexpr std::string_view kAskAddFavo = "AskAddFavo_Checked";
constexpr std::string_view kAskAutoAddFavo = "AskAutoAddFavo_Checked";

} // namespace

// The index is checked with at(), so a field outside 0..3 throws std::out_of_range.
std::size_t FavoriteFieldWidth(const TVaskMemTable& favorites, int field) {
    return static_cast<std::size_t>(
        favorites.FieldByName(kFavoriteFields.at(static_cast<std::size_t>(field))).Size());
}

std::string EscapeRegexChars(std::string_view text, std::size_t width) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        // A lead byte that is the last byte of the text counts as a single byte.
        const std::size_t length = cp932::IsLeadByte(text[i]) && i + 1 < text.size() ? 2 : 1;
        const std::string_view character = text.substr(i, length);
        // Only single bytes are escaped; a double-byte character is never treated as a special
        // character.
        const bool special = length == 1 && HasRegexChars(character);
        // The escaped pair must fit as a whole. With width 3 and "a.b": 'a' gives 1 byte, '.'
        // needs 1+1+1=3 and fits as "a\.", then 'b' would make 4. So the result is "a\.", and the
        // loop stops at the first character that does not fit.
        if (out.size() + length + (special ? 1 : 0) > width) {
            break;
        }
        if (special) {
            out += '\\';
        }
        out += character;
        i += length;
    }
    return out;
}

FavoriteKeywords KeywordsOfBook(const TDataSet& book, const TVaskMemTable& favorites) {
    const auto escaped = [&](const char* bookField, int field) {
        return EscapeRegexChars(book.FieldByName(bookField).AsString(),
                                FavoriteFieldWidth(favorites, field));
    };
    // The field indexes 0–2 follow the order of kFavoriteFields. The publisher is copied as it is,
    // neither escaped nor cut to the field width.
    return {escaped("Syoname", 0), escaped("Choname", 1), escaped("Sriname", 2),
            book.FieldByName("Syuname").AsString()};
}

FavoriteKeywords KeywordsFromFind(const SearchBar& bar) {
    FavoriteKeywords keywords;
    // Keyword "abc" with an empty title box gives the title "abc". With a title box of "x", the
    // title is "x" and the any-field keyword is dropped.
    keywords.title = !bar.ComboKeyword.text.empty() && bar.ComboSyoname.text.empty()
                         ? bar.ComboKeyword.text
                         : bar.ComboSyoname.text;
    keywords.author = bar.ComboChoname.text;
    keywords.series = bar.ComboSriName.text;
    keywords.publisher = bar.ComboSyuname.text;
    return keywords;
}

bool HasKeywords(const FavoriteKeywords& keywords) {
    return !TrimZen(keywords.title).empty() || !TrimZen(keywords.author).empty() ||
           !TrimZen(keywords.series).empty() || !TrimZen(keywords.publisher).empty();
}

void AppendFavorite(TVaskMemTable& favorites, const FavoriteKeywords& keywords) {
    favorites.Append();
    const std::array<const std::string*, 4> values = {&keywords.title, &keywords.author,
                                                      &keywords.series, &keywords.publisher};
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Empty keywords leave their field unset instead of writing an empty string. The row is
        // still posted when all four are empty, so callers that care must check HasKeywords first.
        if (!values[i]->empty()) {
            favorites.FieldByName(kFavoriteFields[i]).SetAsString(*values[i]);
        }
    }
    favorites.Post();
}

std::string NormalizeTypedKeyword(std::string_view text, bool useRegExp) {
    if (useRegExp) {
        // A pattern keeps its surrounding blanks exactly as typed; only a text of nothing but
        // blanks becomes empty.
        return TrimZen(text).empty() ? std::string() : std::string(text);
    }
    return TrimZen(HanToZen(text));
}

bool StoreTypedKeyword(TVaskMemTable& favorites, const TBookmark& favorite, int field,
                       std::string_view typed, bool useRegExp) {
    if (favorite.Empty() || !favorites.BookmarkValid(favorite)) {
        return false;
    }
    favorites.GotoBookmark(favorite);
    TField& target = favorites.FieldByName(kFavoriteFields.at(static_cast<std::size_t>(field)));
    const std::string text = NormalizeTypedKeyword(typed, useRegExp);
    // The row is edited and posted only when the normalised text differs from the stored one. True
    // is returned even when nothing is written.
    if (target.AsString() != text) {
        favorites.Edit();
        target.SetAsString(text);
        favorites.Post();
    }
    return true;
}

std::string AppendTypedKeyword(TVaskMemTable& favorites, int field, std::string_view typed,
                               bool useRegExp) {
    const std::string text = NormalizeTypedKeyword(typed, useRegExp);
    if (text.empty()) {
        return text;
    }
    favorites.Append();
    TField& target = favorites.FieldByName(kFavoriteFields.at(static_cast<std::size_t>(field)));
    target.SetAsString(text);
    // A sorted table files the favourite where its keyword sorts; the cursor goes with it.
    const bool reposition = favorites.AutoReposition();
    favorites.SetAutoReposition(true);
    try {
        favorites.Post();
    } catch (...) {
        favorites.SetAutoReposition(reposition);
        throw;
    }
    favorites.SetAutoReposition(reposition);
    // The value is read back from the field after the post, rather than returning `text`.
    return target.AsString();
}

void FavoriteRows::Fill(TVaskMemTable& favorites) {
    // Everything is cleared first, so a closed table leaves zero rows and no current row.
    rows_.clear();
    marks_.clear();
    currentRow_ = -1;
    if (!favorites.Active()) {
        return;
    }
    rows_.reserve(static_cast<std::size_t>(favorites.RecordCount()));
    marks_.reserve(static_cast<std::size_t>(favorites.RecordCount()));
    // The field pointers are looked up once, not once per row.
    std::array<const TField*, kFavoriteFields.size()> fields{};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        fields[i] = &favorites.FieldByName(kFavoriteFields[i]);
    }
    const int current = favorites.RecNo();
    favorites.DisableControls();
    try {
        for (favorites.First(); !favorites.Eof(); favorites.Next()) {
            Row row;
            for (std::size_t i = 0; i < fields.size(); ++i) {
                row[i] = fields[i]->AsString();
            }
            rows_.push_back(std::move(row));
            marks_.push_back(favorites.GetBookmark());
        }
        // RecNo counts from 1. A RecNo of 3 among 5 rows puts the cursor back on record 3 and
        // gives row 2. Outside 1..Count, the cursor stays past the last row and the current row
        // stays -1.
        if (current > 0 && current <= Count()) {
            favorites.SetRecNo(current);
            currentRow_ = current - 1;
        }
    } catch (...) {
        favorites.EnableControls();
        throw;
    }
    favorites.EnableControls();
}

int FavoriteRows::Find(const TBookmark& mark) const {
    if (mark.Empty()) {
        return -1;
    }
    // A linear search through the bookmarks taken by the last Fill.
    const auto found = std::find(marks_.begin(), marks_.end(), mark);
    return found == marks_.end() ? -1 : static_cast<int>(found - marks_.begin());
}

bool FavoriteSort::SortByColumn(TVaskMemTable& favorites, int field,
                                const std::function<void()>& postPending) {
    // The sorting_ guard turns away a second sort started while this one runs, for example one
    // caused by `postPending`. The guard is reset if anything throws.
    if (sorting_) {
        return false;
    }
    sorting_ = true;
    try {
        if (postPending) {
            postPending();
        }
        const std::string name = kFavoriteFields.at(static_cast<std::size_t>(field));
        // The direction starts at 2. A first click on Choname gives 1 (descending), the next click
        // on it gives 2 (ascending), then 1 again. A click on a different column always starts at
        // 1.
        gridSortDir_ = name == gridSortField_ && gridSortDir_ == 1 ? 2 : 1;
        gridSortField_ = name;
        favorites.SortByFields(gridSortField_, gridSortDir_ == 1 ? mtcoDescending : 0);
    } catch (...) {
        sorting_ = false;
        throw;
    }
    sorting_ = false;
    return true;
}

bool AddFavoDefaultYes(const SetupConfig& setup) {
    return setup.Checked(kAskAutoAddFavo);
}

// Yes stores true and saves at once. No stores false but saves only together with a ticked box.
// Closed leaves the setting unchanged. For example, No with the box ticked writes both keys and
// saves once.
AddFavoCloseSteps CloseAddFavo(SetupConfig& setup, AddFavoAnswer answer, bool dontAskAgain) {
    if (answer == AddFavoAnswer::Yes) {
        setup.SetChecked(kAskAutoAddFavo, true);
        setup.Save();
    } else if (answer == AddFavoAnswer::No) {
        setup.SetChecked(kAskAutoAddFavo, false);
    }
    AddFavoCloseSteps steps;
    steps.addKeywords = answer == AddFavoAnswer::Yes;
    if (dontAskAgain) {
        setup.SetChecked(kAskAddFavo, false);
        setup.Save();
        steps.askAlways = true;
    }
    return steps;
}

const char* AutoFavoQuestion(const SetupConfig& setup) {
    // The text depends on whether automatic adding is already switched on.
    return setup.Checked(kAskAutoAddFavo) ? kAutoFavoAlwaysText : kAutoFavoFromNextText;
}

void AnswerAutoFavo(SetupConfig& setup, bool yes) {
    setup.SetChecked(kAskAutoAddFavo, yes);
    setup.Save();
}

} // namespace kurofel
