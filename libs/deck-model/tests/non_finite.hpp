/*
 * Shared quiet NaN and infinity floats for tests of non-finite input.
 */
#pragma once

#include <limits>

namespace deck_model_test {

inline constexpr float nan = std::numeric_limits<float>::quiet_NaN();
inline constexpr float inf = std::numeric_limits<float>::infinity();

}  // namespace deck_model_test
