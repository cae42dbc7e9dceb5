// The 3D preview's view mapping.
#include "tessarine/preview/view3d.hpp"

#include <algorithm>
#include <compare>
#include <unordered_set>

#include "deck_model/layer.hpp"
#include "deck_runtime/depth_planes.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_model/arrange.hpp"

namespace tessarine::preview3d {

// The translation is the right-hand factor, so the offset runs along the slide's own z axis and
// tilts with the slide. Depth is divided by 1000 first: a depth of 250 moves the plane by 0.25.
std::optional<deck_interact::pick::SlidePlane> View3d::plane_at(float depth) const {
  if (!plane) return std::nullopt;
  auto moved = *plane;
  moved.slide_to_world =
      plane->slide_to_world * deck_model::Mat4::translation({0.0F, 0.0F, depth / 1000.0F});
  return moved;
}

std::optional<deck_model::Vec2> View3d::to_slide(float x, float y) const {
  return to_slide_at(x, y, 0.0F);
}

// Casts the camera ray through the screen point onto the shifted plane; to_screen_at is the way
// back at the same depth. Empty without a camera or plane, or when the ray misses.
std::optional<deck_model::Vec2> View3d::to_slide_at(float x, float y, float depth) const {
  const auto at = plane_at(depth);
  if (!camera || !at) return std::nullopt;
  const auto hit = at->hit(camera->ray(x, y));
  if (!hit) return std::nullopt;
  return hit->point;
}

std::optional<deck_model::Vec2> View3d::to_screen(float x, float y) const {
  return to_screen_at(x, y, 0.0F);
}

std::optional<deck_model::Vec2> View3d::to_screen_at(float x, float y, float depth) const {
  const auto at = plane_at(depth);
  if (!camera || !at) return std::nullopt;
  return camera->project(at->to_world({x, y}));
}

// An id that is not listed lies on the slide plane itself, depth 0. With duplicate ids the first
// entry wins.
float View3d::depth_of(std::uint64_t id) const {
  const auto found = std::ranges::find(depths, id, &std::pair<std::uint64_t, float>::first);
  return found == depths.end() ? 0.0F : found->second;
}

// Intersects one ray with a plane per distinct depth, then walks the hits from near to far and
// takes the first that an unlocked, kept element or the extra target claims.
std::optional<Located> View3d::locate(const tsr_deck::SlideMap& map,
                                      const tsr_model::props::Props& store,
                                      const std::function<bool(const tsr_deck::ElementMap&)>& keep,
                                      const std::optional<ExtraTarget>& extra, float x,
                                      float y) const {
  if (!camera) return std::nullopt;
  const auto ray = camera->ray(x, y);
  // Depth 0 is added by hand because depths lists just the elements off the plane.
  std::vector<float> candidates{0.0F};
  for (const auto& [id, depth] : depths) candidates.push_back(depth);
  std::ranges::sort(candidates);
  // unique drops neighbouring equals, hence the sort before it: 0, 20, 0, 20 becomes 0, 20.
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());

  struct Hit {
    float distance;
    deck_model::Vec2 point;
    float depth;
  };
  std::vector<Hit> hits;
  for (const float depth : candidates) {
    const auto at = plane_at(depth);
    if (!at) continue;
    const auto hit = at->hit(ray);
    // A plane crossed at or behind the ray's origin does not count.
    if (hit && hit->distance > 0.0F) hits.push_back({hit->distance, hit->point, depth});
  }
  std::ranges::stable_sort(hits, [](const Hit& a, const Hit& b) {
    return std::strong_order(a.distance, b.distance) < 0;
  });

  for (const auto& hit : hits) {
    // Top of the stacking order first.
    for (auto element = map.elements.rbegin(); element != map.elements.rend(); ++element) {
      // Exact float comparison works here because hit.depth is a copy of a value from depths, or
      // the same 0 that depth_of falls back to.
      if (depth_of(element->id) != hit.depth) continue;
      if (tsr_model::arrange::is_locked(store, element->id)) continue;
      if (!element->contains(hit.point.x, hit.point.y)) continue;
      if (keep && !keep(*element)) continue;
      return Located{hit.point, hit.depth};
    }
    // Asked after the elements at this depth, but before planes farther away.
    if (extra && extra->depth == hit.depth && extra->accepts && extra->accepts(hit.point))
      return Located{hit.point, hit.depth};
  }
  // Nobody claimed the point, so it belongs to the bare slide plane.
  for (const auto& hit : hits)
    if (hit.depth == 0.0F) return Located{hit.point, 0.0F};
  const auto flat = to_slide(x, y);
  if (!flat) return std::nullopt;
  return Located{*flat, 0.0F};
}

namespace {

// Gathers the layer's own id and, through nested groups, those of its descendants.
void collect(const deck_model::Layer& layer, std::unordered_set<deck_model::LayerId>& into) {
  into.insert(layer.id);
  if (const auto* group = std::get_if<deck_model::LayerKind::Group>(&layer.kind.value))
    for (const auto& child : group->layers) collect(child, into);
}

}  // namespace

// Tests top-level layers alone; what is nested in one takes that layer's world_depth.
std::vector<std::pair<std::uint64_t, float>> element_depths(
    std::span<const deck_model::Layer> layers, const tsr_deck::SlideMap& map) {
  std::vector<std::pair<std::uint64_t, float>> out;
  for (const auto& layer : layers) {
    if (!deck_runtime::depth_planes::off_the_plane(layer)) continue;
    std::unordered_set<deck_model::LayerId> ids;
    collect(layer, ids);
    const auto add = [&](const tsr_deck::ElementMap& entry) {
      // One shared layer is enough, and the return keeps an entry from being added twice for the
      // same top-level layer.
      for (const auto& id : entry.layers())
        if (ids.contains(id)) {
          out.emplace_back(entry.id, layer.world_depth);
          return;
        }
    };
    for (const auto& entry : map.elements) add(entry);
    for (const auto& entry : map.groups) add(entry);
  }
  return out;
}

}  // namespace tessarine::preview3d
