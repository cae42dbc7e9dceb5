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
// The image node that shows the next-step preview; it carries the preview's
// own slide surface.
struct PresenterNextPreview {
  static constexpr const char* ecs_type_name = "deck_runtime::present::presenter::PresenterNextPreview";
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

// The preview surface's slide id: two zero bytes, then "presenter-next".
deck_model::SlideId preview_slide_id();

// The preview surface's density for a node `node_width` px wide: the width
// per slide point (slide width at least 1) within 0.1 .. 2, taken only when
// the node is wider than 1 px and it differs from `current` by more than a
// quarter of it; otherwise `current`.
float preview_density(float node_width, float slide_width, float current);

void spawn(ecs::World& world);
void update(ecs::World& world);

}  // namespace deck_runtime::present::presenter
