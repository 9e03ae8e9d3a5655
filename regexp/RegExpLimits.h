// Bounds that keep every compilation short and every tree walk shallow. They are far above
// what typed search keywords need, even after fuzzy-character expansion, and low enough that
// a hostile pattern is rejected well within a second.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kurofel {

// Length of a pattern, before and after expansion, in bytes.
inline constexpr std::size_t kMaxPatternBytes = 32 * 1024;
// Parentheses open at one time.
inline constexpr int kMaxNestingDepth = 100;
// Size of the NFA (shared nodes are expanded once per reference, so a small tree can ask
// for an exponential number of states).
inline constexpr std::size_t kMaxNfaStates = 100000;
inline constexpr std::size_t kMaxNfaEdges = 400000;
inline constexpr std::size_t kMaxNfaWork = 2000000;
// The cache of DFA states built on demand: reaching a bound empties it. Each state keeps a
// 1 KB table of its single-byte steps.
inline constexpr std::size_t kMaxDfaStates = 4096;
inline constexpr std::size_t kMaxDfaTransitions = 1000000;
// NFA states held by all the cached DFA states together.
inline constexpr std::size_t kMaxDfaSetEntries = 2000000;
// Emptyings of the cache one search may cause before it goes on by a walk over NFA state
// sets, whose work per character is bounded by the NFA's size.
inline constexpr std::uint64_t kMaxDfaFlushesPerSearch = 4;

} // namespace kurofel
