// The selection and hover outlines over the live preview slide: child nodes
// of the node with `engine::PreviewSlide`, in logical pixels (slide units
// times the stage scale). Each system keeps what it drew last and spawns
// its nodes anew only when that changes.
#pragma once

#include <cstdint>
#include <optional>
#include <tuple>
#include <vector>

#include "deck_model/transform.hpp"
#include "ecs/ecs.hpp"
#include "ui/node.hpp"
#include "ui/picking.hpp"

namespace tessarine::engine {

// Marks each selection outline node: one per outlined element, plus at most
// one group box.
struct SelectionOutline {
  static constexpr const char* ecs_type_name = "tessarine::engine::SelectionOutline";
};
// Marks the one hover outline node.
struct HoverOutline {
  static constexpr const char* ecs_type_name = "tessarine::engine::HoverOutline";
};

// An absolutely placed node of that box (logical px, relative to the
// preview slide node), turned by `rotation` radians about its centre and
// ignoring the pointer.
struct OutlineNode {
  ui::Node node;
  ui::UiTransform transform;
  ui::Pickable pickable;
};
OutlineNode outline_node(float x, float y, float width, float height, float rotation);

// Where an element frame is drawn at stage scale `scale`: the box of
// size × |scale| about the frame's position, and its rotation.
struct ElementBox {
  float x = 0, y = 0, width = 0, height = 0, rotation = 0;
  friend bool operator==(const ElementBox&, const ElementBox&) = default;
};
ElementBox element_box(const deck_model::Transform2d& frame, float scale);

// What `update_outline` drew: one row per outlined element (its size times
// its scale, signs kept), then the group box's row (under the box's first
// id, never locked).
struct OutlineRow {
  std::uint64_t id = 0;
  float x = 0, y = 0;
  float width = 0, height = 0;
  float rotation = 0;
  float stage_scale = 0;
  bool locked = false;
  friend bool operator==(const OutlineRow&, const OutlineRow&) = default;
};
struct OutlineCache {
  std::vector<OutlineRow> rows;
};

// What `update_hover_outline` drew: the element, the stage scale and
// whether the appearance was dark; none while nothing is outlined.
struct HoverCache {
  std::optional<std::tuple<std::uint64_t, float, bool>> drawn;
};

// Outlines every selected element, the group box of a multiple selection
// and the selection handles on the box that owns them.
void update_outline(ecs::World& world, ecs::Local<OutlineCache> cache);
// Outlines the element under the pointer in the accent at 45 %.
void update_hover_outline(ecs::World& world, ecs::Local<HoverCache> cache);

// The primary window's pointer in logical px while it lies inside the
// window; none with no window, several, or the pointer outside.
std::optional<ui::Vec2> primary_pointer(ecs::World& world);

}  // namespace tessarine::engine
