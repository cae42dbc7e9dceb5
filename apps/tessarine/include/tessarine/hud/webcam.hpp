// The presenter's webcam while presenting: whether the camera is needed at
// all (`Placement`), the shared feed configured from the webcam
// preferences for the bubble, the slides' own camera layers and the
// settings preview, the bubble placed and cut in a corner of the slide
// area, and the camera's error line above the bar with its retry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ecs/ecs.hpp"
#include "gpu/gpu.hpp"
#include "ui/math.hpp"
#include "ui/paint.hpp"

namespace tessarine::settings::webcam {
struct WebcamPreferences;
}

namespace tessarine::hud::webcam {

// 0 no camera for the show, 1 a slide shows the camera itself (bubble
// hidden), 2 the bubble shows.
struct Placement {
  static constexpr const char* ecs_type_name = "tessarine::hud::webcam::Placement";
  std::uint8_t value = 0;
  friend bool operator==(const Placement&, const Placement&) = default;
};
// The bubble node.
struct Overlay {
  static constexpr const char* ecs_type_name = "tessarine::hud::webcam::Overlay";
};
// The error line above the bar.
struct CameraError {
  static constexpr const char* ecs_type_name = "tessarine::hud::webcam::CameraError";
};

// The default image node: no picture yet, stretched over the node.
ui::ImageNode image_node();
// Spawns the bubble (hidden, absolute, on `camera`, global z-index 3,
// `PresentUi`, not picked).
ecs::Entity spawn_bubble(ecs::World& world, ecs::Entity camera);
// Spawns the error line under `parent` with its Retry click.
ecs::Entity error_message(ecs::World& world, ecs::Entity parent);

// Shows `node` (display flex) at that size, radius and position (when
// given), writing only what differs.
void place_picture(ecs::World& world, ecs::Entity node, std::optional<ui::Vec2> position, float width, float height,
                   float radius);
// The node's picture and crop, written only when they differ.
void show_image(ecs::World& world, ecs::Entity node, const gpu::Texture& texture, std::optional<ui::Rect> crop);

// The bubble's box in a slide area of `area` (left, top, right, bottom in
// logical px) for a camera of `width` × `height`.
struct Bubble {
  ui::Vec2 position{}, size{};
  float radius = 0;
  std::optional<ui::Rect> crop;
};
Bubble place(const settings::webcam::WebcamPreferences& prefs, ui::Rect area, std::uint32_t width,
             std::uint32_t height);

// Per-frame systems, in the presenting chain after `hud::update`.
void configure(ecs::World& world);
void update(ecs::World& world);

// "webcam placement 2 · feed live 640x360 · bubble 460x259 at 1432,794":
// the placement, the feed's status and where the bubble shows.
std::string describe(const ecs::World& world);

// The camera error's retry: stops the feed when the bar is visible enough,
// so the next `configure` opens it again.
void retry(ecs::World& world);

}  // namespace tessarine::hud::webcam
