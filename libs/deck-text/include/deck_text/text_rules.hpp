#pragma once
// Underline and strikethrough rules of a shaped run: where they sit relative
// to the baseline and how thick they are. The walk over laid-out text places
// one rule per offset, underline first, right after the run's glyphs.

#include <optional>
#include <vector>

#include "deck_text/shape.hpp"
#include "geometry/affine.hpp"

namespace deck_text {

inline constexpr float kUnderlineOffset = 0.11F;       // of the font size, below the baseline
inline constexpr float kStrikethroughOffset = -0.27F;  // above the baseline

// The rule offsets of a run's brush in drawing order (underline, then
// strikethrough), as fractions of the font size added to the baseline.
std::vector<float> run_rules(const TextBrush& brush);

// max(0.06 x size, 1): thin text still gets a visible rule.
float rule_thickness(float font_size);

// The rule at `offset` of a run starting at x with that advance, on the
// baseline y, in the run's own space.
geometry::Rect rule_rect(float x, float baseline, float advance, float font_size, float offset);

// The highlight behind a run: a rounded rectangle around the run's advance
// and line extent, skewed about its vertical centre by the brush's shape.
struct RunBackground {
  geometry::Rect rect;
  double radius = 0.0;
  geometry::Affine skew;  // applied to the rectangle before the run's placement
  std::array<float, 4> color{};
};

// None when the brush's background is transparent. `ascent` and `descent`
// are the run style's, both positive.
std::optional<RunBackground> run_background(const TextBrush& brush, float font_size, float x, float baseline,
                                            float advance, float ascent, float descent);

}  // namespace deck_text
