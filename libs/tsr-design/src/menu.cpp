/*
 * Builds menu items, lays their rows out in a panel and keeps the chain of open submenus. A Tree
 * starts from an existing panel as level 0, and each opened submenu adds a level with its own
 * absolutely placed panel, so the levels always form one path from the root. Clicking a row with
 * children only records a request in the tree's pending_open, while another enabled row sends its
 * action and closes the popover. Opening a submenu first cuts off everything deeper than its
 * parent, then measures, places and fills the new panel.
 */
#include "tsr_design/menu.hpp"

#include <algorithm>
#include <cmath>

#include "form/build.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/surfaces.hpp"
#include "tsr_design/tokens.hpp"
#include "ui/focus.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"

namespace tsr_design::popover {

MenuItem MenuItem::new_(action::Action a, std::string label, std::string shortcut) {
  MenuItem m;
  m.action = std::move(a);
  m.label = std::move(label);
  m.shortcut = std::move(shortcut);
  return m;
}

MenuItem MenuItem::new_(const tsr_app_commands::command::Command& c, std::string label, std::string shortcut) {
  return new_(action::Action::from(c), std::move(label), std::move(shortcut));
}

MenuItem MenuItem::submenu(std::string label, std::vector<MenuItem> items) {
  MenuItem m;
  m.label = std::move(label);
  m.children = std::move(items);
  return m;
}

MenuItem MenuItem::separator() {
  MenuItem m;
  m.label = "-";
  return m;
}

}  // namespace tsr_design::popover

