// Vector icons: each icon is a fixed drawing on a 16 × 16 grid, made of a
// handful of primitive UI nodes (rotated bars, outlined rounded rectangles,
// filled circles, sliced triangles) under one root node, so it scales to any
// size and takes its colour from a token, following the theme like text.
// Labels refer to icons by name ("icon:check Done").
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "ecs/ecs.hpp"
#include "tsr_design/tokens.hpp"
#include "ui/math.hpp"

namespace tsr_design::icons {

inline constexpr std::uint8_t kIconCount = 85;

struct Icon {
  std::uint8_t id = 0;  // 0..84
  // The icon of that exact name (case-sensitive; four ids have an alias).
  static std::optional<Icon> from_name(std::string_view name);
  // The main name; empty for id 27, the small ring.
  std::string_view name() const;
  friend bool operator==(const Icon&, const Icon&) = default;
};

// One primitive node, in px of the icon's root (or of its parent piece).
struct Piece {
  float left = 0, top = 0, width = 0, height = 0;
  float rotation = 0;       // radians about the centre, clockwise on screen
  bool fill = false;        // coloured through `Bg`
  float border = 0;         // outlined through `BorderTok` when above 0
  float radius = 0;         // corner radius, px
  bool clip = false;        // clips its children
  std::vector<Piece> children;
};

// The drawing state: colour token, scale and default stroke; primitives
// append their pieces to `out`. Positions are grid units unless stated.
struct Pen {
  tokens::Tok color{};
  float unit = 1;    // px per grid unit
  float stroke = 1.5f;  // default line width, px
  std::vector<Piece>* out = nullptr;

  // For an icon of `size` px: unit size / 16, stroke max(1.5 unit, 1.25).
  static Pen for_size(float size, tokens::Tok color, std::vector<Piece>& out);

  // A polyline of `width` px; square caps and closed joins.
  void line_w(std::span<const ui::Vec2> points, float width) const;
  void line(std::span<const ui::Vec2> points) const { line_w(points, stroke); }
  void line(std::initializer_list<ui::Vec2> points) const { line_w(std::span(points.begin(), points.size()), stroke); }
  void line_w(std::initializer_list<ui::Vec2> points, float width) const {
    line_w(std::span(points.begin(), points.size()), width);
  }
  void arc(float cx, float cy, float radius, float start, float sweep) const;
  void dot(float cx, float cy, float radius) const;
  void rect(float x, float y, float w, float h, float radius) const;
  void tri(float base_x, float base_top, float base_bottom, float apex_x, float apex_y) const;
  void half_disc() const;
};

// The points of an arc (degrees; angles grow clockwise on screen):
// max(ceil(|sweep| / 30), 2) segments.
std::vector<ui::Vec2> arc_points(float cx, float cy, float radius, float start, float sweep);
// The gear: 33 points, eight teeth around (8, 8), the last point the first.
std::vector<ui::Vec2> gear_outline();

// Appends the icon's pieces.
void draw(const Pen& pen, Icon icon);
// The pieces of an icon at a size.
std::vector<Piece> pieces(Icon icon, float size, tokens::Tok color);

// Spawns the icon's root node (size × size px, layout rounding off, not a
// pointer target) as a child of `parent` with the drawn pieces under it.
ecs::Entity spawn_icon(ecs::World& world, ecs::Entity parent, Icon icon, tokens::Tok color, float size);
ecs::Entity spawn_icon(ecs::Commands& commands, ecs::Entity parent, Icon icon, tokens::Tok color, float size);

}  // namespace tsr_design::icons
