// The stage's rulers along the slide preview's top and left edges,
// graduated in slide units, and the guides pulled out of them: a press on a
// ruler starts a new guide, a press near an existing guide on the slide
// grabs it, and the release writes the deck's guide lists.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "ecs/ecs.hpp"
#include "tessarine/stage.hpp"
#include "tsr_model/arrange.hpp"

namespace tessarine::stage::rulers {

// A ruler node: `Horizontal` along the top edge (it measures x and gives
// horizontal guides), `Vertical` along the left edge.
struct Ruler {
  static constexpr const char* ecs_type_name = "tessarine::stage::rulers::Ruler";
  tsr_model::arrange::Axis axis = tsr_model::arrange::Axis::Horizontal;
  friend bool operator==(const Ruler&, const Ruler&) = default;
};
// A tick or label of a ruler, rebuilt with the others.
struct Mark {
  static constexpr const char* ecs_type_name = "tessarine::stage::rulers::Mark";
};

inline constexpr float kThickness = 18.0f;
// Labelled ticks one step apart: the first of 10 … 1000 slide units at
// least 56 px long on screen, else 2000.
float step_for(float scale);

// The guide nearest to `position` within `tolerance` (the first on a tie).
std::optional<float> guide_near(std::span<const float> guides, float position, float tolerance);
// The guide list a release of the drag leaves, or none to keep the deck.
std::optional<std::vector<float>> dropped(std::span<const float> guides, const GuideDrag& drag);

// The geometry ticks were last built for.
struct Built {
  ui::Vec2 origin{};  // slide's top-left relative to the area's, logical px
  float scale = 0;
  ui::Vec2 area{};
  friend bool operator==(const Built&, const Built&) = default;
};
struct UpdateState {
  std::optional<Built> built;
};
struct PointerState {
  bool was_pressed = false;
};

// BeforePanels: the two ruler nodes of each preview area without them.
void mount(ecs::World& world);
// Chrome: shows or hides the rulers and rebuilds their ticks.
void update(ecs::World& world, ecs::Local<UpdateState> state);
// Stage phase, after the keys and before the pointer: guide drags.
void pointer(ecs::World& world, ecs::Local<PointerState> state);

}  // namespace tessarine::stage::rulers