namespace tsr_design::popover::menu {

using tokens::Tok;
using Click = ui::Pointer<ui::Click>;

namespace {

std::size_t chars(std::string_view s) {
  return static_cast<std::size_t>(
      std::ranges::count_if(s, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

ecs::Entity spawn_node(ecs::World& world, ecs::Entity parent, ui::Node n) {
  return form::build::node(world, parent, std::move(n));
}

// Clicks on a panel's empty area never reach the backdrop behind it, and
// pressing inside a panel leaves the keyboard focus where it is.
void guard_panel(ecs::World& world, ecs::Entity panel) {
  world.observe(panel, [](ecs::Trigger<Click>& t) { t.propagate(false); });
  world.observe(panel, [](ecs::Trigger<ui::AcquireFocus>& t) { t.propagate(false); });
}

// The click is stopped before the disabled check, so clicking a disabled row neither acts nor
// reaches what lies behind it. The handler captures its values by copy, since it outlives the item
// it was made from.
void observe_row(ecs::World& world, ecs::Entity row, std::optional<action::Action> action, std::uint32_t level,
                 std::uint32_t index, bool disabled, bool has_children) {
  world.observe(row, [=](ecs::Trigger<Click>& t, ecs::World& w) {
    t.propagate(false);
    if (disabled) return;
    auto& state = w.init_resource<PopoverState>();
    if (!has_children) {
      if (action && action->payload()) action->payload()->send(w);
      close(w);
      return;
    }
    // The menu may have closed or been replaced since the row was made, so the open popover is
    // checked again before the request is stored.
    if (state.open)
      if (auto* m = std::get_if<Kind::Menu>(&state.open->kind.v)) m->tree.pending_open = std::pair{level, index};
  });
}

ui::Color rgba(const std::array<std::uint8_t, 4>& c) {
  return ui::Color::srgba(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f);
}

// The leading slot is created even when it stays empty, so labels line up whether or not a row has
// an icon. A leading icon or initials take precedence over the check mark.
void row_content(ecs::World& world, ecs::Entity row, const MenuItem& item) {
  const bool initials = item.leading && item.leading->is_initials();
  ui::Node slot;
  slot.width = ui::Val::px(initials ? 22 : 16);
  slot.flex_shrink = 0;
  slot.align_items = ui::Align::Center;
  slot.justify_content = ui::Align::Center;
  const ecs::Entity lead = spawn_node(world, row, slot);
  world.insert(lead, ui::Pickable::ignore());
  if (item.leading) {
    if (const auto* i = std::get_if<MenuLeading::Icon>(&item.leading->v)) {
      icons::spawn_icon(world, lead, i->icon, Tok(item.disabled ? 17 : 15), 16);
    } else {
      const auto& in = std::get<MenuLeading::Initials>(item.leading->v);
      ui::Node disc;
      disc.width = ui::Val::px(22);
      disc.height = ui::Val::px(22);
      disc.align_items = ui::Align::Center;
      disc.justify_content = ui::Align::Center;
      const ecs::Entity d = spawn_node(world, lead, disc);
      world.insert(d, ui::BorderRadius::all(ui::Val::percent(50)));
      world.insert(d, ui::BackgroundColor{rgba(in.color)});
      world.insert(d, ui::Pickable::ignore());
      form::build::text(world, d, in.text, ui::TextFont(tokens::font_bold(10)), Tok(22), form::build::Wrap::No);
    }
  } else if (item.checked) {
    icons::spawn_icon(world, lead, *icons::Icon::from_name("check"), Tok(item.disabled ? 17 : 23), 14);
  }
  const Tok fg = item.disabled ? Tok(17) : item.destructive ? Tok(34) : Tok(14);
  ui::Node label;
  label.min_width = ui::Val::zero();
  label.overflow = ui::Overflow::clip();
  form::build::text(world, row, item.label, tokens::ty::body(), fg, form::build::Wrap::No, label);
  ui::Node spacer;
  spacer.flex_grow = 1;
  world.insert(spawn_node(world, row, spacer), ui::Pickable::ignore());
  if (!item.shortcut.empty())
    form::build::text(world, row, item.shortcut, tokens::ty::small(), Tok(item.disabled ? 17 : 16),
                      form::build::Wrap::No);
  if (!item.children.empty())
    icons::spawn_icon(world, row, *icons::Icon::from_name("right"), Tok(item.disabled ? 17 : 15), 12);
}

}  // namespace

// Estimates the width from character counts at 7.4 px each instead of measuring text. At scale 1,
// a 30-character label with a 2-character shortcut gives 26 + 222 + 14.8 + 28 + 12 = 302.8,
// rounded to 303. The 220 minimum yields to the upper limits, so a narrow window can still produce
// a smaller menu.
float width(const std::vector<MenuItem>& items, float s, float available) {
  float w = 220;
  for (const MenuItem& item : items) {
    float v = (item.leading && item.leading->is_initials() ? 32.0f : 26.0f) +
              static_cast<float>(chars(item.label)) * 7.4f * s;
    if (!item.shortcut.empty()) v += static_cast<float>(chars(item.shortcut)) * 7.4f * s + 28;
    v += item.children.empty() ? 12 : 30;
    w = std::max(w, v);
  }
  return std::round(std::min({w, 380 * s, std::max(available - 16, 1.0f)}));
}

float height(const std::vector<MenuItem>& items) {
  float h = 14;
  for (const MenuItem& item : items) h += item.height();
  return h;
}

// Panels may overlap, so several rows can be hovered at once; the deepest level wins, and within a
// level the later entry.
std::optional<MenuRow> hovered(const std::vector<std::pair<MenuRow, bool>>& rows) {
  std::optional<MenuRow> best;
  for (const auto& [row, on] : rows)
    if (on && (!best || row.level >= best->level)) best = row;
  return best;
}

std::optional<MenuRow> hovered(ecs::World& world) {
  std::vector<std::pair<MenuRow, bool>> rows;
  for (auto [row, hover] : world.query<const MenuRow, const ui::Hovered>()) rows.emplace_back(row, hover.value);
  return hovered(rows);
}

// The result runs parallel to `items`, with an empty entry for each separator, so an item's index
// also finds its row. The same index goes into MenuRow and into the click handler.
std::vector<std::optional<ecs::Entity>> fill(ecs::World& world, ecs::Entity panel, std::uint32_t level,
                                             const std::vector<MenuItem>& items,
                                             std::optional<std::size_t> highlight) {
  std::vector<std::optional<ecs::Entity>> rows;
  rows.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const MenuItem& item = items[i];
    if (item.is_separator()) {
      ui::Node sep;
      sep.height = ui::Val::px(1);
      sep.flex_shrink = 0;
      sep.margin = ui::UiRect::vertical(ui::Val::px(4));
      const ecs::Entity e = spawn_node(world, panel, sep);
      world.insert(e, tokens::Bg{Tok(11)});
      world.insert(e, ui::Pickable::ignore());
      rows.emplace_back(std::nullopt);
      continue;
    }
    ui::Node n;
    n.height = ui::Val::px(26);
    n.padding = ui::UiRect{ui::Val::px(4), ui::Val::px(8), ui::Val::zero(), ui::Val::zero()};
    n.column_gap = ui::Val::px(6);
    const ecs::Entity row = spawn_node(world, panel, n);
    surfaces::popup_row(world, row, highlight && *highlight == i);
    world.insert(row, tokens::Disabled{item.disabled});
    world.insert(row, MenuRow{level, static_cast<std::uint32_t>(i)});
    observe_row(world, row, item.action, level, static_cast<std::uint32_t>(i), item.disabled, !item.children.empty());
    row_content(world, row, item);
    rows.emplace_back(row);
  }
  return rows;
}

// The height limit is set in every case, but clipping and scrolling are added only when the
// content is taller than the panel.
void fit_panel(ecs::World& world, ecs::Entity panel, float limit, bool taller) {
  auto n = world.get_mut<ui::Node>(panel);
  if (!n) return;
  (*n)->max_height = ui::Val::px(limit);
  if (!taller) return;
  (*n)->overflow = ui::Overflow{ui::OverflowAxis::Clip, ui::OverflowAxis::Scroll};
  world.insert(panel, Scrollable{});
}

// Wraps a panel the caller has already created and placed. The items are measured and turned into
// rows before they are moved into the level.
Tree::Tree(ecs::World& world, ecs::Entity panel, std::vector<MenuItem> items, Rect rect, std::int32_t base,
           std::array<float, 2> b, float s)
    : bounds(b), scale(s), base_z(base) {
  fit_panel(world, panel, rect.height(), height(items) > rect.height());
  Level level;
  level.rows = fill(world, panel, 0, items, std::nullopt);
  level.items = std::move(items);
  level.panel = panel;
  level.rect = rect;
  levels.push_back(std::move(level));
}

void Tree::open(ecs::World& world, std::size_t level, std::size_t index, bool from_keyboard) {
  if (level >= levels.size() || index >= levels[level].items.size()) return;
  const MenuItem& item = levels[level].items[index];
  if (!item.choosable() || item.children.empty()) return;
  // Asking again for the submenu that is already the deepest open level changes nothing, which
  // keeps its panel and highlight. If a deeper level is open, the submenu is rebuilt instead.
  if (levels[level].open_child == index && levels.size() == level + 2) return;
  std::vector<MenuItem> children = item.children;
  float y0 = 0;
  for (std::size_t i = 0; i < index; ++i) y0 += levels[level].items[i].height();
  const auto* sp = world.get<ui::ScrollPosition>(levels[level].panel);
  const float sy = sp ? sp->offset.y : 0;
  const float w = width(children, scale, bounds[0]);
  const Rect parent = levels[level].rect;
  float x = parent.max_x - 3;
  // The panel overlaps its parent by 3 px and moves to the left side when the right one lacks
  // room. For a parent from 300 to 520, a width of 220 and bounds of 700, x = 517 would end at
  // 737, past 692, so x becomes 83.
  if (x + w > bounds[0] - 8) x = std::max(parent.min_x - w + 3, 8.0f);
  // Closes any sibling submenu and clears the parent's open_child, so it must come before
  // open_child is set below.
  truncate(world, level + 1);
  const float h = std::min(height(children), std::max(bounds[1] - 16, 1.0f));
  // Lines the panel up with its row, less the parent's scroll offset, then keeps 8 px free at both
  // edges. With bounds of 600 and a height of 200, a row at 500 puts the panel at 392.
  const float y = std::max(std::min(parent.min_y + y0 - sy, bounds[1] - 8 - h), 8.0f);

  ui::Node n;
  n.position_type = ui::PositionType::Absolute;
  n.left = ui::Val::px(x);
  n.top = ui::Val::px(y);
  n.width = ui::Val::px(w);
  n.padding = ui::UiRect::all(ui::Val::px(6));
  const ecs::Entity panel = world.spawn(n);
  surfaces::popup_surface(world, panel);
  world.insert(panel, ui::UiTransform{ui::Val2::px(0, -4), {0.98f, 0.98f}, 0});
  world.insert(panel, PopIn{0});
  // Each level sits one step above its parent, so that overlapping panels stack in the order they
  // were opened.
  world.insert(panel, ui::GlobalZIndex{base_z + static_cast<std::int32_t>(level) + 1});
  guard_panel(world, panel);
  fit_panel(world, panel, h, height(children) > h);

  std::optional<std::size_t> highlight;
  // Opened from the keyboard, the submenu starts on its first choosable item; otherwise nothing is
  // highlighted. If no item can be chosen, the highlight stays empty.
  if (from_keyboard) {
    const auto it = std::ranges::find_if(children, [](const MenuItem& m) { return m.choosable(); });
    if (it != children.end()) highlight = static_cast<std::size_t>(it - children.begin());
  }
  Level next;
  next.highlight = highlight;
  next.rows = fill(world, panel, static_cast<std::uint32_t>(level + 1), children, highlight);
  next.items = std::move(children);
  next.panel = panel;
  next.rect = Rect{x, y, x + w, y + h};
  levels[level].open_child = index;
  levels[level].highlight = index;
  levels.push_back(std::move(next));
}

// Despawns the deepest panels until `n` levels remain, but never the root, so `levels` is never
// empty here and back() is valid. A panel that is already gone is only dropped from the list. The
// last remaining level has no child any more, hence the reset.
void Tree::truncate(ecs::World& world, std::size_t n) {
  n = std::max<std::size_t>(n, 1);
  while (levels.size() > n) {
    if (world.is_alive(levels.back().panel)) world.despawn(levels.back().panel);
    levels.pop_back();
  }
  levels.back().open_child.reset();
}

}  // namespace tsr_design::popover::menu
