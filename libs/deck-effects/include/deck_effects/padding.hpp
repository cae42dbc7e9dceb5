// How far an effect draws outside its layer, so the compositor can enlarge
// the layer's work texture beforehand, and the geometric helpers the
// families' padding operations share.
#pragma once

#include <array>

#include "deck_effects/params.hpp"

namespace deck_effects {

// The padding of one effect on every side, in layer units: a whole number >= 0.
float padding_for_layer(const Params& params, std::array<float, 2> layer);

namespace fx {
using Vec2 = std::array<float, 2>;

float no_padding(const Params& params, std::array<float, 2> layer);
// Per axis max(|b|, |a - b|): from point b to the farther edge of size a.
Vec2 reach(Vec2 a, Vec2 b);
// (centerX * w, centerY * h).
Vec2 center_px(const Params& params, Vec2 size);
// How far a circle sticks out of the rectangle (0, 0)..size.
float circle_overhang(Vec2 size, Vec2 centre, float radius);
// x clamped to [0, 0.8], then x / (1 - x).
float outward_factor(float x);
}  // namespace fx

}  // namespace deck_effects
