// Drag reordering.
#include "tsr_design/reorder.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "tsr_design/hover.hpp"
#include "tsr_design/tokens.hpp"
#include "ui/paint.hpp"
#include "window/input.hpp"
#include "window/window.hpp"

namespace tsr_design::reorder {

float grid_row_bottom(std::span<const GridItem> row) {
  float bottom = -std::numeric_limits<float>::infinity();
  for (const GridItem& item : row) bottom = std::max(bottom, item.rect.max.y);
  return bottom;
}

// Expects the items sorted from top to bottom. The target is an insertion slot counted with the
// dragged item still in the list, and the end slot is items.size(), so the indices should run from
// 0 without gaps.
std::optional<Drop> list_drop(std::span<const GridItem> items, float x, float y) {
  if (items.empty()) return std::nullopt;
  const ui::Rect& first = items.front().rect;
  const ui::Rect& last = items.back().rect;
  if (!(x > first.min.x - 40 && x < first.max.x + 40 && y > first.min.y - 60 && y < last.max.y + 60))
    return std::nullopt;
  // `s` counts the items whose centre is at or above the pointer. With items at 0 to 20 and 30 to
  // 50 and y = 22, s is 1 and the line lies at (20 + 30) / 2 = 25.
  std::size_t s = 0;
  while (s < items.size() && !(items[s].rect.center().y > y)) ++s;
  float line_y = 0;
  std::size_t target = 0;
  const ui::Rect* ref = &first;
  if (s == 0) {
    line_y = first.min.y - 5;
    target = items.front().index;
  } else if (s < items.size()) {
    line_y = (items[s - 1].rect.max.y + items[s].rect.min.y) / 2;
    target = items[s].index;
    ref = &items[s].rect;
  } else {
    line_y = last.max.y + 5;
    target = items.size();
    ref = &last;
  }
  // The line is 2 thick, so starting 1 earlier centres it on line_y.
  return Drop{target, ref->min.x, line_y - 1, ref->width(), 2};
}

// Picks the row by y first, then the slot within that row by x, so the items must come in reading
// order.
std::optional<Drop> grid_drop(std::span<const GridItem> items, float x, float y) {
  if (items.empty()) return std::nullopt;
  ui::Rect box = items.front().rect;
  for (const GridItem& item : items) box = {box.min.min(item.rect.min), box.max.max(item.rect.max)};
  if (!(x > box.min.x - 40 && x < box.max.x + 40 && y > box.min.y - 60 && y < box.max.y + 60)) return std::nullopt;
  // A new row starts where an item's top leaves the row's first item's by
  // more than half that item's height.
  std::vector<std::span<const GridItem>> rows;
  std::size_t start = 0;
  // The loop goes one step past the last item to close the final row. With at least one item,
  // `rows` is therefore never empty and rows.back() below is valid.
  for (std::size_t i = 1; i <= items.size(); ++i)
    if (i == items.size() || std::abs(items[i].rect.min.y - items[start].rect.min.y) > items[start].rect.height() / 2) {
      rows.push_back(items.subspan(start, i - start));
      start = i;
    }
  // The last row is the default; an earlier one wins when the pointer is above the midline between
  // its bottom and the next row's top.
  std::span<const GridItem> row = rows.back();
  for (std::size_t r = 0; r + 1 < rows.size(); ++r)
    if (y < (grid_row_bottom(rows[r]) + rows[r + 1].front().rect.min.y) / 2) {
      row = rows[r];
      break;
    }
  std::size_t s = 0;
  while (s < row.size() && !(row[s].rect.center().x > x)) ++s;
  // Half the space between the first two items: if one ends at 100 and the next starts at 112,
  // this is 6 and the line is centred on 106. A single item has no neighbour to measure, hence the
  // fixed 5.
  const float gap = row.size() >= 2 ? (row[1].rect.min.x - row[0].rect.max.x) / 2 : 5;
  const GridItem& ref = s < row.size() ? row[s] : row.back();
  const float line_x = s < row.size() ? ref.rect.min.x - gap : ref.rect.max.x + gap;
  // Past a row's last item the slot is the one after that item, not the end of the whole grid,
  // since further rows may follow.
  const std::size_t target = s < row.size() ? ref.index : ref.index + 1;
  return Drop{target, line_x - 1, ref.rect.min.y, 2, ref.rect.height()};
}

// Gives a signed speed per second, negative towards `low`, that grows linearly inside the edge
// zone and is capped at 900 beyond the edge. For 0 to 200 the zone is 36 deep, so p = 18 gives
// -900 * 18 / 36 = -450. The lower bound of 1 on the zone prevents a division by zero.
float edge_scroll(float p, float low, float high) {
  const float zone = std::max(std::min((high - low) / 2, 36.0f), 1.0f);
  if (p < low + zone) return -900 * std::min((low + zone - p) / zone, 1.0f);
  if (p > high - zone) return 900 * std::min((p - (high - zone)) / zone, 1.0f);
  return 0;
}

// Scales by the inverse scale factor so that the result can be compared with the logical cursor
// position.
ui::Rect rect(const ui::ComputedNode& node, const ui::UiGlobalTransform& transform) {
  const float k = node.inverse_scale_factor;
  return ui::Rect::from_center_size(transform.translation() * k, node.size * k);
}

void on_drag_start(ecs::Trigger<ui::Pointer<ui::DragStart>>& trigger, ecs::World& world) {
  if (trigger->event.button != ui::PointerButton::Primary) return;
  auto& state = world.init_resource<Reorder>();
  if (state.drag) return;
  const ecs::Entity e = trigger.target();
  const auto* item = world.get<Reorderable>(e);
  const auto* parent = world.get<ecs::ChildOf>(e);
  if (!item || !parent) return;
  std::optional<form::context::FormScope> scope;
  // A ReorderScope on the item takes precedence over the form scope found by lookup.
  if (const auto* s = world.get<ReorderScope>(e)) scope = s->scope;
  else scope = form::context::ScopeLookup{world}.of(e);
  world.init_resource<Reorder>().drag = ReorderDrag{std::move(scope), std::nullopt, e, parent->parent, *item};
}

namespace {

std::vector<ecs::Entity> lines(ecs::World& world) {
  std::vector<ecs::Entity> out;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<ReorderLine>>()) out.push_back(e);
  return out;
}

std::optional<ui::Vec2> pointer(ecs::World& world) {
  for (auto [e, w] : world.query<ecs::Entity, const window::Window, ecs::With<window::PrimaryWindow>>())
    if (const auto p = w.logical_cursor_position()) return ui::Vec2{p->first, p->second};
  return std::nullopt;
}

// Leaves at most one line entity: a single existing line is moved, and otherwise all lines are
// removed and a new one is spawned. The position is compared through read() first, so an unmoved
// line is not written to.
void place_line(ecs::World& world, const Drop& d) {
  const std::vector<ecs::Entity> existing = lines(world);
  if (existing.size() == 1) {
    auto n = world.get_mut<ui::Node>(existing[0]);
    if (!n) return;
    const ui::Node& now = n->read();
    if (now.left == ui::Val::px(d.left) && now.top == ui::Val::px(d.top) && now.width == ui::Val::px(d.width) &&
        now.height == ui::Val::px(d.height))
      return;
    (*n)->left = ui::Val::px(d.left);
    (*n)->top = ui::Val::px(d.top);
    (*n)->width = ui::Val::px(d.width);
    (*n)->height = ui::Val::px(d.height);
    return;
  }
  for (ecs::Entity e : existing) world.despawn(e);
  ui::Node n;
  n.position_type = ui::PositionType::Absolute;
  n.left = ui::Val::px(d.left);
  n.top = ui::Val::px(d.top);
  n.width = ui::Val::px(d.width);
  n.height = ui::Val::px(d.height);
  // The line ignores picking so that it doesn't get in the way of the pointer.
  world.spawn(n, ui::BorderRadius::all(ui::Val::px(1)), tokens::Bg{19}, ui::GlobalZIndex{900}, ui::Pickable::ignore(),
              ReorderLine{});
}

}  // namespace

