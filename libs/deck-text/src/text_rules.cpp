/*
 * Computes the geometry of text decorations from a run's brush and metrics: underline and
 * strikethrough bars, and the filled box behind a run. It only returns rectangles, a radius, a
 * skew and a colour, in coordinates where y grows downwards; drawing is left to the caller.
 */
#include "deck_text/text_rules.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace deck_text {

std::vector<float> run_rules(const TextBrush& brush) {
  std::vector<float> out;
  if (brush.underline) out.push_back(kUnderlineOffset);
  if (brush.strikethrough) out.push_back(kStrikethroughOffset);
  return out;
}

// The floor of 1 takes over below a font size of about 16.7.
float rule_thickness(float font_size) { return std::max(0.06F * font_size, 1.0F); }

geometry::Rect rule_rect(float x, float baseline, float advance, float font_size, float offset) {
  const double top = static_cast<double>(baseline) + static_cast<double>(offset) * font_size;
  // A negative advance is allowed: x 100 with advance -30 gives a bar from 70 to 100.
  const double x0 = x, x1 = static_cast<double>(x) + advance;
  return {std::min(x0, x1), top, std::max(x0, x1), top + rule_thickness(font_size)};
}

std::optional<RunBackground> run_background(const TextBrush& brush, float font_size, float x, float baseline,
                                            float advance, float ascent, float descent) {
  // Written as a negated test so that a NaN alpha also means no background.
  if (!(brush.background[3] > 0.0F)) return std::nullopt;
  const double s = font_size;
  double h = 0.08 * s, v = 0.04 * s, r = 0.12 * s, skew = 0.0;
  if (brush.shape) {
    // Padding adds to the defaults while the radius replaces its default: at size 50 a horizontal
    // padding of 3 gives 4 + 3 = 7.
    const auto& [pad_x, pad_y, radius, degrees] = *brush.shape;
    h += pad_x;
    v += pad_y;
    r = radius;
    skew = degrees;
  }
  const double ax0 = static_cast<double>(x) - h, ax1 = static_cast<double>(x) + advance + h;
  const double ay0 = static_cast<double>(baseline) - ascent - v, ay1 = static_cast<double>(baseline) + descent + v;
  RunBackground out;
  out.rect = {std::min(ax0, ax1), std::min(ay0, ay1), std::max(ax0, ax1), std::max(ay0, ay1)};
  const double rh = out.rect.height(), rw = out.rect.width();
  out.radius = std::min(std::fabs(std::min(r, rh / 2.0)), std::min(rw, rh) / 2.0);
  if (std::isnan(out.radius)) out.radius = 0.0;
  // A shear about the box's horizontal middle line: x becomes x - t * (y - c), so points at height
  // c stay put. At 45 degrees a point 10 above the middle moves 10 to the right.
  const double t = std::tan(skew * std::numbers::pi / 180.0);
  const double c = (out.rect.y0 + out.rect.y1) / 2.0;
  out.skew = geometry::Affine{{1.0, 0.0, -t, 1.0, t * c, 0.0}};
  out.color = brush.background;
  return out;
}

}  // namespace deck_text
