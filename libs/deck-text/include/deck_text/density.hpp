#pragma once
// Render density levels: a slide is composited at a density (target pixels
// per slide pixel) quantised to powers of the square root of two, so that a
// slowly zoomed surface re-renders only when it crosses a level and text is
// rasterised at a small set of scales that caches share. Pure arithmetic.
// The compositor owns these rules; they live beside the text rasters until
// the compositor's library takes them.

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "deck_model/ids.hpp"
#include "deck_model/math.hpp"

namespace deck_model {
struct Slide;
}

namespace deck_comp::density {

inline constexpr int32_t kLowestLevel = -4;

// 1.4142135 raised to `level` (the reciprocal for negative levels).
float level_value(int32_t level);
// The smallest level whose density reaches `density`; unclamped. NaN and
// values at or below 1e-6 count as 1e-6 (level -39).
int32_t level_at_least(float density);
// The density of `level_at_least(density)`.
float quantize_density(float density);
// The highest level at which a width x height slide stays within `budget`
// pixels (with about 5 % slack); never below -4.
int32_t max_level(float width, float height, float budget);

// The level of one surface, absent until the first update.
struct DensityState {
  uint32_t present = 0;  // 0 = no level yet
  int32_t level = 0;

  // Moves towards the level wanted for `requested` with an 8 % hysteresis
  // band and returns the new level's density. `max_level` must be >= -4.
  float update(int32_t max_level, float requested);
};

// (layer id, density) for every visible layer whose ancestors are visible,
// depth first, parents before children.
std::vector<std::pair<deck_model::LayerId, float>> layer_densities(
    const deck_model::Slide& slide, float density);

// A point on screen and the screen images of two points offset from it along
// the slide's x and y axes.
struct SampleTriple {
  deck_model::Vec2 p, px, py;
};
// The largest max(|px - p|, |py - p|) / step over the triples; 0 when empty.
float density_for_quad(std::span<const SampleTriple> samples, float step);

}  // namespace deck_comp::density
