// The UI tree walk and the UI section of the dump.
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "tessarine/dump.hpp"
#include "tessarine/agent/mcp/redact.hpp"
#include "tessarine/dump_ui.hpp"
#include "tsr_design/form/controls.hpp"
#include "tsr_design/form/nodes.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "ui/editable.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"
#include "window/window.hpp"

namespace tessarine::dump {

namespace {

using ecs::Entity;
using ecs::World;
using ui::Rect;
using ui::Vec2;

// substr shortens the count to what is there, so a string shorter than the prefix compares unequal
// and nothing is read past its end.
bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// The logical rectangle of a window: physical size over its scale.
Rect window_rect(const window::Window& w) {
  const float scale = w.resolution.scale();
  return {{0, 0},
          {static_cast<float>(w.resolution.physical_width) / scale,
           static_cast<float>(w.resolution.physical_height) / scale}};
}

// The rectangle for roots that name no window of their own: the primary window's. Without a
// primary window it reaches from the origin to the largest float, so nothing is cut on the right
// or at the bottom, while nodes wholly at negative coordinates still count as offscreen.
Rect default_rect(const World& world) {
  if (const auto* primaries = world.storage_if<window::PrimaryWindow>())
    for (const Entity e : primaries->entities)
      if (const auto* w = world.get<window::Window>(e)) return window_rect(*w);
  const float big = std::numeric_limits<float>::max();
  return {{0, 0}, {big, big}};
}

// The window a root is drawn into: the entity its target camera names, when
// that camera draws into a window given by entity.
std::optional<Entity> root_window(const World& world, Entity root) {
  // Each missing link ends the search: no target camera, no such camera, or a target that is not a
  // window. A reference to the primary window gives nothing as well, and walk then uses the
  // default rectangle.
  const auto* target = world.get<ui::UiTargetCamera>(root);
  if (!target) return std::nullopt;
  const auto* camera = world.get<window::Camera>(target->camera);
  if (!camera) return std::nullopt;
  const auto* ref = std::get_if<window::WindowRef>(&camera->target.value);
  if (!ref || ref->primary) return std::nullopt;
  return ref->entity;
}

// Two steps: the name must begin with one of four namespaces, and must then not begin with one of
// the excluded prefixes. As these are prefixes, any longer name that begins with
// "tsr_design::form::Bound" is dropped too.
bool kept_component(std::string_view name) {
  const bool own = starts_with(name, "tessarine::") || starts_with(name, "tsr_design::") ||
                   starts_with(name, "tsr_editor_ui::") || starts_with(name, "deck_runtime::");
  if (!own) return false;
  // Shown as flags, key and tip instead.
  return !starts_with(name, "tsr_design::tokens::") &&
         !starts_with(name, "tsr_design::form::Bound") &&
         !starts_with(name, "tsr_design::tooltip::Tooltip");
}

std::string tooltip_text(const tsr_design::tooltip::Tooltip& tip) {
  if (tip.shortcut.empty()) return tip.label;
  return tip.label + "|" + tip.shortcut;
}

// Turns a font size into logical pixels so that it can be compared with the laid-out size. For
// example, 1.5 rem at a root size of 16 gives 24, and 5 Vh in a viewport 800 high gives 40.
float font_px(const ui::Val& size, Vec2 viewport, float rem) {
  using Unit = ui::Val::Unit;
  switch (size.unit) {
    case Unit::Px:
      return size.value;
    case Unit::Rem:
      return size.value * rem;
    case Unit::Vw:
      return size.value / 100 * viewport.x;
    case Unit::Vh:
      return size.value / 100 * viewport.y;
    case Unit::VMin:
      return size.value / 100 * std::min(viewport.x, viewport.y);
    case Unit::VMax:
      return size.value / 100 * std::max(viewport.x, viewport.y);
    // As the text layer reads them: of its default size.
    case Unit::Percent:
      return size.value / 100 * 20;
    case Unit::Auto:
      return 20;
  }
  // Reached by a unit value outside the cases above; without it the function could end with no
  // result.
  return 20;
}

}  // namespace

bool UiNode::has_flag(std::string_view flag) const {
  return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

bool UiNode::visible() const {
  // A NaN extent fails both comparisons, so it counts as too small.
  if (!(rect.width() >= 1.0f) || !(rect.height() >= 1.0f)) return false;
  // "clipped" is left out on purpose of meaning: a node that is cut in part can still be seen.
  for (const std::string_view f : {"hidden", "offscreen", "clipped-out", "display-none"})
    if (has_flag(f)) return false;
  return true;
}

// Gives the size of the first laid-out run, in the layout's own scale, which visit converts. A
// field with no runs has no size to report.
std::optional<float> field_font(const ui::TextLayoutInfo& layout) {
  // Runs are kept line by line, in order along each line.
  if (layout.runs.empty()) return std::nullopt;
  return layout.runs.front().size;
}

// Adds the node ahead of its children, so the flat list reads like the indented tree. The clip is
// passed by value and each level narrows its own copy, while the viewport stays the same through
// the recursion, to tell "offscreen" from "clipped-out".
void visit(const World& world, Entity entity, std::uint64_t depth, Rect clip, const Rect& viewport,
           std::vector<UiNode>& out) {
  if (!world.is_alive(entity)) return;
  const auto* style = world.get<ui::Node>(entity);
  const auto* computed = world.get<ui::ComputedNode>(entity);
  const auto* transform = world.get<ui::UiGlobalTransform>(entity);
  // An entity that lacks one of these three is left out together with everything below it, and no
  // count of hidden children is recorded for it.
  if (!style || !computed || !transform) return;

  const auto kids = world.children(entity);
  const std::vector<Entity> children(kids.begin(), kids.end());
  UiNode node;
  node.entity = entity;
  node.depth = depth;
  bool shown = true;

  if (const auto* inherited = world.get<ui::InheritedVisibility>(entity);
      inherited && !inherited->visible) {
    // Hidden and display-none are tested separately, so a node can carry both flags.
    node.flags.push_back("hidden");
    shown = false;
  }
  if (style->display == ui::Display::None) {
    node.flags.push_back("display-none");
    shown = false;
  }

  // Layout is kept in physical pixels, and the transform gives the centre of the box. With a
  // factor of 0.5, a size of 200x80 and a centre at 300,140 become 100x40 around 150,70, so the
  // corner is at 100,50.
  const float s = computed->inverse_scale_factor;
  const Vec2 size = computed->size * s;
  const Vec2 centre = transform->translation() * s;
  const Vec2 corner = centre - size / 2;
  node.rect = Rect::from_corners(corner, corner + size);

  // Boxes under one pixel skip the clipping test and stay shown, so the children of a container
  // with no extent are still walked.
  if (node.rect.width() >= 1.0f && node.rect.height() >= 1.0f) {
    const Rect inter = node.rect.intersect(clip);
    if (inter.is_empty()) {
      // In a 1200 wide window with a pane clipped at 800, a node from 900 to 1000 is
      // "clipped-out", since the window itself would have room for it. One starting at 1300 is
      // "offscreen".
      node.flags.push_back(node.rect.intersect(viewport).is_empty() ? "offscreen" : "clipped-out");
      shown = false;
    } else if (inter.width() + 0.5f < node.rect.width() ||
               inter.height() + 0.5f < node.rect.height()) {
      // More than half a pixel has to be missing. Of a width of 100, a visible part of 99.6 is let
      // through and one of 99.4 is flagged.
      node.flags.push_back("clipped");
    }
  }

  // The component alone is not enough: its value must be true, so one that is present but switched
  // off gives no flag.
  if (const auto* sel = world.get<tsr_design::tokens::Selected>(entity); sel && sel->value)
    node.flags.push_back("selected");
  if (const auto* dis = world.get<tsr_design::tokens::Disabled>(entity); dis && dis->value)
    node.flags.push_back("disabled");
  if (const auto* interaction = world.get<ui::Interaction>(entity)) {
    if (interaction->state == ui::Interaction::State::Hovered) node.flags.push_back("hovered");
    if (interaction->state == ui::Interaction::State::Pressed) node.flags.push_back("pressed");
  }

  // A field's own text comes first: its shown text also carries the input
  // method's composition.
  const auto* editable = world.get<ui::EditableText>(entity);
  if (editable) {
    // A masked field (a key) is shown as it is drawn: bullets.
    node.label = tessarine::agent::mcp::redacted(editable->masked ? ui::shown_text(*editable) : editable->text);
  } else if (const auto* text = world.get<ui::Text>(entity)) {
    // The node's own text and the spans of its direct children are joined first, so that redacted
    // sees the whole string, including a value split over several spans.
    std::string label = text->text;
    for (const Entity c : children)
      if (const auto* span = world.get<ui::TextSpan>(c)) label += span->text;
    node.label = tessarine::agent::mcp::redacted(label);
  }

  // Text size and box size are both compared before scaling, with one unit of slack for rounding.
  const auto* info = world.get<ui::TextLayoutInfo>(entity);
  if (node.label && info &&
      (info->size.x > computed->size.x + 1.0f || info->size.y > computed->size.y + 1.0f))
    node.flags.push_back("text-overflow");

  for (const std::string_view name : world.component_names(entity))
    if (kept_component(name)) node.components.push_back(short_(name));

  if (editable && info) {
    const auto* font = world.get<ui::TextFont>(entity);
    const auto used = field_font(*info);
    if (used && font) {
      const auto* target = world.get<ui::ComputedUiRenderTargetInfo>(entity);
      // Without render target information the viewport is zero, so sizes in viewport units come
      // out as 0.
      const Vec2 viewport_size = target ? target->logical_size() : Vec2{};
      const auto* root = world.get_resource<ui::RootFontSize>();
      const float rem = root ? root->px : ui::RootFontSize{}.px;
      // The size in use is scaled to logical pixels to match the one asked for: a run of 26 with a
      // factor of 0.5 is 13.
      node.font = FieldFont{*used * s, font_px(font->size, viewport_size, rem)};
      // ui_line tests with the same tolerance, so this flag and the "(asked …)" text appear
      // together. Change both at once.
      if (std::fabs(node.font->used - node.font->asked) > 0.05f)
        node.flags.push_back("font-mismatch");
    }
  }

  if (const auto* bg = world.get<ui::BackgroundColor>(entity); bg && bg->color.a > 0.01f)
    node.background = hex(bg->color);
  if (const auto* colour = world.get<ui::TextColor>(entity); colour && node.label)
    node.text_color = hex(colour->color);
  if (const auto* tip = world.get<tsr_design::tooltip::Tooltip>(entity))
    node.tooltip = tooltip_text(*tip);
  if (const auto* bound = world.get<tsr_design::form::Bound>(entity))
    node.key = std::string(bound->key.as_str());
  // A combo box's field is as high as its text, so an empty one has no
  // extent; the box that takes dropped pictures names the field instead.
  else if (const auto* combo = world.get<tsr_design::form::ComboBoxTarget>(entity))
    node.key = std::string(combo->key.as_str());

  // Counts direct children, text spans included, and stays 0 for a node whose children are walked.
  node.hidden_children = shown ? 0 : children.size();
  const auto overflow = style->overflow;
  out.push_back(std::move(node));
  if (!shown) return;

  // Taken by value, because the recursion appends to the same vector and may move its storage,
  // which would leave a reference dangling.
  const Rect rect = out.back().rect;
  // The axes are narrowed separately, so a pane that clips just sideways lets its children run on
  // downwards.
  if (overflow.clips_x()) {
    clip.min.x = std::max(clip.min.x, rect.min.x);
    clip.max.x = std::min(clip.max.x, rect.max.x);
  }
  if (overflow.clips_y()) {
    clip.min.y = std::max(clip.min.y, rect.min.y);
    clip.max.y = std::min(clip.max.y, rect.max.y);
  }
  for (const Entity c : children) {
    // A span's text is already in its parent's label.
    if (world.has<ui::TextSpan>(c)) continue;
    visit(world, c, depth + 1, clip, viewport, out);
  }
}

// Collects the nodes without a parent, orders them, and visits each with the rectangle of its
// window.
std::vector<UiNode> walk(const World& world) {
  std::vector<UiNode> out;
  const auto* nodes = world.storage_if<ui::Node>();
  if (!nodes) return out;
  const Rect fallback = default_rect(world);

  std::vector<std::pair<std::int32_t, Entity>> roots;
  for (const Entity e : nodes->entities) {
    if (world.has<ecs::ChildOf>(e)) continue;
    const auto* z = world.get<ui::GlobalZIndex>(e);
    roots.emplace_back(z ? z->value : 0, e);
  }
  // Lower z values come first and ties go by entity index, so the order does not depend on how the
  // nodes are stored.
  std::stable_sort(roots.begin(), roots.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return a.second.index < b.second.index;
  });

  for (const auto& [z, root] : roots) {
    const std::optional<Entity> win = root_window(world, root);
    Rect rect = fallback;
    if (win)
      if (const auto* w = world.get<window::Window>(*win)) rect = window_rect(*w);
    const std::size_t first = out.size();
    // The window rectangle serves as the first clip and as the viewport.
    visit(world, root, 0, rect, rect, out);
    // visit knows nothing of windows, so the nodes this root has just added, from first onwards,
    // are given theirs here. A root that added none leaves the loop empty.
    for (std::size_t i = first; i < out.size(); ++i) out[i].window = win;
  }
  return out;
}

std::string ui_line(const World& world, const UiNode& node) {
  std::string line(node.depth * 2, ' ');
  if (!node.components.empty()) {
    for (std::size_t i = 0; i < node.components.size(); ++i) {
      if (i > 0) line += ',';
      line += node.components[i];
    }
  } else {
    // Without a kept component name the line still needs a kind, which is taken from whether there
    // is a label.
    line += node.label ? "Text" : "Node";
  }
  line += " [" + fixed(node.rect.min.x, 0) + "," + fixed(node.rect.min.y, 0) + " " +
          fixed(node.rect.width(), 0) + "x" + fixed(node.rect.height(), 0) + "]";
  // The window is printed on root lines alone, and just for roots that name one. A root in the
  // primary window found by default has no such note.
  if (node.depth == 0 && node.window)
    if (const auto* w = world.get<window::Window>(*node.window)) {
      const Rect r = window_rect(*w);
      line += " window=" + literal(w->title) + " " + shortest(r.max.x) + "x" + shortest(r.max.y) +
              " @" + shortest(w->resolution.scale()) + "x";
    }
  if (node.label) line += " " + quoted(*node.label, 80);
  if (node.key) line += " key=" + *node.key;
  if (node.tooltip) line += " tip=" + literal(*node.tooltip);
  if (node.text_color) line += " color=" + *node.text_color;
  if (node.background) line += " bg=" + *node.background;
  if (node.font) {
    line += " font=" + fixed(node.font->used, 1);
    if (std::fabs(node.font->used - node.font->asked) > 0.05f)
      line += " (asked " + fixed(node.font->asked, 1) + ")";
  }
  for (const std::string_view f : node.flags) {
    line += ' ';
    line += f;
  }
  if (node.hidden_children > 0)
    line += " (+" + std::to_string(node.hidden_children) + " children not shown)";
  line += '\n';
  return line;
}

std::string ui_section(const World& world, std::span<const UiNode> nodes) {
  std::string out = "\n## ui (rect = x,y wxh in logical px)\n";
  for (const UiNode& node : nodes) out += ui_line(world, node);
  return out;
}

}  // namespace tessarine::dump
