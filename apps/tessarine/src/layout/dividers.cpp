/*
 * Spawns the three draggable dividers and turns pointer gestures on them into new sizes in Chrome.
 * The handlers resize no panel themselves; sync_panel_layout later reads Chrome and sets the
 * nodes. The preview divider and the navigator edge store their starting point in the shared
 * PaneDrag resource before the drag handler reads it, while the inspector divider works from the
 * current layout at each step. A double click puts a divider back to its default.
 */
#include "tessarine/layout/dividers.hpp"

#include <algorithm>
#include <vector>

#include "tessarine/layout.hpp"
#include "tessarine/layout/panel.hpp"
#include "tsr_design/hover.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"

namespace tessarine::layout {

namespace tokens = tsr_design::tokens;
using tokens::Tok;
using tsr_design::tooltip::CursorOverride;
using tsr_design::tooltip::HoverCursor;
using tsr_design::tooltip::Tooltip;

namespace {

// A null parent leaves the new entity without one, as a root.
ecs::Entity child(ecs::World& world, ecs::Entity parent) {
  const ecs::Entity e = world.spawn();
  if (!parent.is_null()) world.set_parent(e, parent);
  return e;
}

// Gives one laid-out size for each entity marked M. Callers check the count where exactly one
// panel makes sense, or add the sizes up.
template <class M>
std::vector<float> logical(ecs::World& world, bool height) {
  std::vector<float> out;
  for (const auto& c : world.query<const ui::ComputedNode, ecs::With<M>>()) {
    const ui::Vec2 size = c.logical_size();
    out.push_back(height ? size.y : size.x);
  }
  return out;
}

float sum(const std::vector<float>& values) {
  float total = 0;
  for (float v : values) total += v;
  return total;
}

// Does nothing when the override resource is absent. The name passed here must be the one later
// given to release, or the drag cursor is not let go.
void hold(ecs::World& world, std::string_view name, const char* cursor) {
  if (auto* o = world.get_resource<CursorOverride>()) o->hold(name, cursor);
}
void release(ecs::World& world, std::string_view name) {
  if (auto* o = world.get_resource<CursorOverride>()) o->release(name);
}

// Writes through the change mark even when the value stays, so observers of
// the chrome see every gesture step.
template <class F>
void write_chrome(ecs::World& world, F&& f) {
  if (auto chrome = world.resource_mut<Chrome>()) f(chrome->get());
}

// Makes a grab strip wider than what it sits on, beginning 4 px to its left. At width 9 over a 1
// px line it reaches 4 px to each side; at width 6 over the zero-width navigator anchor it covers
// 4 px left and 2 px right.
void hit_area(ecs::World& world, ecs::Entity e, float width, std::string_view tip) {
  ui::Node n;
  n.position_type = ui::PositionType::Absolute;
  n.left = ui::Val::px(-4);
  n.top = ui::Val::zero();
  n.bottom = ui::Val::zero();
  n.width = ui::Val::px(width);
  world.insert(e, n);
  world.insert(e, HoverCursor{"ew-resize"});
  world.insert(e, Tooltip::new_(tip));
  // Raised so that the panels it overlaps do not take the pointer first.
  world.insert(e, ui::GlobalZIndex{5});
}

}  // namespace

void spawn_preview_divider(ecs::World& world, ecs::Entity parent) {
  const ecs::Entity bar = child(world, parent);
  ui::Node n;
  n.height = ui::Val::px(9);
  n.align_items = ui::Align::Center;
  n.justify_content = ui::Align::Center;
  n.flex_shrink = 0;
  world.insert(bar, n);
  world.insert(bar, tokens::Bg{Tok(2)});
  world.insert(bar, tokens::HoverBg{Tok(5)});
  world.insert(bar, HoverCursor{"ns-resize"});
  world.insert(bar, Tooltip::new_("Resize preview and editor"));
  world.insert(bar, PreviewDivider{});
  const ecs::Entity grip = child(world, bar);
  ui::Node g;
  g.width = ui::Val::px(30);
  g.height = ui::Val::px(3);
  world.insert(grip, g);
  world.insert(grip, ui::BorderRadius::max());
  world.insert(grip, tokens::Bg{Tok(16)});
  // The grip is only drawn; ignoring it in picking lets the bar beneath receive the press.
  world.insert(grip, ui::Pickable::ignore());

  world.observe(bar, [](ecs::Trigger<ui::Pointer<ui::Press>>& t, ecs::World& w) {
    // Propagation stops before any early return, so ancestors do not see even the presses this
    // handler ignores.
    t.propagate(false);
    if (t->event.button != ui::PointerButton::Primary) return;
    const auto heights = logical<StageColumn>(w, true);
    if (heights.size() != 1) return;
    auto* drag = w.get_resource<PaneDrag>();
    if (!drag) return;
    // Height and pointer position are fixed here together; the drag handler measures from this
    // pair, so the bar stays under the pointer without adding up rounding errors.
    drag->start_height = heights.front();
    drag->start_y = t->pointer_location.position.y;
  });
  world.observe(bar, [](ecs::Trigger<ui::Pointer<ui::Drag>>& t, ecs::World& w) {
    t.propagate(false);
    if (t->event.button != ui::PointerButton::Primary) return;
    const float total = sum(logical<StageColumn>(w, true)) + sum(logical<EditorColumn>(w, true));
    // 350 is the sum of the 190 and 160 minimums below. At or under it the lower bound could pass
    // the upper one, which std::clamp does not allow, and a total of zero would be divided by.
    if (total <= 350) return;
    const auto* drag = w.get_resource<PaneDrag>();
    if (!drag) return;
    hold(w, "preview-divider", "ns-resize");
    const float wanted =
        (drag->start_height + t->pointer_location.position.y - drag->start_y) / total;
    // With a total of 800, a start height of 400 and the pointer 80 lower, 480 / 800 gives 0.6,
    // within the bounds 0.2375 and 0.8.
    const float split = std::clamp(wanted, 190 / total, 1 - 160 / total);
    write_chrome(w, [&](Chrome& c) { c.preview_split = split; });
  });
  world.observe(bar, [](ecs::Trigger<ui::Pointer<ui::DragEnd>>& t, ecs::World& w) {
    t.propagate(false);
    release(w, "preview-divider");
  });
  world.observe(bar, [](ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& w) {
    t.propagate(false);
    if (t->event.button != ui::PointerButton::Primary || t->event.count < 2) return;
    write_chrome(w, [](Chrome& c) { c.preview_split = 0.52f; });
  });
}

void spawn_inspector_divider(ecs::World& world, ecs::Entity parent) {
  const ecs::Entity line = child(world, parent);
  ui::Node n;
  n.width = ui::Val::px(1);
  n.flex_shrink = 0;
  world.insert(line, n);
  world.insert(line, tokens::Bg{Tok(11)});
  world.insert(line, InspectorDivider{});
  const ecs::Entity hit = child(world, line);
  // The handlers sit on this strip, not on the line, which is too thin to grab.
  hit_area(world, hit, 9, "Resize editor and inspectors");
  world.insert(hit, ui::BackgroundColor{ui::Color::none()});

  world.observe(hit, [](ecs::Trigger<ui::Pointer<ui::Drag>>& t, ecs::World& w) {
    t.propagate(false);
    const auto workspaces = logical<EditorWorkspace>(w, false);
    if (workspaces.size() != 1) return;
    const float total = workspaces.front() + sum(logical<InspectorDock>(w, false));
    if (total <= 1) return;
    // Leaves the inspectors 320 px where possible. Under a total of 400 that would fall below 0.2,
    // so the max keeps the clamp bounds in order and the split stays at 0.2. At 1000 the upper
    // bound is 0.68.
    const float upper = std::max(1 - 320 / total, 0.2f);
    // Each step adds its own movement to the width the layout last gave,
    // so the divider follows the pointer event by event.
    const float wanted = (workspaces.front() + t->event.delta.x) / total;
    const float split = std::clamp(wanted, 0.2f, upper);
    write_chrome(w, [&](Chrome& c) { c.inspector_split = split; });
  });
  world.observe(hit, [](ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& w) {
    t.propagate(false);
    if (t->event.count < 2) return;
    write_chrome(w, [](Chrome& c) { c.inspector_split = 0.5f; });
  });
}

void spawn_navigator_edge(ecs::World& world, ecs::Entity parent) {
  const ecs::Entity anchor = child(world, parent);
  ui::Node n;
  // Zero width, so the edge takes no room in the row between the panels.
  n.width = ui::Val::zero();
  n.flex_shrink = 0;
  world.insert(anchor, n);
  world.insert(anchor, NavigatorEdge{});
  const ecs::Entity hit = child(world, anchor);
  hit_area(world, hit, 6, "Resize slides sidebar");

  world.observe(hit, [](ecs::Trigger<ui::Pointer<ui::DragStart>>& t, ecs::World& w) {
    t.propagate(false);
    const auto* chrome = w.get_resource<Chrome>();
    auto* drag = w.get_resource<PaneDrag>();
    if (!chrome || !drag) return;
    // Starts from the width on screen, not the preferred one. If 300 is preferred but the window
    // allows 200, moving 10 px right gives 210 and the edge does not jump.
    drag->start_width = chrome->navigator_width(window_width(w));
  });
  world.observe(hit, [](ecs::Trigger<ui::Pointer<ui::Drag>>& t, ecs::World& w) {
    t.propagate(false);
    const auto* drag = w.get_resource<PaneDrag>();
    if (!drag) return;
    hold(w, "pane-edge", "ew-resize");
    // The distance counts from the start of the drag, so start_width must stay unchanged during
    // it. From 176, moving 60 px left gives 116, which is raised to 132. The limits match those in
    // navigator_width.
    const float width =
        round_half_away(std::clamp(drag->start_width + t->event.distance.x, 132.0f, 480.0f));
    write_chrome(w, [&](Chrome& c) { c.navigator_preferred_width = width; });
  });
  world.observe(hit, [](ecs::Trigger<ui::Pointer<ui::DragEnd>>& t, ecs::World& w) {
    t.propagate(false);
    release(w, "pane-edge");
  });
  world.observe(hit, [](ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& w) {
    t.propagate(false);
    if (t->event.count < 2) return;
    // Sets only the preference; navigator_width may still show less in a narrow window.
    write_chrome(w, [](Chrome& c) { c.navigator_preferred_width = 176; });
  });
}

}  // namespace tessarine::layout
