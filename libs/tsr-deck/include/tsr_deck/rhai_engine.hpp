// The one script engine configuration of the program: layout scripts and
// presentation scripts both run on engines made here, so they share the same
// limits and the same refusal of "eval".
#pragma once

#include <chrono>

#include "rhai/rhai.hpp"

namespace tsr_deck::rhai_engine {

inline constexpr std::size_t kMaxCallLevels = 32;
inline constexpr std::size_t kMaxExprDepth = 64;
inline constexpr std::size_t kMaxFunctionExprDepth = 32;
inline constexpr std::size_t kMaxOperations = 200'000;
inline constexpr std::size_t kMaxStringSize = 1'048'576;
inline constexpr std::size_t kMaxArraySize = 10'000;
inline constexpr std::size_t kMaxMapSize = 10'000;
// Scripts run on the main thread: one call may hold up the window this long
// at most. Counted operations end ordinary runaways well before; this bounds
// whatever the count misjudges. Far above what the operation limit takes.
#if defined(TSR_SANITIZERS)
// The sanitizers slow every call ten times over or more, and further on a
// loaded machine; the bound moves with them so that a script that finishes
// in time without them still does (and so that a size limit, not the
// clock, ends a script built to reach one).
inline constexpr std::chrono::milliseconds kMaxCallTime{4000};
#else
inline constexpr std::chrono::milliseconds kMaxCallTime{250};
#endif

// A fresh engine with the standard library and the limits above. "print"
// writes "script print: {text}" and "debug" "script debug: {text}" to
// standard error: standard output carries the program's own result lines,
// which a script must not be able to forge.
rhai::Engine engine();

}  // namespace tsr_deck::rhai_engine
