#include "mainwindow/UseCounters.h"

#include "common/AsciiCase.h"
#include "settings/RegistryStore.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <string>

namespace kurofel {

const char* const kMenuCountKey = "menucunt";

namespace {

int ClampedCount(std::int64_t count) {
    return static_cast<int>(std::clamp<std::int64_t>(count, 0, kMaxUseCount));
}

} // namespace

int DecayedUseCount(int count) {
    // In whole numbers, so that a value ending in 5 rounds up as the rule says rather than as
    // 0.9 happens to round in binary.
    const std::int64_t clamped = ClampedCount(count);
    return ClampedCount((clamped * 9 + 5) / 10);
}

int GetMenuCount(const RegistryStore& registry, std::string_view name) {
    try {
        return ClampedCount(registry.ReadInteger(kMenuCountKey, name).value_or(0));
    } catch (const std::exception&) {
        return 0;
    }
}

void IncMenuCount(RegistryStore& registry, std::string_view name) {
    try {
        RegistryChanges changes;
        const int raised = GetMenuCount(registry, name);
        changes.WriteInteger(kMenuCountKey, name, ClampedCount(std::int64_t{raised} + 1));
        for (const std::string& other : registry.GetValueNames(kMenuCountKey)) {
            if (!EqualsNoCase(other, name)) {
                changes.WriteInteger(kMenuCountKey, other,
                                     DecayedUseCount(GetMenuCount(registry, other)));
            }
        }
        registry.Apply(changes);
    } catch (const std::exception&) {
        // A counter that cannot be raised only leaves the double click's choice as it was.
    }
}

DoubleClickAction ChooseDoubleClickAction(const RegistryStore& registry, bool hasSourceUrl,
                                          bool hasIsbn) {
    DoubleClickAction action = DoubleClickAction::ViewBook;
    const int viewBook = GetMenuCount(registry, kViewBookCounter);
    if (hasSourceUrl && GetMenuCount(registry, kViewHPCounter) > viewBook) {
        action = DoubleClickAction::ViewHP;
    }
    if (hasIsbn && GetMenuCount(registry, kViewShopCounter) > viewBook) {
        action = DoubleClickAction::ViewShop;
    }
    return action;
}

} // namespace kurofel
