// How often the user takes each action a double click on the list can run, kept in the
// registry store with a decay, so that the double click follows the user's recent habit.
#pragma once

#include <string_view>

namespace kurofel {

class RegistryStore;

// The subkey of the double click's counters and their names.
extern const char* const kMenuCountKey;
inline constexpr std::string_view kViewBookCounter = "ViewBook";
inline constexpr std::string_view kViewHPCounter = "ViewHP";
inline constexpr std::string_view kViewShopCounter = "ViewShop";

// A counter never leaves 0..kMaxUseCount, so that a sort key made from it keeps its width.
inline constexpr int kMaxUseCount = 999999;

// A counter after another action was taken: 0.9 times its value, halves rounded up.
int DecayedUseCount(int count);

// The counter's value; 0 when the subkey or the value is missing or unreadable.
int GetMenuCount(const RegistryStore& registry, std::string_view name);
// Raises the named counter by one and decays every other value of the subkey, in one write.
// A store that cannot be written changes nothing and is not reported.
void IncMenuCount(RegistryStore& registry, std::string_view name);

enum class DoubleClickAction { ViewBook, ViewHP, ViewShop };

// What a double click on a book runs: the details window unless the source page (for a book
// with one) or the shop page (for a book with an ISBN) was used more often; each is compared
// with the details window's count alone, the shop page winning when both pass it.
DoubleClickAction ChooseDoubleClickAction(const RegistryStore& registry, bool hasSourceUrl,
                                          bool hasIsbn);

} // namespace kurofel
