// The flexgrid tree kept across frames: one flexgrid node per UI node, one
// implicit viewport node per root, and node ids of despawned nodes reused.
#pragma once

#include <any>
#include <unordered_map>
#include <vector>

#include "flexgrid/layout.hpp"
#include "ui/node.hpp"

namespace ui::detail {

// What lengths resolve against: the target's scale factor and physical
// size, and the root font size in logical px.
struct Context {
  float scale = 1;
  Vec2 viewport{};
  float rem = 20;
  friend bool operator==(const Context&, const Context&) = default;
};

flexgrid::Length length(Val v, const Context& c);
// A length in physical px with percentages of `base` (physical px); auto is 0.
float resolve(Val v, float base, const Context& c);
flexgrid::Style style_of(const Node& node, const Context& c);
// Whether any length of the style is in viewport units.
bool uses_viewport(const Node& node);

// A text's child node with a px width and height sits in its line as an
// inline box; the text places it, and its own children are laid out in it.
inline bool is_inline_box(const Node& node) {
  return node.width.unit == Val::Unit::Px && node.height.unit == Val::Unit::Px;
}

struct UiSurface {
  static constexpr const char* ecs_type_name = "ui::UiSurface";
  struct Entry {
    flexgrid::NodeId id = 0;
    Context context{};
    bool viewport_units = false;
    const MeasureFn* measure = nullptr;
    std::uint64_t seen = 0;
  };
  struct Viewport {
    flexgrid::NodeId id = 0;
    Vec2 size{-1, -1};
    std::uint64_t seen = 0;
  };

  UiSurface();
  flexgrid::NodeId acquire();
  void release(flexgrid::NodeId id);

  flexgrid::Tree tree;
  std::unordered_map<ecs::Entity, Entry, ecs::EntityHash> entries;
  std::unordered_map<ecs::Entity, Viewport, ecs::EntityHash> viewports;
  // Inline boxes: flexgrid roots of their own, laid out at their size.
  std::vector<ecs::Entity> boxes;
  std::vector<flexgrid::NodeId> free;
  std::uint64_t pass = 0;
};

// Reads back an inline box laid out by `layout_nodes` and its subtree, the
// box centred on `at` (its text's transform moved to where the line puts
// it). False when layout has not seen the box.
bool place_inline_box(ecs::World& world, ecs::Entity box, const Affine2& at);

}  // namespace ui::detail
