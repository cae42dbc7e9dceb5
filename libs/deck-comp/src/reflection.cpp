/*
 * Pure functions that turn a reflection mode and a few sizes into plain numbers; a mode without a
 * case gets a default Preset and zero padding.
 */
#include "deck_comp/reflection.hpp"

#include <algorithm>
#include <cmath>

namespace deck_comp::reflection {

Preset preset(deck_model::ReflectionMode mode, float height) {
  // NaN and infinite heights count as 1, as do those below 1.
  const float h = std::isfinite(height) ? std::max(height, 1.0F) : 1.0F;
  switch (mode) {
    case deck_model::ReflectionMode::X:
      // The fourth value follows the height between its bounds: 200 gives 8, under 75 stays at 3,
      // over 300 at 12.
      return {10, 0.68F, 1.0F, std::clamp(0.04F * h, 3.0F, 12.0F), 6.0F};
    case deck_model::ReflectionMode::Z:
      return {11, 0.27F, 1.22F, std::clamp(0.012F * h, 1.0F, 3.0F), 9.0F};
    case deck_model::ReflectionMode::Frosted:
      return {2, 1.0F, 1.0F, 0.0F, 0.0F};
  }
  return {};
}

float strength(float opacity, float z_reflection) {
  // NaN needs its own test, since std::min would return it and spoil the product.
  const float z = std::isnan(z_reflection) ? 1.0F : std::min(z_reflection, 1.0F);
  return opacity * z;
}

float padding(deck_model::ReflectionMode mode, float blur_radius) {
  switch (mode) {
    case deck_model::ReflectionMode::X:
      return 6.0F;
    case deck_model::ReflectionMode::Z:
      return 36.0F;
    case deck_model::ReflectionMode::Frosted:
      return 3.0F * blur_radius;
  }
  return 0.0F;
}

}  // namespace deck_comp::reflection
