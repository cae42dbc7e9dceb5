// A border painted with a conic gradient instead of one colour per side.
#pragma once

#include <vector>

#include "ui/node.hpp"
#include "ui/paint.hpp"

namespace ui {

// Colours around a centre (percentages of the border box), clockwise from
// straight up and turned on by `start` radians; stop positions are
// fractions 0..1 of the turn, ascending, interpolated as the radial ones.
struct ConicGradient {
  Val center_x = Val::percent(50), center_y = Val::percent(50);
  float start = 0;
  std::vector<ColorStop> stops;
  friend bool operator==(const ConicGradient&, const ConicGradient&) = default;

  // The colour at `angle` radians clockwise from straight up.
  Color at(float angle) const;
};

// Gradients painted in the node's border in place of `BorderColor`; the
// first one is drawn. Each side takes the colour its middle sees from the
// centre, so a turning gradient moves colour round the box side by side.
struct BorderGradient {
  static constexpr const char* ecs_type_name = "ui::BorderGradient";
  std::vector<ConicGradient> gradients;
  friend bool operator==(const BorderGradient&, const BorderGradient&) = default;
};

}  // namespace ui
