// The easing curve of an animation as authored: a named curve, a cubic
// Bézier, a spring or steps, and its value over a build's progress.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tsr_model::anim {

struct Easing {
  enum class Kind : std::uint8_t { Linear, EaseIn, EaseOut, EaseInOut, CubicBezier, Back, Elastic, Bounce, Spring, Steps };
  Kind kind = Kind::EaseOut;
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // CubicBezier, as written
  float stiffness = 0, damping = 0;      // Spring: stiffness >= 1, damping >= 0
  std::uint32_t steps = 0;               // Steps: at least 1

  static Easing of(Kind kind) { return Easing{kind}; }
  static Easing cubic_bezier(float x1, float y1, float x2, float y2);
  static Easing spring(float stiffness, float damping);
  static Easing step_count(std::uint32_t steps);

  // Trims white space. The empty text, "default" and "ease-out" give ease-out;
  // the other names and "cubic-bezier(x1, y1, x2, y2)", "spring(stiffness,
  // damping)" and "steps(n)" give those curves; anything else gives none.
  static std::optional<Easing> parse(std::string_view text);

  // The eased value at progress 0 to 1 (clamped first; NaN counts as 0).
  static float eval(const Easing& easing, float progress);

  // The parameters count only for their own kind.
  friend bool operator==(const Easing& a, const Easing& b);
};

}  // namespace tsr_model::anim
