#include "tsr_deck/maps.hpp"

#include <algorithm>
#include <cmath>
#include <ranges>

#include "deck_model/hash.hpp"

namespace tsr_deck {

deck_model::SlideId slide_id(std::uint64_t document_slide) {
  return deck_model::SlideId::from_u128(deck_model::hash::stable_id("tsr-slide:" + std::to_string(document_slide)));
}

std::vector<deck_model::LayerId> ElementMap::layers() const {
  std::vector<deck_model::LayerId> out;
  for (const auto& part : parts) out.insert(out.end(), part.layers.begin(), part.layers.end());
  if (group_layer) out.push_back(*group_layer);
  return out;
}

std::array<deck_model::Vec2, 4> ElementMap::corners() const { return frame.corners(); }

bool ElementMap::contains(float x, float y) const {
  // Invert the frame's affine map; a degenerate frame contains nothing.
  const auto m = frame.affine();
  const double a = m.x_axis.x, b = m.y_axis.x, c = m.x_axis.y, d = m.y_axis.y;
  const double det = a * d - b * c;
  if (det == 0.0 || !std::isfinite(det)) return false;
  const double px = x - m.translation.x, py = y - m.translation.y;
  const double u = (d * px - b * py) / det, v = (-c * px + a * py) / det;
  // A little slack so that points on an edge stay inside after rounding.
  constexpr double eps = 1e-3;
  return u >= -eps && v >= -eps && u <= frame.size.x + eps && v <= frame.size.y + eps;
}

const ElementMap* SlideMap::element(std::uint64_t id) const {
  const auto found = std::ranges::find(elements, id, &ElementMap::id);
  return found == elements.end() ? nullptr : &*found;
}

const ElementMap* SlideMap::group(std::uint64_t id) const {
  const auto found = std::ranges::find(groups, id, &ElementMap::id);
  return found == groups.end() ? nullptr : &*found;
}

const ElementMap* SlideMap::node(std::uint64_t id) const {
  const auto* found = element(id);
  return found ? found : group(id);
}

const ElementMap* SlideMap::element_of(deck_model::LayerId layer) const {
  for (const auto& entry : elements) {
    if (entry.extra_layer == layer) return &entry;
    const auto ids = entry.layers();
    if (std::ranges::find(ids, layer) != ids.end()) return &entry;
  }
  return nullptr;
}

const ElementMap* SlideMap::hit(float x, float y) const {
  for (const auto& entry : std::views::reverse(elements)) {
    if (entry.contains(x, y)) return &entry;
  }
  return nullptr;
}

std::string Warning::display() const { return "slide " + std::to_string(slide_position + 1) + ": " + message; }

}  // namespace tsr_deck

namespace tsr_deck::pose {

deck_model::Transform2d transform_about(deck_model::Transform2d t, float cx, float cy, float dx, float dy, float sx,
                                        float sy, float angle) {
  const double p = (static_cast<double>(t.position.x) - cx) * sx;
  const double q = (static_cast<double>(t.position.y) - cy) * sy;
  const double c = std::cos(static_cast<double>(angle)), s = std::sin(static_cast<double>(angle));
  t.position = {static_cast<float>(dx + cx + c * p - s * q), static_cast<float>(dy + cy + s * p + c * q)};
  t.rotation += angle;
  t.scale = {t.scale.x * sx, t.scale.y * sy};
  return t;
}

}  // namespace tsr_deck::pose
