// The toolbar's icon atlas: the main toolbar buttons show pre-drawn
// pictures from one lossless WebP built into the program, a grid of 31
// hover frames (columns) by 16 rows (icons 0..7 in the light theme, then in
// the dark theme) of 108 × 100 pixel cells. `prepare_atlas` decodes it once;
// `animate` steps each icon's hover frame, fades the icons of disabled
// buttons to 35 % and shrinks an icon while its button is pressed.
//
// Icon numbers: 0 Toggle Slides, 1 Insert, 2 Collaborate, 3 Project
// Settings, 4 Light Table, 5 Play, 6 Toggle Inspectors, 7 Generate.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ecs/ecs.hpp"
#include "gpu/gpu.hpp"
#include "ui/math.hpp"
#include "ui/node.hpp"

namespace tessarine::layout::toolbar::icons {

inline constexpr std::uint32_t kCellWidth = 108, kCellHeight = 100;
inline constexpr std::uint32_t kFrames = 31, kRows = 16, kIcons = 8;
inline constexpr std::uint32_t kAtlasWidth = kCellWidth * kFrames;  // 3348
inline constexpr std::uint32_t kAtlasHeight = kCellHeight * kRows;  // 1600
// The icon's node scale at rest, and the share a full press takes off it.
inline constexpr float kRestScale = 0.85f, kPressShrink = 0.18f;
inline constexpr float kHoverSeconds = 0.6f, kPressSeconds = 0.11f;
inline constexpr float kDisabledAlpha = 0.35f;

// The built-in picture's bytes (a lossless WebP drawn at build time).
std::span<const std::uint8_t> builtin_atlas();

// The atlas's pixels, 8-bit sRGB RGBA with straight alpha.
struct AtlasPixels {
  std::uint32_t width = 0, height = 0;
  std::shared_ptr<const std::vector<std::uint8_t>> rgba;
};
// Decodes a WebP atlas; refuses any picture that is not the 3348 × 1600
// grid, with an error naming what is wrong.
std::expected<AtlasPixels, std::string> decode_atlas(std::span<const std::uint8_t> webp);
// The built-in atlas, decoded once a process (safe from any thread): a start
// asks for it on a worker, so that the first frame does not wait for it.
const std::expected<AtlasPixels, std::string>& builtin_pixels();

// The grey version of the atlas for the "Gray toolbar icons" preference:
// every pixel's luminance L = 0.2126 R + 0.7152 G + 0.0722 B, then each of
// R, G, B becomes round(0.9 L + 0.1 T) with T = 80, 130, 220 (a faint blue
// cast), halves away from zero, at most 255; alpha is kept. Pictures whose
// byte count is not a whole number of RGBA pixels are refused.
std::expected<AtlasPixels, std::string> grey_atlas(const AtlasPixels& colour);

// The atlas. `source` is the picture `prepare_atlas` decodes (the built-in
// one unless replaced). `colour` and `grey` are filled once they have
// decoded, each when the preference first wants it; both stay once made.
// The texture holds the picture when the program has a GPU device and
// stays empty without one (the icons then step their frames with nothing
// to draw). `failed` keeps a picture that did not decode from being tried
// again.
struct Atlas {
  static constexpr const char* ecs_type_name = "tessarine::layout::toolbar::icons::Atlas";
  std::span<const std::uint8_t> source = builtin_atlas();
  std::optional<gpu::Texture> colour{};
  std::optional<gpu::Texture> grey{};
  bool failed = false;
};

// On an icon node: the button whose hover and disabled state drive it, its
// hover progress (0..1) and its icon number (0..7).
struct ToolbarIcon {
  static constexpr const char* ecs_type_name = "tessarine::layout::toolbar::icons::ToolbarIcon";
  ecs::Entity button{};
  float hover = 0;
  std::uint8_t icon = 0;
  friend bool operator==(const ToolbarIcon&, const ToolbarIcon&) = default;
};

// Always with the node's UI transform: the press progress (0..1) of the
// button that drives its scale.
struct IconPress {
  static constexpr const char* ecs_type_name = "tessarine::layout::toolbar::icons::IconPress";
  ecs::Entity button{};
  float press = 0;
  // The pair for an icon of `button`: no progress, scale 0.85.
  static std::pair<IconPress, ui::UiTransform> on(ecs::Entity button);
  friend bool operator==(const IconPress&, const IconPress&) = default;
};

// The hover frame of a progress: round(progress × 30), halves away from 0.
std::uint32_t frame_of(float hover);
// The atlas rectangle of a frame of an icon, in the dark rows when `dark`.
ui::Rect cell(std::uint32_t frame, std::uint8_t icon, bool dark);
// The node scale of a press progress: 0.85 × (1 − 0.18 × eased progress).
float press_scale(float press);

// Spawns the icon node of `icon` under `button` (48.6 × 45 px, overflowing
// its 36 × 30 px layout box, never a pointer target) and returns it. The
// button gets the hover and interaction state the animation reads.
ecs::Entity spawn(ecs::World& world, ecs::Entity button, std::uint8_t icon);
// Gives a vector icon node the press pair of `button` (and the button the
// state the animation reads), so it shrinks on a press like atlas icons.
void press_with(ecs::World& world, ecs::Entity icon_node, ecs::Entity button);

// Engine systems, chained in the chrome phase.
void prepare_atlas(ecs::World& world);
void animate(ecs::World& world);

// Registers the resources and the two systems.
void add_to(ecs::App& app);

}  // namespace tessarine::layout::toolbar::icons
