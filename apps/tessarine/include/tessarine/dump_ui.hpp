// The UI tree as the state dump and scripted runs see it: one record per
// UI node of every window, in dump order (roots by global z-index, then
// entity index; each followed by its subtree, depth first), with its
// rectangle in logical pixels, its text, tooltip, form-field key, colours,
// the font size of an editable field and its state flags. The same list is
// what the node finder searches, so a script names a control by what the
// dump shows of it. Everything here only reads the world.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ecs/ecs.hpp"
#include "ui/math.hpp"

namespace ui {
struct TextLayoutInfo;
}

namespace tessarine::dump {

// The font an editable field lays its text out with and the size its font
// asks for, both logical px.
struct FieldFont {
  float used = 0;
  float asked = 0;
  friend bool operator==(const FieldFont&, const FieldFont&) = default;
};

struct UiNode {
  // Short names of the node's own components (the system's own types only).
  std::vector<std::string> components;
  // From the fixed vocabulary: "hidden", "display-none", "offscreen",
  // "clipped-out", "clipped", "selected", "disabled", "hovered", "pressed",
  // "text-overflow", "font-mismatch", in that order.
  std::vector<std::string_view> flags;
  std::optional<std::string> label;
  std::optional<std::string> tooltip;
  std::optional<std::string> key;
  std::optional<std::string> background;
  std::optional<std::string> text_color;
  std::uint64_t depth = 0;
  ui::Rect rect{};  // logical px of the window
  std::uint64_t hidden_children = 0;
  std::optional<ecs::Entity> window;
  std::optional<FieldFont> font;
  ecs::Entity entity{};

  bool has_flag(std::string_view flag) const;
  // At least 1 × 1 logical px and not hidden, offscreen, clipped out or
  // removed from the layout: only such nodes can be found.
  bool visible() const;
};

// Every UI node of every window, in dump order.
std::vector<UiNode> walk(const ecs::World& world);

// Appends one entity's record and, when it is shown, its subtree. `clip`
// and `viewport` are logical px; the viewport is the root's window.
void visit(const ecs::World& world, ecs::Entity entity, std::uint64_t depth, ui::Rect clip,
           const ui::Rect& viewport, std::vector<UiNode>& out);

// The size of the first glyph run of a laid-out field text (physical px);
// none when it holds no run.
std::optional<float> field_font(const ui::TextLayoutInfo& layout);

// The UI section's lines, heading included (preceded by an empty line).
std::string ui_section(const ecs::World& world, std::span<const UiNode> nodes);
// One node's line, with its line end.
std::string ui_line(const ecs::World& world, const UiNode& node);

// The visible nodes a selector matches, in list order:
//   "key:K"   the form-field key is K
//   "tip:T"   the whole tooltip text is T
//   "flag:F"  the node carries flag F
//   else S    a label equal to S once trimmed; else a tooltip equal to S;
//             else a label containing S, both lower-cased.
std::vector<const UiNode*> find(std::span<const UiNode> nodes, std::string_view selector);

// "#N" (N a 32-bit number, "+" allowed): the document window numbered N;
// anything else: the first window whose title equals the name, ASCII
// letters compared without case.
std::optional<ecs::Entity> window_named(const ecs::World& world, std::string_view name);

}  // namespace tessarine::dump
