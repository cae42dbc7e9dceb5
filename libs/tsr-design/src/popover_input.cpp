// Keys, hover, picks and the wheel in popovers.
#include <algorithm>

#include "popover_color.hpp"
#include "tsr_design/form/context.hpp"
#include "tsr_design/keyboard.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tokens.hpp"
#include "ui/node.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"

namespace tsr_design::popover {

namespace {

// Read positions kept between frames, so each event is handled once: popover_input advances the
// keys, scroll_wheel the wheel.
struct InputCursors {
  static constexpr const char* ecs_type_name = "tsr_design::popover::InputCursors";
  ecs::MessageCursor<window::KeyboardInput> keys;
  ecs::MessageCursor<window::MouseWheel> wheel;
};

// Remainder that is never negative for positive n, used to wrap list positions: euclid(-1, 5) is
// 4, where -1 % 5 would be -1. n must not be zero, so callers check for an empty list first.
std::int64_t euclid(std::int64_t a, std::int64_t n) { return ((a % n) + n) % n; }

bool same_scope(const std::optional<FormScope>& a, const std::optional<FormScope>& b) {
  if (!a || !b) return !a && !b;
  return *a == *b;
}

// A popover is stale once its anchor is gone. A form popover is also stale when its row now
// resolves to another scope than the one it was opened for.
bool stale(ecs::World& world, const Open& open) {
  if (!world.is_alive(open.anchor)) return true;
  if (const auto* f = std::get_if<Kind::Form>(&open.kind.v))
    return !same_scope(form::context::ScopeLookup{world}.of(f->row), open.scope);
  return false;
}

void set_selected(ecs::World& world, ecs::Entity e, bool on) {
  // Writes only on a difference, so a pass over all rows leaves the unchanged ones alone.
  if (auto s = world.get_mut<tokens::Selected>(e)) s->set_if_neq(tokens::Selected{on});
}

// The first match wins. The pointer refers into the groups passed in and is valid only while they
// are.
const form::spec::Choice* find_choice(const std::vector<ChoiceGroup>& groups, std::string_view value) {
  for (const auto& g : groups)
    for (const auto& c : g.choices)
      if (c.value == value) return &c;
  return nullptr;
}

// Identifies what was last announced as highlighted: field, key and scope. Other kinds of popover,
// and a picker with no highlight, have none.
std::optional<std::tuple<FieldId, std::string, std::optional<FormScope>>> announcement(const Open& open) {
  const auto* p = std::get_if<Kind::Picker>(&open.kind.v);
  if (!p || !p->highlighted_key) return std::nullopt;
  return std::tuple{open.field, *p->highlighted_key, open.scope};
}

bool same_announcement(const std::optional<std::tuple<FieldId, std::string, std::optional<FormScope>>>& a,
                       const std::optional<std::tuple<FieldId, std::string, std::optional<FormScope>>>& b) {
  if (!a || !b) return !a && !b;
  return std::get<0>(*a).as_str() == std::get<0>(*b).as_str() && std::get<1>(*a) == std::get<1>(*b) &&
         same_scope(std::get<2>(*a), std::get<2>(*b));
}

// The node's rectangle, physical px.
std::optional<ui::Rect> bounds(const ecs::World& world, ecs::Entity e) {
  const auto* cn = world.get<ui::ComputedNode>(e);
  const auto* gt = world.get<ui::UiGlobalTransform>(e);
  if (!cn || !gt) return std::nullopt;
  return ui::Rect::from_center_size(gt->translation(), cn->size);
}

// A snapshot of one list row, taken so that the world can be changed while the rows are walked.
struct Row {
  std::uint32_t index;
  std::string key;
  ecs::Entity entity;
  bool hovered;
};

// One pass over an open picker: take new choices, refill the list if the query changed, move the
// highlight, announce it, then act on Return. The caller must have checked that a picker is open,
// since the state is unwrapped without a test.
void picker(ecs::World& world, std::int32_t moves, bool ret) {
  auto& state = world.init_resource<PopoverState>();
  Open& open = *state.open;
  auto& p = std::get<Kind::Picker>(open.kind.v);
  bool changed = false;
  if (const auto* pc = world.get_resource<PickerChoices>())
    if (auto entry = pc->get(open.field.as_str()); entry && entry != p.groups) {
      p.groups = entry;
      // Forces a refill even when the search text is the same.
      changed = true;
    }
  if (p.search_field && world.is_alive(*p.search_field))
    if (const auto* field = world.get<ui::EditableText>(*p.search_field); field && (changed || field->text != p.query)) {
      p.query = field->text;
      // The row number refers to the old list and would point at some other choice after the
      // refill.
      p.highlighted_row.reset();
      const form::spec::Shown shown = form::spec::ValueLookup{world}.for_entity(open.anchor).get(open.field.as_str());
      const std::optional<std::string> current = shown.value ? std::optional(shown.text()) : std::nullopt;
      const FieldId fid = open.field;
      // What fill_list needs is copied out first, and the state is fetched anew afterwards, so no
      // reference into it has to last through the call.
      const auto groups = p.groups;
      const ecs::Entity rows = p.rows, count = p.count_label;
      const std::string query = p.query;
      const bool rank = p.rank;
      const std::size_t n = fill_list(world, rows, *groups, query, rank, current, fid);
      std::size_t all = 0;
      for (const auto& g : *groups) all += g.choices.size();
      if (auto t = world.get_mut<ui::Text>(count)) (*t)->text = std::to_string(n) + " of " + std::to_string(all);
      auto& s = world.init_resource<PopoverState>();
      // Arrow moves and Return are put back for the next call, which then applies them to the new
      // rows. Typing and pressing Return in one frame therefore picks from the filtered list.
      s.moves = moves;
      s.activate_pending = ret;
      return;
    }
  std::vector<Row> rows;
  for (ecs::Entity child : world.children(p.rows))
    if (const auto* pr = world.get<PopRow>(child)) {
      const auto* h = world.get<ui::Hovered>(child);
      rows.push_back({pr->index, pr->key, child, h && h->value});
    }
  bool has_current = false;
  std::optional<std::size_t> current_pos;
  // The current value matters only while nothing is typed. With a query, has_current stays false
  // and Return may take the first match.
  if (p.query.empty()) {
    const form::spec::Shown shown = form::spec::ValueLookup{world}.for_entity(open.anchor).get(open.field.as_str());
    has_current = shown.value || shown.mixed;
    if (shown.value) {
      const std::string text = shown.text();
      const auto it = std::ranges::find_if(rows, [&](const Row& r) { return r.key == text; });
      if (it != rows.end()) current_pos = it->index;
    }
    // With neither a value nor a mix, a PickerCtl anchor still counts as having a current value,
    // so Return alone does not pick the first row there.
    if (!shown.value && !shown.mixed) has_current = world.has<form::PickerCtl>(open.anchor);
  }
  if (moves != 0 && !rows.empty()) {
    const auto n = static_cast<std::int64_t>(rows.size());
    // Starts from the highlighted row, else the current value, else just outside the list. With
    // five rows and neither, Down gives -1 + 1 = 0, the first row, and Up gives 5 - 1 = 4, the
    // last. Down from row 4 wraps to 0.
    const std::int64_t start = p.highlighted_row ? static_cast<std::int64_t>(*p.highlighted_row)
                               : current_pos    ? static_cast<std::int64_t>(*current_pos)
                               : moves < 1      ? n
                                                : -1;
    p.highlighted_row = static_cast<std::size_t>(euclid(start + moves, n));
    for (const Row& r : rows) set_selected(world, r.entity, r.index == *p.highlighted_row);
    const auto sel = std::ranges::find_if(rows, [&](const Row& r) { return r.index == *p.highlighted_row; });
    const auto rb = sel != rows.end() ? bounds(world, sel->entity) : std::nullopt;
    const auto cb = bounds(world, p.rows);
    if (rb && cb) {
      // Top is negative when the row starts above the visible list, bottom positive when it ends
      // below. A row fully in view adds nothing to the offset.
      const float top = rb->min.y - cb->min.y, bottom = rb->max.y - cb->max.y;
      const auto* cn = world.get<ui::ComputedNode>(p.rows);
      const auto* sp = world.get<ui::ScrollPosition>(p.rows);
      const float now = sp ? sp->offset.y : 0;
      // Bounds are physical pixels and the offset is logical, hence the factor: a row 12 px too
      // low at an inverse scale of 0.5 scrolls by 6. The node is known to exist here because
      // bounds needed it for cb.
      const float y = std::max(0.0f, now + (std::min(top, 0.0f) + std::max(bottom, 0.0f)) * cn->inverse_scale_factor);
      world.insert(p.rows, ui::ScrollPosition{{sp ? sp->offset.x : 0, y}});
    }
  }
  std::optional<std::string> keyboard_key;
  if (p.highlighted_row)
    for (const Row& r : rows)
      if (r.index == *p.highlighted_row) keyboard_key = r.key;
  std::optional<std::string> hovered_key;
  for (const Row& r : rows)
    if (r.hovered) {
      hovered_key = r.key;
      break;
    }
  std::optional<std::string> candidate = p.highlighted_key;
  // The pointer takes over only when the hovered row changes, so a resting mouse does not undo
  // arrow keys. When it leaves the rows, the highlight returns to the keyboard's row.
  if (hovered_key != p.hovered_key) {
    p.hovered_key = hovered_key;
    candidate = hovered_key ? hovered_key : keyboard_key;
  }
  const bool known = candidate && std::ranges::any_of(rows, [&](const Row& r) { return r.key == *candidate; });
  // Arrow keys win over hover within the same pass. A highlighted key that is no longer in the
  // list is replaced by the keyboard's row, or by none.
  if (moves != 0 || (candidate && !known) || (candidate && rows.empty())) candidate = keyboard_key;
  if (candidate != p.highlighted_key) {
    p.highlighted_key = candidate;
    const form::spec::Choice* c = candidate ? find_choice(*p.groups, *candidate) : nullptr;
    world.write_message(ChoiceHighlighted{c ? c->preview : std::nullopt, open.scope, candidate, open.field});
  }
  auto& s = world.init_resource<PopoverState>();
  if (!ret) {
    // Must match the highlight at the end of each pass. Otherwise the next popover_input would see
    // a difference, end the announcement and reset the highlight.
    s.announced = announcement(*s.open);
    return;
  }
  std::optional<std::string> picked;
  // Return follows the keyboard row and not the hovered one. Without such a row it takes the first
  // row, but only when there is no current value, so opening a picker and pressing Return leaves
  // an existing value alone.
  if (p.highlighted_row) {
    for (const Row& r : rows)
      if (r.index == *p.highlighted_row) picked = r.key;
  } else if (!has_current && !rows.empty()) {
    picked = rows.front().key;
  }
  // Copied because the action and close below work on the world that holds the open popover.
  const FieldId field = open.field;
  const auto scope = open.scope;
  if (picked) {
    world.write_message(ChoicePicked{*picked, field});
    const form::spec::Choice* c = find_choice(*p.groups, *picked);
    // A choice with an action sends its payload instead of an edit, and may keep the picker open
    // for further picks.
    if (c && c->action) {
      if (c->action->payload()) c->action->payload()->send(world);
      if (c->keeps_open) {
        auto& st = world.init_resource<PopoverState>();
        st.announced = announcement(*st.open);
        return;
      }
    } else {
      world.write_message(form::spec::FormEdit{field, tsr_model::props::PropValue::text(*picked), scope});
    }
  }
  auto& st = world.init_resource<PopoverState>();
  // Taken before close, then put back, so that announce_closed ends the preview in this pass and
  // does not leave it to the next one. This also runs when Return picked nothing.
  const auto last = announcement(*st.open);
  close(world);
  auto& after = world.init_resource<PopoverState>();
  after.announced = last;
  announce_closed(after, world);
}

// Handles hover first, then a pending submenu, arrows, Left, and Return or Right. Rows are marked
// after all of that, so they show the final highlight, and a chosen action is sent last.
void menu_input(ecs::World& world, std::int32_t moves, bool ret, bool left, bool right) {
  auto& state = world.init_resource<PopoverState>();
  menu::Tree& tree = std::get<Kind::Menu>(state.open->kind.v).tree;
  const auto hov = menu::hovered(world);
  // Acts only when the hovered item changes, so a still pointer does not override the keyboard.
  if (hov != tree.hovered) {
    tree.hovered = hov;
    if (hov && hov->level < tree.depth()) {
      menu::Level& lv = tree.levels[hov->level];
      const MenuItem* item = hov->index < lv.items.size() ? &lv.items[hov->index] : nullptr;
      const bool choosable = item && item->choosable();
      lv.highlight = choosable ? std::optional<std::size_t>(hov->index) : std::nullopt;
      // Hovering an item with children opens its submenu; moving to another kind of item cuts back
      // the levels beyond the hovered one.
      if (choosable && !item->children.empty()) tree.open(world, hov->level, hov->index, false);
      else if (lv.open_child) tree.truncate(world, hov->level + 1);
      for (std::size_t l = hov->level + 1; l < tree.depth(); ++l) tree.levels[l].highlight.reset();
    }
  }
  if (tree.pending_open) {
    const auto [l, i] = *tree.pending_open;
    // Cleared before opening, so one request opens one submenu.
    tree.pending_open.reset();
    tree.open(world, l, i, false);
  }
  if (moves != 0) {
    // Arrow keys work on the deepest open level.
    menu::Level& lv = tree.levels.back();
    std::vector<std::size_t> choosable;
    for (std::size_t i = 0; i < lv.items.size(); ++i)
      if (lv.items[i].choosable()) choosable.push_back(i);
    if (!choosable.empty()) {
      const auto n = static_cast<std::int64_t>(choosable.size());
      const auto at = lv.highlight ? std::ranges::find(choosable, *lv.highlight) : choosable.end();
      // Steps through choosable items only. If items 0, 2 and 5 are choosable and 2 is
      // highlighted, Down goes to position 2, item 5, and Down again wraps to item 0. With no
      // highlight, Down starts at the first and Up at the last.
      const std::int64_t pos = at != choosable.end() ? euclid((at - choosable.begin()) + moves, n)
                               : moves < 1           ? euclid(n + moves, n)
                                                     : euclid(moves - 1, n);
      lv.highlight = choosable[static_cast<std::size_t>(pos)];
      float top = 0;
      for (std::size_t i = 0; i < *lv.highlight; ++i) top += lv.items[i].height();
      const float visible = lv.rect.height() - 14;
      const auto* sp = world.get<ui::ScrollPosition>(lv.panel);
      const float s = sp ? sp->offset.y : 0;
      // Scrolls only as far as needed. With top 200 and visible 100, an offset of 0 becomes 200 +
      // 26 - 100 = 126, while an offset of 300 comes back to 200.
      const float y = std::min(std::max(s, top + 26 - visible), top);
      if (y != s) world.insert(lv.panel, ui::ScrollPosition{{sp ? sp->offset.x : 0, y}});
    }
  }
  // Left closes a submenu but never the root menu.
  if (left && tree.depth() >= 2) tree.close_level(world);
  std::optional<action::Action> chosen;
  bool has_chosen = false;
  if (ret || right) {
    menu::Level& lv = tree.levels.back();
    if (lv.highlight) {
      const MenuItem& item = lv.items[*lv.highlight];
      if (!item.children.empty()) {
        // Return and Right both open a submenu and pass true, where hover passes false. Right on
        // an item without children does nothing.
        tree.open(world, tree.depth() - 1, *lv.highlight, true);
      } else if (ret) {
        chosen = item.action;
        // Kept apart from the action because an item may have none; choosing it still closes the
        // menu.
        has_chosen = true;
      }
    } else if (right) {
      // Right with no highlight enters the level at its first enabled item that is not a
      // separator. Return does nothing in that case.
      const auto it = std::ranges::find_if(lv.items, [](const MenuItem& m) { return !m.is_separator() && !m.disabled; });
      if (it != lv.items.end()) lv.highlight = static_cast<std::size_t>(it - lv.items.begin());
    }
  }
  for (const menu::Level& lv : tree.levels)
    for (std::size_t i = 0; i < lv.rows.size(); ++i)
      if (lv.rows[i]) set_selected(world, *lv.rows[i], lv.highlight == i || lv.open_child == i);
  if (has_chosen) {
    // The action was copied out of the menu item, and its message is sent before close takes the
    // menu down.
    if (chosen && chosen->payload()) chosen->payload()->send(world);
    close(world);
  }
}

}  // namespace

// Ends the last announcement with a message that has no key. The stored value is cleared first, so
// a second call sends nothing.
void announce_closed(PopoverState& state, ecs::World& world) {
  auto taken = std::move(state.announced);
  state.announced.reset();
  if (taken) world.write_message(ChoiceHighlighted{std::nullopt, std::get<2>(*taken), std::nullopt, std::get<0>(*taken)});
}

// Collects the keys of the frame, deals with dismissal and stale popovers, ends an outdated
// announcement and then passes moves and Return to the handler for the open kind. Keys are read
// even with nothing open, so old presses do not reach a popover opened later.
void popover_input(ecs::World& world) {
  auto& cursors = world.init_resource<InputCursors>();
  // Works on a copy of the cursor and stores it afterwards, so no reference into the resource is
  // held while the world is read.
  auto keys_cursor = cursors.keys;
  const auto presses = keyboard::read_presses(world, keys_cursor);
  world.init_resource<InputCursors>().keys = keys_cursor;
  auto* state = &world.init_resource<PopoverState>();
  // Picks up a Return that picker postponed when it refilled its list.
  bool ret = std::exchange(state->activate_pending, false);
  std::int32_t key_moves = 0;
  bool left = false, right = false, escape = false;
  for (const keyboard::KeyedEvent& k : presses) {
    const window::Key key = keyboard::control_arrow(k.modifiers, k.event).value_or(k.event.logical_key);
    const bool nav = k.modifiers.allows_list_navigation();
    // Presses in one frame add up: Down, Down, Up moves by one. Arrows need modifiers that allow
    // list navigation, while Enter and Escape count with any.
    if (key.is_named("ArrowDown")) key_moves += nav ? 1 : 0;
    else if (key.is_named("ArrowUp")) key_moves -= nav ? 1 : 0;
    else if (key.is_named("ArrowLeft")) left = left || nav;
    else if (key.is_named("ArrowRight")) right = right || nav;
    else if (key.is_named("Enter")) ret = true;
    else if (key.is_named("Escape")) escape = true;
  }
  // Set before anything closes, so the same key press stays blocked for other readers even once no
  // popover is open. Return in a form popover is left out.
  if (state->open && (escape || (ret && !std::holds_alternative<Kind::Form>(state->open->kind.v))))
    state->hold("popover-key", true);
  const bool dismiss = std::exchange(state->dismiss_pending, false);
  state->refresh = false;
  if (dismiss || (state->parent && stale(world, *state->parent))) close_all(world);
  // Fetched again because close_all may have changed the state.
  state = &world.init_resource<PopoverState>();
  const bool open_stale = state->open && stale(world, *state->open);
  // Adds moves queued through move_highlight or postponed by picker, and clears them even if no
  // popover is open to use them.
  const std::int32_t moves = key_moves + std::exchange(state->moves, 0);
  const auto current = state->open ? announcement(*state->open) : std::nullopt;
  // A difference means the announced picker closed or gave way to another one. The old preview is
  // ended, and clearing the key lets the open picker announce its highlight afresh.
  if (!same_announcement(state->announced, current)) {
    announce_closed(*state, world);
    if (state->open)
      if (auto* p = std::get_if<Kind::Picker>(&state->open->kind.v)) p->highlighted_key.reset();
  }
  if (!state->open) return;
  if (escape || dismiss || open_stale) {
    auto* m = std::get_if<Kind::Menu>(&state->open->kind.v);
    // Escape in a submenu goes back one level and keeps the menu open; a dismissal closes it
    // whole.
    if (!dismiss && m && m->tree.depth() >= 2) {
      m->tree.close_level(world);
    } else {
      close(world);
      announce_closed(world.init_resource<PopoverState>(), world);
      return;
    }
  }
  if (std::holds_alternative<Kind::Picker>(state->open->kind.v)) picker(world, moves, ret);
  else if (std::holds_alternative<Kind::Menu>(state->open->kind.v)) menu_input(world, moves, ret, left, right);
  else if (std::holds_alternative<Kind::Color>(state->open->kind.v) && ret) {
    // A copy, so that accept_hex can write to the world without relying on the stored popover. Its
    // result is ignored because Return closes the popover in both cases.
    const Open open = *state->open;
    (void)accept_hex(world, open);
    close(world);
  }
}

// Adds up the frame's wheel events, finds one hovered scrollable node and moves its offset within
// its limits.
void scroll_wheel(ecs::World& world) {
  auto& cursors = world.init_resource<InputCursors>();
  ui::Vec2 delta{};
  if (auto* q = world.messages<window::MouseWheel>())
    cursors.wheel.read(*q, [&](const window::MouseWheel& m) {
      // Line steps are turned into pixels, so three lines count as 84.
      const float k = m.unit == window::MouseScrollUnit::Line ? 28.0f : 1.0f;
      delta = delta + ui::Vec2{m.x * k, m.y * k};
    });
  if (delta.x == 0 && delta.y == 0) return;
  std::optional<ecs::Entity> best;
  bool best_x = false;
  float best_delta = 0, best_area = 0;
  for (auto [e, hovered, node, cn] :
       world.query<ecs::Entity, const ui::Hovered, const ui::Node, const ui::ComputedNode, ecs::With<Scrollable>>()) {
    if (!hovered.value) continue;
    const bool horizontal = node.overflow.x == ui::OverflowAxis::Scroll && node.overflow.y != ui::OverflowAxis::Scroll;
    const bool use_x = horizontal;
    // A node that scrolls only sideways also accepts a plain vertical wheel, as long as there is
    // no horizontal movement.
    const float d = horizontal ? (delta.x != 0 ? delta.x : delta.y) : delta.y;
    if (d == 0) continue;
    const float area = cn.size.x * cn.size.y;
    // The smallest hovered node wins, so a list inside a scrolling panel scrolls before the panel
    // does.
    if (!best || area < best_area) best = e, best_x = use_x, best_delta = d, best_area = area;
  }
  if (!best) return;
  const auto* cn = world.get<ui::ComputedNode>(*best);
  // The furthest offset in logical pixels: content 900 and size 500 at an inverse scale of 0.5
  // allow 200. Content that fits gives 0, which also keeps the clamp range valid.
  const float limit = std::max(0.0f, ((best_x ? cn->content_size.x - cn->size.x : cn->content_size.y - cn->size.y)) *
                                         cn->inverse_scale_factor);
  const auto* sp = world.get<ui::ScrollPosition>(*best);
  ui::Vec2 at = sp ? sp->offset : ui::Vec2{};
  (best_x ? at.x : at.y) = std::clamp((best_x ? at.x : at.y) - best_delta, 0.0f, limit);
  world.insert(*best, ui::ScrollPosition{at});
}

void PopoverInputPlugin::build(ecs::App& app) {
  app.init_resource<PopoverState>();
  // Last is the end of the frame, so systems in the earlier schedules still see the frame's holds.
  app.add_systems(ecs::Last, ecs::system("tsr_design::context::release_hold", &context::release_hold));
}

}  // namespace tsr_design::popover

namespace tsr_design::context {

void release_hold(ecs::World& world) {
  // Only these names end with the frame. A hold under another name stays until its owner releases
  // it, which then leaves "popover-close" behind.
  static constexpr std::string_view frame[] = {"context-press", "popover-key", "popover-close"};
  if (auto* s = world.get_resource<popover::PopoverState>()) s->release_frame_holds(frame);
}

}  // namespace tsr_design::context
