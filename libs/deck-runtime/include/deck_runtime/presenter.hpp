// The presenter display: a second window with the slide on screen, the next
// slide, the notes, the clock and a status line.
#pragma once

#include <cstdint>
#include <variant>

#include "deck_runtime/present_systems.hpp"
#include "render3d/assets.hpp"

namespace deck_runtime::present::presenter {

struct PresenterCurrent {
  static constexpr const char* ecs_type_name = "deck_runtime::present::presenter::PresenterCurrent";
};
struct PresenterNext {
  static constexpr const char* ecs_type_name = "deck_runtime::present::presenter::PresenterNext";
};

// The slide image an image node shows (a render target of the
// presentation's own surfaces). The node's texture follows `image` once the
// render world has composited it; until then it keeps the texture of
// `showing` (none at first).
struct PresenterImage {
  static constexpr const char* ecs_type_name = "deck_runtime::present::presenter::PresenterImage";
  render3d::Handle<render3d::Image> image{};
  render3d::Handle<render3d::Image> showing{};
};

struct Status {
  bool builds_left = false;
  bool ready = false;
  friend bool operator==(const Status&, const Status&) = default;
};
struct Notes {
  friend bool operator==(const Notes&, const Notes&) = default;
};
struct Clock {
  bool remaining = false;
  friend bool operator==(const Clock&, const Clock&) = default;
};
struct PresenterText {
  static constexpr const char* ecs_type_name = "deck_runtime::present::presenter::PresenterText";
  std::variant<Status, Notes, Clock> value;
};

// The texture of the surface showing that slide; the default image when
// not found, no surface shows it or its material has no texture.
render3d::Handle<render3d::Image> shown(ecs::World& world, bool found, deck_model::SlideId slide);

void spawn(ecs::World& world);
void update(ecs::World& world);

}  // namespace deck_runtime::present::presenter
