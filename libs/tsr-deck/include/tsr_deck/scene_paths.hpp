// Decorative paths for layout scripts: a seeded wandering line that curls,
// loops and keeps inside a rectangle, and a splitter that cuts a polyline
// where it passes over rotated rectangles. Both work in the x-y plane and
// are pure: equal inputs give equal paths.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "deck_model/math.hpp"

namespace tsr_deck::scene::paths {

using deck_model::Vec2;
using deck_model::Vec3;

// The path generator's random source: the first two mixing steps of the
// SplitMix64 finaliser over a Weyl sequence.
struct Rng {
  std::uint64_t state = 0;
  float next();  // in [0, 1), 24 bits
  float range(float a, float b) { return a + (b - a) * next(); }
};

struct Wander {
  std::optional<std::array<float, 4>> bounds;  // x0, y0, x1, y1
  Vec2 start;
  float heading = 0.0F;  // radians; 0 is +x, turning towards +y
  float length = 4.0F;
  float step = 0.025F;
  float margin = 0.3F;
  float bend = 2.5F;
  float wave = 1.6F;
  float loops = 0.15F;  // expected loops per unit length
  float loop_radius = 0.09F;
  float min_radius = 0.05F;
  float z = 0.0F;
  float rise = 0.0F;  // height gained per unit of length
};

// The start point, then one point per step of travel (at most 9001).
std::vector<Vec3> wander(std::uint64_t seed, const Wander& options);

struct Rect {
  Vec2 centre;
  Vec2 half;
  float angle = 0.0F;  // radians about the centre
};

struct Run {
  std::optional<std::size_t> inside;  // the first rectangle holding it
  std::vector<Vec3> points;
  float length = 0.0F;
  bool cut_start = false, cut_end = false;
};

// The path cut where it changes rectangle; runs under two points or shorter
// than `min_length` are dropped.
std::vector<Run> split_path(std::span<const Vec3> points, std::span<const Rect> rects, float min_length);

}  // namespace tsr_deck::scene::paths
