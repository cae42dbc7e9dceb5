// Drag reordering: items marked `Reorderable` are dragged among the items of
// their list that share their parent; each frame of the drag finds the slot
// the item would land in, shows a 2 px insertion line there and scrolls the
// enclosing scroll view near its edges; the release sends one `Reordered`.
// The items themselves are never moved: the owner reacts to the message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "ecs/ecs.hpp"
#include "tsr_design/form/context.hpp"
#include "ui/math.hpp"
#include "ui/node.hpp"
#include "ui/picking.hpp"

namespace tsr_design::reorder {

struct Reorderable {
  static constexpr std::string_view ecs_type_name = "tsr_design::reorder::Reorderable";
  std::uint64_t list = 0;
  std::size_t index = 0;
  friend bool operator==(const Reorderable&, const Reorderable&) = default;
};
struct ReorderScope {
  static constexpr std::string_view ecs_type_name = "tsr_design::reorder::ReorderScope";
  form::context::FormScope scope{};
};
// On a container whose items flow in rows.
struct ReorderGrid {
  static constexpr std::string_view ecs_type_name = "tsr_design::reorder::ReorderGrid";
};
struct ReorderLine {
  static constexpr std::string_view ecs_type_name = "tsr_design::reorder::ReorderLine";
};

struct ReorderDrag {
  std::optional<form::context::FormScope> scope{};
  std::optional<std::size_t> target{};
  ecs::Entity item{};
  ecs::Entity container{};
  Reorderable source{};
};
struct Reorder {
  static constexpr std::string_view ecs_type_name = "tsr_design::reorder::Reorder";
  std::optional<ReorderDrag> drag{};
};

struct Reordered {
  static constexpr std::string_view ecs_type_name = "tsr_design::reorder::Reordered";
  std::optional<form::context::FormScope> scope{};
  std::uint64_t list = 0;
  std::size_t from = 0, to = 0;
  // The dragged item's index after the move.
  std::size_t index() const { return from < to ? to - 1 : to; }
  friend bool operator==(const Reordered&, const Reordered&) = default;
};

// An item for drop computations: its index and rectangle (logical px).
struct GridItem {
  std::size_t index = 0;
  ui::Rect rect{};
};
// A drop slot: the index of the item the dragged one goes before (or past
// the end), and the insertion line as left, top, width, height.
struct Drop {
  std::size_t target = 0;
  float left = 0, top = 0, width = 0, height = 0;
  friend bool operator==(const Drop&, const Drop&) = default;
};
// The greatest max y of a row's items.
float grid_row_bottom(std::span<const GridItem> row);
// Items sorted by index, in one column / in rows.
std::optional<Drop> list_drop(std::span<const GridItem> items, float x, float y);
std::optional<Drop> grid_drop(std::span<const GridItem> items, float x, float y);
// Logical px per second toward the edge the pointer nears.
float edge_scroll(float p, float low, float high);
// A node's box in logical px.
ui::Rect rect(const ui::ComputedNode& node, const ui::UiGlobalTransform& transform);

void on_drag_start(ecs::Trigger<ui::Pointer<ui::DragStart>>& trigger, ecs::World& world);
void track(ecs::World& world, ecs::Local<bool> was_dragging);

}  // namespace tsr_design::reorder
