/*
 * Checks THashCells, a multiset of (slot, serial) entries stored under 64-bit hashes. It replays
 * random adds and removes against a std::multimap and compares the entries each hash holds. Both
 * Held overloads sort what they collect, so the comparison ignores the order in which entries are
 * visited. A second test covers removal from an empty table, Reserve keeping what was added, and
 * Clear emptying the table.
 */
#include "memtable/records/HashCells.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <utility>
#include <vector>

namespace kurofel {
namespace {

using Entry = THashCells::Entry;
using Model = std::multimap<std::uint64_t, std::pair<int, int>>;

std::vector<std::pair<int, int>> Held(const THashCells& cells, std::uint64_t hash) {
    std::vector<std::pair<int, int>> held;
    // ForEach hands every entry stored under this hash to the callback, which copies it out as a
    // pair.
    cells.ForEach(hash, [&](const Entry& e) { held.emplace_back(e.slotNo, e.serialNo); });
    std::sort(held.begin(), held.end());
    return held;
}

std::vector<std::pair<int, int>> Held(const Model& model, std::uint64_t hash) {
    std::vector<std::pair<int, int>> held;
    for (auto [it, end] = model.equal_range(hash); it != end; ++it) {
        held.push_back(it->second);
    }
    std::sort(held.begin(), held.end());
    return held;
}

// Random adds and removes over few hashes (long runs of equal and colliding hashes, removed
// cells reused and dropped by growth) answer as a plain multimap does.
TEST(HashCells, AnswersAsAMultimapUnderRandomAddsAndRemoves) {
    // A fixed seed makes every failing run repeat exactly.
    std::mt19937 rng(7);
    // About two in three of the 3000 steps add, so roughly a thousand entries stay live. With 3
    // hashes each key holds hundreds of them; with 5000 most keys hold few or none.
    for (const std::uint64_t hashes : {3u, 50u, 5000u}) {
        THashCells cells;
        Model model;
        // added lists the live entries, so every remove targets one that exists. The serial makes
        // every entry distinct, so a remove matches exactly one.
        std::vector<std::pair<std::uint64_t, std::pair<int, int>>> added;
        int serial = 0;
        for (int step = 0; step < 3000; ++step) {
            // Hashes that differ only in their high bits land together without mixing.
            const std::uint64_t hash = (rng() % hashes) << 40;
            // A step adds when nothing is live, and otherwise with chance two in three.
            if (added.empty() || rng() % 3 != 0) {
                const std::pair<int, int> entry{static_cast<int>(rng() % 1000), serial++};
                cells.Add(hash, Entry{entry.first, entry.second});
                model.emplace(hash, entry);
                added.emplace_back(hash, entry);
            } else {
                const std::size_t pick = rng() % added.size();
                const auto [h, entry] = added[pick];
                added.erase(added.begin() + static_cast<std::ptrdiff_t>(pick));
                // The first Remove must find the entry and the second must not, proving exactly
                // one copy was deleted.
                ASSERT_TRUE(cells.Remove(h, Entry{entry.first, entry.second}));
                // The find erases just this element; erasing by key would drop every entry under
                // the hash.
                model.erase(std::find(model.begin(), model.end(), Model::value_type{h, entry}));
                EXPECT_FALSE(cells.Remove(h, Entry{entry.first, entry.second}));
            }
            ASSERT_EQ(cells.Size(), model.size());
            // The size is compared at every step, but the held entries only every tenth step, to
            // keep the run short.
            if (step % 10 == 0) {
                ASSERT_EQ(Held(cells, hash), Held(model, hash));
            }
        }
        for (std::uint64_t h = 0; h < hashes; ++h) {
            EXPECT_EQ(Held(cells, h << 40), Held(model, h << 40));
        }
        // 12345 is nonzero and below 2 to the 40th, so it matches no added hash.
        EXPECT_TRUE(Held(cells, 12345).empty());
    }
}

TEST(HashCells, ClearedOrReservedItStartsEmpty) {
    THashCells cells;
    // Remove on an empty table reports false rather than failing.
    EXPECT_FALSE(cells.Remove(1, Entry{0, 0}));
    cells.Add(1, Entry{2, 3});
    // Reserve after an add must keep the entry already held.
    cells.Reserve(1000);
    EXPECT_EQ(Held(cells, 1), (std::vector<std::pair<int, int>>{{2, 3}}));
    cells.Clear();
    EXPECT_EQ(cells.Size(), 0u);
    EXPECT_TRUE(Held(cells, 1).empty());
}

} // namespace
} // namespace kurofel
