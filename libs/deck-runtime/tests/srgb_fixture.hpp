#pragma once

#include <algorithm>
#include <cmath>

namespace deck_runtime_test {

// The 8-bit sRGB value of a linear channel, as a target stores it.
inline int encode(float linear) {
  const double l = std::clamp(static_cast<double>(linear), 0.0, 1.0);
  return static_cast<int>(
      std::lround(255.0 * (l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055)));
}

}  // namespace deck_runtime_test
