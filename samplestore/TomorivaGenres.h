// The genres of the first store's weekly new-book lists, with the numbers its
// addresses carry (the store has no genre 8).
#pragma once

#include <array>
#include <string_view>

namespace kurofel::samplestore {

struct TomorivaGenre {
    int number;
    std::string_view name;
};

inline constexpr std::array<TomorivaGenre, 22> kTomorivaGenres{{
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

// The genre with that number, or nullptr.
const TomorivaGenre* FindTomorivaGenre(int number);
// The genre with that name, or nullptr.
const TomorivaGenre* FindTomorivaGenre(std::string_view name);

} // namespace kurofel::samplestore
