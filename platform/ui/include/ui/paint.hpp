// What a node paints, back to front: its box shadows, its background, its
// image (in the content box), its border and its outline. Corners follow
// `BorderRadius` (each corner at most half the node's shorter side); the
// border's inner corners and the image's follow the radii less the border.
// Colours are sRGB components with straight alpha; blending happens on the
// sRGB values, as browsers do.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "gpu/gpu.hpp"
#include "ui/node.hpp"

namespace ui {

struct Color {
  float r = 0, g = 0, b = 0, a = 1;
  static constexpr Color srgb(float r, float g, float b) { return {r, g, b, 1}; }
  static constexpr Color srgba(float r, float g, float b, float a) { return {r, g, b, a}; }
  static constexpr Color srgb_u8(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
    return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
  }
  static constexpr Color black(float alpha = 1) { return {0, 0, 0, alpha}; }
  static constexpr Color white(float alpha = 1) { return {1, 1, 1, alpha}; }
  static constexpr Color none() { return {0, 0, 0, 0}; }
  constexpr Color with_alpha(float alpha) const { return {r, g, b, alpha}; }
  friend bool operator==(const Color&, const Color&) = default;
};

struct BackgroundColor {
  static constexpr const char* ecs_type_name = "ui::BackgroundColor";
  Color color = Color::none();
  friend bool operator==(const BackgroundColor&, const BackgroundColor&) = default;
};

struct BorderColor {
  static constexpr const char* ecs_type_name = "ui::BorderColor";
  Color top = Color::none(), right = Color::none(), bottom = Color::none(), left = Color::none();
  static constexpr BorderColor all(Color c) { return {c, c, c, c}; }
  friend bool operator==(const BorderColor&, const BorderColor&) = default;
};

// Corner radii; percentages are of the node's shorter side.
struct BorderRadius {
  static constexpr const char* ecs_type_name = "ui::BorderRadius";
  Val top_left = Val::zero(), top_right = Val::zero(), bottom_right = Val::zero(), bottom_left = Val::zero();
  static constexpr BorderRadius all(Val v) { return {v, v, v, v}; }
  static constexpr BorderRadius px(float v) { return all(Val::px(v)); }
  // Fully round: every corner as large as it can be.
  static constexpr BorderRadius max() { return px(3.4e38f); }
  friend bool operator==(const BorderRadius&, const BorderRadius&) = default;
};

// One box-shadow layer. A blur radius b is a Gaussian of sigma b / 2; the
// spread grows the shadow's box (and its radii) before blurring. The shadow
// is not drawn under the node's own box.
struct ShadowStyle {
  Color color = Color::black(0.8f);
  Val x_offset = Val::zero(), y_offset = Val::zero();
  Val spread_radius = Val::zero(), blur_radius = Val::zero();
  friend bool operator==(const ShadowStyle&, const ShadowStyle&) = default;
};

// Layers in the order given, the first on top.
struct BoxShadow {
  static constexpr const char* ecs_type_name = "ui::BoxShadow";
  std::vector<ShadowStyle> layers;
  friend bool operator==(const BoxShadow&, const BoxShadow&) = default;
};

// A circular radial gradient over the node's border box, drawn above its
// background colour: the centre lies `center_x`, `center_y` from the box's
// top left (percentages of the box), the radius resolves against the box
// width or the viewport. Stops are positions 0..1 of the radius, in
// ascending order; colours are interpolated in sRGB with straight alpha,
// and held before the first stop and after the last.
struct ColorStop {
  Color color = Color::none();
  float position = 0;
  friend bool operator==(const ColorStop&, const ColorStop&) = default;
};
struct RadialGradient {
  static constexpr const char* ecs_type_name = "ui::RadialGradient";
  Val center_x = Val::percent(50), center_y = Val::percent(50);
  Val radius = Val::percent(50);
  std::vector<ColorStop> stops;
  friend bool operator==(const RadialGradient&, const RadialGradient&) = default;
};

// Drawn outside the border box, `offset` away from it, `width` wide.
struct Outline {
  static constexpr const char* ecs_type_name = "ui::Outline";
  Val width = Val::zero(), offset = Val::zero();
  Color color = Color::none();
  friend bool operator==(const Outline&, const Outline&) = default;
};

// Shows a GPU texture (a picture, a compositor target) stretched over the
// node's content box, tinted by `color`. `rect` picks a region of the
// texture in texels. A node with an image and no size of its own takes the
// texture's size in logical px.
struct ImageNode {
  static constexpr const char* ecs_type_name = "ui::ImageNode";
  gpu::Texture texture{};
  Color color = Color::white();
  std::optional<Rect> rect{};
  bool flip_x = false, flip_y = false;
};

}  // namespace ui
