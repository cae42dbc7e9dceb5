// The 3D preview's view mapping: the preview camera, the current slide's
// world plane and the depths of elements that stand off it, so code that
// works in screen points can map to slide points (and back) at any depth.
// Every answer is none while the view is not filled; callers then use their
// flat mapping.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "deck_interact/pick.hpp"
#include "deck_interact/view.hpp"
#include "deck_model/math.hpp"

namespace deck_model {
struct Layer;
}
namespace tsr_deck {
struct ElementMap;
struct SlideMap;
}  // namespace tsr_deck
namespace tsr_model::props {
class Props;
}

namespace tessarine::preview3d {

// A point that a caller also accepts on one depth plane (a press inside the
// selection box keeps acting on the selection).
struct ExtraTarget {
  float depth = 0.0F;
  std::function<bool(deck_model::Vec2)> accepts;
};

struct Located {
  deck_model::Vec2 point;  // slide points
  float depth = 0.0F;      // slide points
  friend bool operator==(const Located&, const Located&) = default;
};

struct View3d {
  static constexpr const char* ecs_type_name = "tessarine::preview3d::View3d";

  std::optional<deck_interact::view::CameraView> camera;  // viewport in logical px
  std::optional<deck_interact::pick::SlidePlane> plane;   // 1920 x 1080 points
  // Elements and groups off the slide plane, depth in slide points.
  std::vector<std::pair<std::uint64_t, float>> depths;
  float scale = 0.0F;  // screen px per slide point across the slide's middle
  bool shown = false;
  // Set by the script preview after it mapped a camera scripts moved; the
  // 3D preview's own update writes a mapping without it.
  bool scripted = false;

  // The plane moved along its own z axis by depth / 1000.
  std::optional<deck_interact::pick::SlidePlane> plane_at(float depth) const;
  std::optional<deck_model::Vec2> to_slide(float x, float y) const;
  std::optional<deck_model::Vec2> to_slide_at(float x, float y, float depth) const;
  std::optional<deck_model::Vec2> to_screen(float x, float y) const;
  std::optional<deck_model::Vec2> to_screen_at(float x, float y, float depth) const;
  // 0 for an element not listed; the first entry when listed twice.
  float depth_of(std::uint64_t id) const;
  // Where the screen point lands: on the depth plane of the nearest
  // unlocked element it hits that passes `keep`, else on the slide plane.
  std::optional<Located> locate(const tsr_deck::SlideMap& map, const tsr_model::props::Props& store,
                                const std::function<bool(const tsr_deck::ElementMap&)>& keep,
                                const std::optional<ExtraTarget>& extra, float x, float y) const;
};

// The depths of the elements and groups whose layers lie in (or are) a
// top-level layer standing off the plane, in slide order; element entries
// before group entries for each layer.
std::vector<std::pair<std::uint64_t, float>> element_depths(
    std::span<const deck_model::Layer> layers, const tsr_deck::SlideMap& map);

}  // namespace tessarine::preview3d
