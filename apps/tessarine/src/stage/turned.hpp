// A vector on the slide turned about the origin.
#pragma once

#include <cmath>

#include "deck_model/math.hpp"

namespace tessarine::stage::detail {

inline deck_model::Vec2 turned(deck_model::Vec2 v, float radians) {
  const float c = std::cos(radians), s = std::sin(radians);
  return {v.x * c - v.y * s, v.x * s + v.y * c};
}

}  // namespace tessarine::stage::detail
