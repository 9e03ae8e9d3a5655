/*
 * Keeps the fixed table of 22 genres and a mutex-guarded tick for each list position, and moves
 * the ticks to and from "Tomoriva.ini" of a given folder. The file's "Setting" section holds a
 * "count" entry and one "CheckedN" entry per position, numbered from 0. LoadGenreChecks reads only
 * as many positions as the stored count, and SetChecked ignores any beyond the list.
 * SaveGenreChecks writes every position, then writes the file back.
 */
#include "plugins/tomoriva/TomorivaGenres.h"

#include "settings/ProfileFile.h"

#include <exception>
#include <string>

namespace kurofel {

namespace {

constexpr std::string_view kSection = "Setting";

std::filesystem::path IniFile(const std::filesystem::path& baseDir) {
    return baseDir / "Tomoriva.ini";
}

// Keys use the list position, not the store's genre number: the genre numbered 9 is stored as
// "Checked7".
std::string CheckedKey(std::size_t index) {
    return "Checked" + std::to_string(index);
}

} // namespace

// Built once on first call; positions in this array are the indexes the tick list uses.
const std::array<TomorivaGenre, 22>& TomorivaGenres() {
    static const std::array<TomorivaGenre, 22> genres{{
        {1, "文芸"},
        {2, "新書"},
        {3, "社会一般"},
        {4, "資格・試験"},
        {5, "ビジネス"},
        {6, "スポーツ・健康"},
        {7, "趣味・実用"},
        {9, "ゲーム"},
        {10, "芸能・タレント"},
        {11, "テレビ・映画関連"},
        {12, "芸術"},
        {13, "哲学・宗教"},
        {14, "歴史・地理"},
        {15, "社会科学"},
        {16, "教育"},
        {17, "自然科学"},
        {18, "医学"},
        {19, "工業・工学"},
        {20, "コンピュータ"},
        {21, "語学・事辞典"},
        {22, "学習参考書"},
        {23, "児童書"},
    }};
    return genres;
}

// One tick per genre of the table, all set to true.
TTomorivaGenreChecks::TTomorivaGenreChecks() : checked_(TomorivaGenres().size(), true) {}

std::size_t TTomorivaGenreChecks::Count() const {
    std::lock_guard lock(mutex_);
    return checked_.size();
}

bool TTomorivaGenreChecks::Checked(std::size_t index) const {
    std::lock_guard lock(mutex_);
    return index < checked_.size() && checked_[index];
}

void TTomorivaGenreChecks::SetChecked(std::size_t index, bool checked) {
    std::lock_guard lock(mutex_);
    if (index < checked_.size()) {
        checked_[index] = checked;
    }
}

void LoadGenreChecks(TTomorivaGenreChecks& checks, const std::filesystem::path& baseDir) {
    try {
        const ProfileFile ini(IniFile(baseDir));
        // A missing count reads as 0 and changes nothing; a negative count also reads nothing.
        const int count = ini.ReadInteger(kSection, "count", 0);
        for (int i = 0; i < count; ++i) {
            const auto index = static_cast<std::size_t>(i);
            // A missing key defaults to true, so the genre stays ticked.
            checks.SetChecked(index, ini.ReadBool(kSection, CheckedKey(index), true));
        }
    } catch (const std::exception&) {
        // An unreadable file keeps the list as it was: every genre ticked.
    }
}

void SaveGenreChecks(const TTomorivaGenreChecks& checks, const std::filesystem::path& baseDir) {
    ProfileFile ini(IniFile(baseDir));
    const std::size_t count = checks.Count();
    // Each Checked call takes the lock by itself, so a tick changed from another thread between
    // calls can be written with its new value.
    ini.WriteInteger(kSection, "count", static_cast<int>(count));
    for (std::size_t i = 0; i < count; ++i) {
        ini.WriteBool(kSection, CheckedKey(i), checks.Checked(i));
    }
    // The values written above reach the file only with this call.
    ini.UpdateFile();
}

} // namespace kurofel
