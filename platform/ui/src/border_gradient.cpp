#include "ui/border_gradient.hpp"

#include <cmath>

namespace ui {

Color ConicGradient::at(float angle) const {
  if (stops.empty()) return Color::none();
  constexpr float kTurn = 6.28318530718f;
  float t = std::fmod((angle - start) / kTurn, 1.0f);
  if (t < 0) t += 1;
  if (t <= stops.front().position) return stops.front().color;
  for (std::size_t i = 0; i + 1 < stops.size(); ++i) {
    const ColorStop &a = stops[i], &b = stops[i + 1];
    if (t > b.position) continue;
    const float f = b.position > a.position ? (t - a.position) / (b.position - a.position) : 1;
    const auto mix = [f](float x, float y) { return x + (y - x) * f; };
    return {mix(a.color.r, b.color.r), mix(a.color.g, b.color.g), mix(a.color.b, b.color.b), mix(a.color.a, b.color.a)};
  }
  return stops.back().color;
}

}  // namespace ui
