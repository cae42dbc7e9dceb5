/*
 * Answers which layers an element owns, which element owns a layer, and which element lies under a
 * point. Hit testing walks the elements from last to first, asks each entry whether it contains
 * the point, then lets depth decide between entries that share a 3D root. The returned pointers
 * refer into the map's own containers, so they must not outlive a change to them. The pose helper
 * at the end uses no map and only rewrites a 2D transform.
 */
#include "tsr_deck/maps.hpp"

#include <algorithm>
#include <cmath>
#include <ranges>

#include "deck_model/hash.hpp"

namespace tsr_deck {

deck_model::SlideId slide_id(std::uint64_t document_slide) {
  return deck_model::SlideId::from_u128(
      deck_model::hash::stable_id("tsr-slide:" + std::to_string(document_slide)));
}

// Part layers come first, in part order, then the group layer. extra_layer is left out, which is
// why element_of tests it separately.
std::vector<deck_model::LayerId> ElementMap::layers() const {
  std::vector<deck_model::LayerId> out;
  for (const auto& part : parts) out.insert(out.end(), part.layers.begin(), part.layers.end());
  if (group_layer) out.push_back(*group_layer);
  return out;
}

std::array<deck_model::Vec2, 4> ElementMap::corners() const { return frame.corners(); }

bool ElementMap::contains(float x, float y) const {
  if (plane.facing == PlaneFrame::Facing::FacingAway) return false;
  if (plane.facing == PlaneFrame::Facing::Facing) {
    const auto local = plane.projection.local_at(x, y);
    constexpr float eps = 1e-3F;
    return local && local->x >= -eps && local->y >= -eps && local->x <= frame.size.x + eps &&
           local->y <= frame.size.y + eps;
  }
  // Invert the frame's affine map; a degenerate frame contains nothing.
  const auto m = frame.affine();
  const double a = m.x_axis.x, b = m.y_axis.x, c = m.x_axis.y, d = m.y_axis.y;
  const double det = a * d - b * c;
  // The finite test also catches NaN, which compares unequal to zero and would otherwise reach the
  // division.
  if (det == 0.0 || !std::isfinite(det)) return false;
  const double px = x - m.translation.x, py = y - m.translation.y;
  // Cramer's rule gives the point in frame units: with a = d = 2, b = c = 0 and px = 10, det is 4
  // and u is 20 / 4 = 5.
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
  return hit_where([](const ElementMap&) { return true; }, x, y);
}

const ElementMap* SlideMap::hit_where(const std::function<bool(const ElementMap&)>& keep, float x, float y) const {
  const auto passes = [&](const ElementMap& entry) { return keep(entry) && entry.contains(x, y); };
  auto candidate = std::ranges::find_if(elements.rbegin(), elements.rend(), passes);
  if (candidate == elements.rend()) return nullptr;
  const auto& chosen = *candidate;
  // Without a frame and a root there is no shared space to compare depths in, so paint order
  // decides.
  if (!chosen.plane.has_frame() || !chosen.plane.root) return &chosen;
  // Elements sharing one 3D space stack by depth at the point, not by paint
  // order: the nearest below the candidate wins over it.
  float best = chosen.plane.projection.depth_at(x, y).value_or(0.0F);
  const ElementMap* result = &chosen;
  for (auto it = std::next(candidate); it != elements.rend(); ++it) {
    if (!it->plane.has_frame() || it->plane.root != chosen.plane.root || !passes(*it)) continue;
    const auto depth = it->plane.projection.depth_at(x, y);
    // The strict comparison keeps the upper entry on a tie, and an entry with no depth at the
    // point cannot win.
    if (depth && *depth > best) {
      best = *depth;
      result = &*it;
    }
  }
  return result;
}

// slide_position counts from zero, so position 0 reads "slide 1: ".
std::string Warning::display() const {
  return "slide " + std::to_string(slide_position + 1) + ": " + message;
}

}  // namespace tsr_deck

namespace tsr_deck::pose {

// Scales the position about (cx, cy), rotates it by angle in radians, then shifts it by (dx, dy).
// For x = 3, cx = 1, sx = 2, angle 0 and dx = 10, p is 4 and the new x is 10 + 1 + 4 = 15.
deck_model::Transform2d transform_about(deck_model::Transform2d t, float cx, float cy, float dx,
                                        float dy, float sx, float sy, float angle) {
  const double p = (static_cast<double>(t.position.x) - cx) * sx;
  const double q = (static_cast<double>(t.position.y) - cy) * sy;
  const double c = std::cos(static_cast<double>(angle)), s = std::sin(static_cast<double>(angle));
  t.position = {static_cast<float>(dx + cx + c * p - s * q),
                static_cast<float>(dy + cy + s * p + c * q)};
  t.rotation += angle;
  t.scale = {t.scale.x * sx, t.scale.y * sy};
  return t;
}

}  // namespace tsr_deck::pose