// Runs one step of the drag. `was_dragging` outlives the drag by one run, so whichever path ends
// it, by drop, Escape or a dead item, the next run removes the line and releases the cursor
// exactly once.
void track(ecs::World& world, ecs::Local<bool> was_dragging) {
  auto& state = world.init_resource<Reorder>();
  if (!state.drag) {
    if (*was_dragging) {
      for (ecs::Entity e : lines(world)) world.despawn(e);
      world.init_resource<tooltip::CursorOverride>().release("reorder");
      *was_dragging = false;
    }
    return;
  }
  *was_dragging = true;
  if (!world.is_alive(state.drag->item)) {
    state.drag.reset();
    return;
  }
  const ReorderDrag drag = *state.drag;
  std::vector<GridItem> items;
  // Both the list and the parent must match, so items of the same list in another container are
  // not drop candidates.
  for (auto [e, r, cn, gt, up] :
       world.query<ecs::Entity, const Reorderable, const ui::ComputedNode, const ui::UiGlobalTransform, const ecs::ChildOf>())
    if (r.list == drag.source.list && up.parent == drag.container) items.push_back({r.index, rect(cn, gt)});
  // Query order need not follow the indices, and both drop functions rely on it.
  std::ranges::stable_sort(items, {}, &GridItem::index);
  const bool grid = world.is_alive(drag.container) && world.has<ReorderGrid>(drag.container);
  if (const auto* keys = world.get_resource<window::KeyCodeInput>(); keys && keys->just_pressed(window::KeyCode::Escape)) {
    world.init_resource<Reorder>().drag.reset();
    return;
  }
  const std::optional<ui::Vec2> at = pointer(world);
  std::optional<Drop> candidate;
  if (at) candidate = grid ? grid_drop(items, at->x, at->y) : list_drop(items, at->x, at->y);
  // Both slots next to the dragged item leave it where it is: for index 2 these are 2 and 3.
  // Neither shows a line nor sends a message.
  if (candidate && (candidate->target == drag.source.index || candidate->target == drag.source.index + 1))
    candidate.reset();
  world.init_resource<Reorder>().drag->target = candidate ? std::optional(candidate->target) : std::nullopt;
  const auto* buttons = world.get_resource<window::MouseButtons>();
  if (buttons && buttons->pressed(window::MouseButton::Left)) {
    if (at) {
      // Only the nearest ancestor that scrolls vertically is moved, starting with the container
      // itself; the break stops the walk even when that one is already at its limit.
      for (std::optional<ecs::Entity> p = drag.container; p; p = world.parent(*p)) {
        const auto* node = world.get<ui::Node>(*p);
        const auto* cn = world.get<ui::ComputedNode>(*p);
        const auto* gt = world.get<ui::UiGlobalTransform>(*p);
        const auto* sp = world.get<ui::ScrollPosition>(*p);
        if (!node || !cn || !gt || !sp || node->overflow.y != ui::OverflowAxis::Scroll || world.has<ReorderLine>(*p))
          continue;
        const ui::Rect r = rect(*cn, *gt);
        const float speed = at->x > r.min.x - 40 && at->x < r.max.x + 40 ? edge_scroll(at->y, r.min.y, r.max.y) : 0;
        // Capping the time step limits a slow frame to 900 / 30 = 30 units of scrolling.
        const float dt = std::min(static_cast<float>(world.init_resource<ecs::Time>().delta_secs()), 1.0f / 30);
        const float limit = std::max(0.0f, (cn->content_size.y - cn->size.y) * cn->inverse_scale_factor);
        const float next = std::clamp(sp->offset.y + speed * dt, 0.0f, limit);
        if (next != sp->offset.y) world.insert(*p, ui::ScrollPosition{{sp->offset.x, next}});
        break;
      }
    }
    world.init_resource<tooltip::CursorOverride>().hold("reorder", "grabbing");
    // Asks for another frame, so that edge scrolling goes on while the pointer rests.
    world.write_message(ecs::RequestRedraw{});
    if (candidate) {
      place_line(world, *candidate);
    } else if (const auto existing = lines(world); existing.size() == 1) {
      world.despawn(existing[0]);
    }
    return;
  }
  // The button is up, so the drag ends here. The target was refreshed earlier in this same run;
  // when it is empty the drag ends without a message.
  auto& s = world.init_resource<Reorder>();
  if (s.drag->target) world.write_message(Reordered{s.drag->scope, s.drag->source.list, s.drag->source.index, *s.drag->target});
  s.drag.reset();
}

}  // namespace tsr_design::reorder
