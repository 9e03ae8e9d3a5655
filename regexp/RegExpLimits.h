// Bounds that keep every compilation short and every tree walk shallow. They are far above
// what typed search keywords need, even after fuzzy-character expansion, and low enough that
// a hostile pattern is rejected well within a second.
#pragma once

#include <cstddef>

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
// Size of the DFA and the work of the subset construction.
inline constexpr std::size_t kMaxDfaStates = 10000;
inline constexpr std::size_t kMaxDfaTransitions = 1000000;
inline constexpr std::size_t kMaxDfaWork = 20000000;
// NFA states held by all the DFA states together while the DFA is built.
inline constexpr std::size_t kMaxDfaSetEntries = 2000000;

} // namespace kurofel
