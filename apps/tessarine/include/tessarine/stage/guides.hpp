// The straight-line overlays over the live preview slide: the deck's ruler
// guides, the guide being dragged out of a ruler or moved, the marquee of a
// rubber-band selection and the snap lines of an element drag. Child nodes
// of the node with `engine::PreviewSlide`, respawned only when what they
// show changes.
#pragma once

#include <limits>
#include <optional>
#include <vector>

#include "deck_interact/snap.hpp"
#include "ecs/ecs.hpp"
#include "ui/math.hpp"

namespace tessarine::engine {

// Marks every node `update_guides` spawns.
struct GuideLine {
  static constexpr const char* ecs_type_name = "tessarine::engine::GuideLine";
};

// What `update_guides` drew, compared field by field.
struct DrawnGuides {
  struct Drag {
    std::optional<float> grabbed_at;
    float position = 0;
    bool vertical = false;
    bool droppable = false;
    friend bool operator==(const Drag&, const Drag&) = default;
  };
  std::vector<deck_interact::snap::Guide> snap;
  std::vector<float> vertical;
  std::vector<float> horizontal;
  std::optional<Drag> drag;
  std::optional<std::pair<ui::Vec2, ui::Vec2>> marquee;
  // NaN after a reset, so the next frame never matches.
  float stage_scale = std::numeric_limits<float>::quiet_NaN();
  bool dark = false;
  friend bool operator==(const DrawnGuides&, const DrawnGuides&) = default;
};

void update_guides(ecs::World& world, ecs::Local<DrawnGuides> cache);

}  // namespace tessarine::engine
