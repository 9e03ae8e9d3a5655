/*
 * Holds the fixed table of weekly-list genres and two linear lookups into it, one by number and
 * one by exact name. Both return a pointer into the table, or nullptr.
 */
#include "samplestore/TomorivaGenres.h"

namespace kurofel::samplestore {

// The numbers run from 1 to 23 without 8, so a number is not an index into this array; both
// lookups scan.
const std::array<TomorivaGenre, 22> kTomorivaGenres{{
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

const TomorivaGenre* FindTomorivaGenre(int number) {
    for (const auto& genre : kTomorivaGenres) {
        if (genre.number == number) {
            return &genre;
        }
    }
    return nullptr;
}

const TomorivaGenre* FindTomorivaGenre(std::string_view name) {
    for (const auto& genre : kTomorivaGenres) {
        if (genre.name == name) {
            return &genre;
        }
    }
    return nullptr;
}

} // namespace kurofel::samplestore
