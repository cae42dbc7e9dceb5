// A filled four-cornered shape layer, placed at the corners' bounds: the flat
// pieces the studio designs stand up (halfspace's flags, splice's flats).
#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "deck_model/scene.hpp"

namespace tsr_deck {

inline deck_model::Layer flat_quad(std::string_view name, const std::array<deck_model::Vec2, 4>& corners,
                                   deck_model::Color fill) {
  deck_model::Vec2 lo = corners[0], hi = corners[0];
  for (const auto& c : corners) {
    lo = {std::min(lo.x, c.x), std::min(lo.y, c.y)};
    hi = {std::max(hi.x, c.x), std::max(hi.y, c.y)};
  }
  std::vector<deck_model::PathEl> path;
  for (const auto& c : corners) {
    const deck_model::Vec2 p{c.x - lo.x, c.y - lo.y};
    path.push_back(path.empty() ? deck_model::PathEl::move_to(p) : deck_model::PathEl::line_to(p));
  }
  path.push_back(deck_model::PathEl::close());
  deck_model::Shape shape;
  shape.geometry = deck_model::ShapeGeometry::path(std::move(path));
  shape.fill = fill;
  return deck_model::Layer::new_(std::string(name), deck_model::LayerKind::shape(shape),
                                 deck_model::Transform2d::rect(lo.x, lo.y, hi.x - lo.x, hi.y - lo.y));
}

}  // namespace tsr_deck
