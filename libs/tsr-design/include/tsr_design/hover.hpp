// Small behaviours many widgets share: the window's cursor shape while a
// node is hovered or a gesture holds it, nodes shown only while another is
// hovered, two short eased animations (a horizontal slide and a rotation,
// 0.12 s each) with their easing curves, and icon tints that follow the
// hover, selection and disabled state of the button holding the icon.
// Cursor shapes are CSS cursor names ("pointer", "text", "ew-resize").
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ecs/ecs.hpp"
#include "tsr_design/icons.hpp"
#include "tsr_design/tokens.hpp"

namespace tsr_design::tooltip {

// The cursor while the node is hovered; brings ui::Hovered.
struct HoverCursor {
  static constexpr const char* ecs_type_name = "tsr_design::tooltip::HoverCursor";
  std::string cursor = "pointer";
};

// Named holds on the cursor shape; the last one added decides.
struct CursorOverride {
  static constexpr const char* ecs_type_name = "tsr_design::tooltip::CursorOverride";
  std::vector<std::pair<std::string, std::string>> holds;  // (name, CSS cursor)
  // Replaces the shape of an existing hold in place, else appends one.
  void hold(std::string_view name, std::string cursor);
  void release(std::string_view name);
};

// Shown (display flex) while `watched` is hovered, else display none.
struct RevealOnHover {
  static constexpr const char* ecs_type_name = "tsr_design::tooltip::RevealOnHover";
  ecs::Entity watched{};
  friend bool operator==(const RevealOnHover&, const RevealOnHover&) = default;
};

// A slide of the node's left offset (logical px) towards `to`.
struct SlideTo {
  static constexpr const char* ecs_type_name = "tsr_design::tooltip::SlideTo";
  float to = 0, from = 0, t = 1;
  static SlideTo at(float x) { return {x, x, 1}; }
  // Restarts from `current` when the target moves by more than 0.01.
  void go(float target, float current);
};

// A turn of the node's UI transform towards `to` degrees.
struct RotateTo {
  static constexpr const char* ecs_type_name = "tsr_design::tooltip::RotateTo";
  float from = 0, to = 0, t = 1;
};

inline constexpr float kMotionSeconds = 0.12f;

// CSS cubic-bezier(x1, y1, x2, y2) at a progress (clamped to 0..1), by 24
// bisection steps on the curve parameter.
float cubic_bezier(float x1, float y1, float x2, float y2, float progress);
// The design system's motion curve, cubic-bezier(0.2, 0.8, 0.2, 1).
float ease_flow(float progress);

// On each drawn piece of an icon: its token at rest, hovered and selected,
// following `source` (as a rule the button around the icon).
struct IconTint {
  static constexpr const char* ecs_type_name = "tsr_design::tooltip::IconTint";
  tokens::Tok normal{15};
  std::optional<tokens::Tok> hover{}, selected{};
  ecs::Entity source{};
  // Quiet ghost buttons: 15 at rest, 14 hovered, 23 selected.
  static IconTint ghost(ecs::Entity source) { return {tokens::Tok(15), tokens::Tok(14), tokens::Tok(23), source}; }
  friend bool operator==(const IconTint&, const IconTint&) = default;
};

// The icon as a child of `parent` with a copy of the tint on every piece
// (the root gets none).
ecs::Entity spawn_tinted_icon(ecs::World& world, ecs::Entity parent, icons::Icon icon, const IconTint& tint, float size);

// Systems (exclusive).
void hover_cursor(ecs::World& world, ecs::Local<std::optional<std::optional<std::string>>> shown);
void reveal_on_hover(ecs::World& world);
void animate_slides(ecs::World& world);
void animate_rotations(ecs::World& world);
void apply_icon_tints(ecs::World& world);

}  // namespace tsr_design::tooltip
