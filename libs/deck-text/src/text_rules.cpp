#include "deck_text/text_rules.hpp"

#include <algorithm>

namespace deck_text {

std::vector<float> run_rules(const TextBrush& brush) {
  std::vector<float> out;
  if (brush.underline) out.push_back(kUnderlineOffset);
  if (brush.strikethrough) out.push_back(kStrikethroughOffset);
  return out;
}

float rule_thickness(float font_size) { return std::max(0.06F * font_size, 1.0F); }

geometry::Rect rule_rect(float x, float baseline, float advance, float font_size, float offset) {
  const double top = static_cast<double>(baseline) + static_cast<double>(offset) * font_size;
  const double x0 = x, x1 = static_cast<double>(x) + advance;
  return {std::min(x0, x1), top, std::max(x0, x1), top + rule_thickness(font_size)};
}

}  // namespace deck_text
