// Opening, placing, filling and closing popovers.
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>

#include "form/build.hpp"
#include "popover_color.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/elide.hpp"
#include "tsr_design/form/commit.hpp"
#include "tsr_design/form/context.hpp"
#include "tsr_design/form/controls.hpp"
#include "tsr_design/hover.hpp"
#include "tsr_design/icons.hpp"
#include "tsr_design/motion.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/rank.hpp"
#include "tsr_design/surfaces.hpp"
#include "tsr_design/tab.hpp"
#include "tsr_design/tokens.hpp"
#include "ui/editable.hpp"
#include "ui/focus.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"
#include "window/window.hpp"

namespace tsr_design::surfaces {

// Turns an existing node into a popover panel. It changes only the direction, border and overflow
// of the ui::Node, so the position, size and padding that place_at set before the call survive.
// The z index of 1001 puts the panel just above the backdrop's 1000; stack_z overwrites both for a
// child popover.
void popup_surface(ecs::World& world, ecs::Entity node) {
  if (auto n = world.get_mut<ui::Node>(node)) {
    (*n)->flex_direction = ui::FlexDirection::Column;
    (*n)->border = ui::UiRect::all(ui::Val::px(1));
    (*n)->overflow = ui::Overflow::clip();
  }
  world.insert(node, ui::BorderRadius::px(10));
  world.insert(node, tokens::Bg{4});
  world.insert(node, tokens::BorderTok{53});
  world.insert(node, tokens::ShadowTok{5});
  world.insert(node, ui::GlobalZIndex{1001});
}

// Gives a row its centring, its token colours for rest, hover and selection, and its starting
// selected state. The zero shrink keeps rows at full height in a list that is too tall, so the
// list scrolls instead of squashing them.
void popup_row(ecs::World& world, ecs::Entity node, bool selected) {
  if (auto n = world.get_mut<ui::Node>(node)) {
    (*n)->align_items = ui::Align::Center;
    (*n)->flex_shrink = 0;
  }
  world.insert(node, ui::BorderRadius::px(5));
  world.insert(node, tokens::Bg{63});
  world.insert(node, tokens::HoverBg{24});
  world.insert(node, tokens::SelectedBg{27});
  world.insert(node, tokens::Selected{selected});
}

}  // namespace tsr_design::surfaces

namespace tsr_design::popover {

using tokens::Tok;
using Click = ui::Pointer<ui::Click>;
using form::build::Wrap;

namespace {

ecs::Entity spawn_node(ecs::World& world, ecs::Entity parent, ui::Node n) {
  return form::build::node(world, parent, std::move(n));
}

// The logical window size and the interface scale used for placing. The defaults stand in when the
// primary window or the root font size cannot be read.
struct Frame {
  float w = 1400, h = 900, s = 1;
};

Frame frame(const ecs::World& world) {
  Frame f;
  // A root font size of 20 px is scale 1, so 25 px gives 1.25.
  if (const auto* root = world.get_resource<ui::RootFontSize>()) f.s = root->px / 20;
  if (const auto primary = window::resolve(const_cast<ecs::World&>(world), window::WindowRef::primary_window()))
    if (const auto* win = world.get<window::Window>(*primary)) {
      f.w = win->resolution.width();
      f.h = win->resolution.height();
    }
  return f;
}

// Marks the control a popover hangs from while that popover is open. Dead anchors and anchors
// without a Selected component are passed over, and rows of pickers and menus are left alone, so
// opening or closing a popover never touches their own selection state.
void select_anchor(ecs::World& world, ecs::Entity anchor, bool on) {
  if (!world.is_alive(anchor) || world.has<PopRow>(anchor) || world.has<menu::MenuRow>(anchor)) return;
  if (auto sel = world.get_mut<tokens::Selected>(anchor)) sel->set_if_neq(tokens::Selected{on});
}

// Stops a focus request at this entity, so that a press on the panel or backdrop does not bubble
// further up.
void keep_focus(ecs::World& world, ecs::Entity e) {
  world.observe(e, [](ecs::Trigger<ui::AcquireFocus>& t) { t.propagate(false); });
}

// The right edge follows the anchor's, 8 px inside the window; 4 px below,
// or above when it does not fit below.
std::pair<float, float> flip(const ui::Rect& a, float w, float h, const Frame& f) {
  // The upper bound is never less than 8, because std::clamp needs its low bound not to exceed the
  // high one, even when the popover is wider than the window.
  const float max_x = std::max(f.w - w - 8, 8.0f);
  // With a width of 260, an anchor ending at 500 gives x = 240, while one ending at 200 gives -60,
  // which is clamped to 8.
  const float x = std::clamp(a.max.x - w, 8.0f, max_x);
  float y = a.max.y + 4;
  // In a 900 px high window an anchor from 574 to 600 with a height of 420 would end at 1024, past
  // 892, so y becomes 574 - 4 - 420 = 150. When there is too little room above as well, y stops at
  // 8 and the panel may cover the anchor.
  if (y + h > f.h - 8) y = std::max(a.min.y - 4 - h, 8.0f);
  return {x, y};
}

// Lifts a child popover over the form it was opened from. The form keeps panel 1001 and backdrop
// 1000, so the child's backdrop at 1002 covers the form too, and a click on the form closes just
// the child. It must run after place_at, which sets the unstacked values. The pair is panel first,
// backdrop second.
void stack_z(ecs::World& world, std::pair<ecs::Entity, ecs::Entity> pb, bool stacked) {
  if (!stacked) return;
  world.insert(pb.first, ui::GlobalZIndex{1003});
  world.insert(pb.second, ui::GlobalZIndex{1002});
}

std::string lower(std::string_view s) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

// Fills a choice row from left to right: check mark, picture, colour disc, swatch strip, label,
// font sample, subtitle pill. The pieces it spawns as boxes ignore the pointer, so that hover and
// clicks land on the row, where observe_choice listens.
void row_content(ecs::World& world, ecs::Entity row, ecs::Entity list, bool current, const form::spec::Choice& c) {
  // The slot is spawned for every row, even without a check mark, so that labels line up whether
  // or not a row is the current one.
  ui::Node slot;
  slot.width = ui::Val::px(16);
  slot.flex_shrink = 0;
  const ecs::Entity check = spawn_node(world, row, slot);
  world.insert(check, ui::Pickable::ignore());
  if (current) icons::spawn_icon(world, check, *icons::Icon::from_name("check"), Tok(23), 14);
  // Pictures are shown by their placeholder until image nodes come.
  if (c.image) icons::spawn_icon(world, row, *icons::Icon::from_name("image"), Tok(16), 16);
  if (c.color) {
    ui::Node d;
    d.width = ui::Val::px(10);
    d.height = ui::Val::px(10);
    d.flex_shrink = 0;
    const ecs::Entity disc = spawn_node(world, row, d);
    world.insert(disc, ui::BorderRadius::max());
    // A colour text that color_of cannot turn into a colour leaves the disc transparent instead of
    // failing; the swatches below do the same.
    world.insert(disc, ui::BackgroundColor{form::controls::color_of(*c.color).value_or(ui::Color::none())});
    world.insert(disc, ui::Pickable::ignore());
  }
  // The first swatch paints the strip itself and the others become small bars on it, so four
  // swatches give a background and three bars.
  if (!c.swatches.empty()) {
    ui::Node s;
    s.height = ui::Val::px(18);
    s.padding = ui::UiRect::horizontal(ui::Val::px(3));
    s.column_gap = ui::Val::px(2);
    s.align_items = ui::Align::Center;
    const ecs::Entity strip = spawn_node(world, row, s);
    world.insert(strip, ui::BorderRadius::px(3));
    world.insert(strip, ui::BackgroundColor{form::controls::color_of(c.swatches[0]).value_or(ui::Color::none())});
    world.insert(strip, ui::Pickable::ignore());
    for (std::size_t i = 1; i < c.swatches.size(); ++i) {
      ui::Node b;
      b.width = ui::Val::px(5);
      b.height = ui::Val::px(8);
      const ecs::Entity bar = spawn_node(world, strip, b);
      world.insert(bar, ui::BorderRadius::px(1));
      world.insert(bar, ui::BackgroundColor{form::controls::color_of(c.swatches[i]).value_or(ui::Color::none())});
      world.insert(bar, ui::Pickable::ignore());
    }
  }
  const Tok fg = c.disabled ? Tok(17) : Tok(14);
  // The label takes the room the other pieces leave and elides in it, so
  // a long label never pushes the subtitle's pill past the row's end.
  ui::Node g;
  g.flex_grow = 1;
  g.min_width = ui::Val::zero();
  g.overflow = ui::Overflow::clip();
  const ecs::Entity grow = spawn_node(world, row, g);
  world.insert(grow, ui::Pickable::ignore());
  ui::Node shrinks;
  shrinks.min_width = ui::Val::zero();
  const ecs::Entity label =
      form::build::text(world, grow, c.label, tokens::ty::body(), fg, Wrap::No, std::move(shrinks));
  world.insert(label, elide::Elide::new_(c.label));
  // The box gets an empty text and a PickerFontSample naming the family and the list it sits in;
  // nothing is drawn in the sample font here.
  if (c.sample_family) {
    ui::Node b;
    b.width = ui::Val::px(59);
    b.height = ui::Val::px(26);
    b.overflow = ui::Overflow::clip();
    b.align_items = ui::Align::Center;
    const ecs::Entity box = spawn_node(world, row, b);
    world.insert(box, PickerFontSample{*c.sample_family, list, 13});
    world.insert(box, ui::Pickable::ignore());
    form::build::text(world, box, "", tokens::ty::body(), Tok(15), Wrap::No);
  }
  if (!c.subtitle.empty()) pill(world, row, c.subtitle);
}

// Hooks up a click on a choice row. The handler captures copies of the action, value and field,
// because it runs long after the caller's references are gone.
void observe_choice(ecs::World& world, ecs::Entity row, const form::spec::Choice& c, const FieldId& field) {
  world.observe(row, [action = c.action, value = c.value, field, disabled = c.disabled,
                      keeps_open = c.action && c.keeps_open](ecs::Trigger<Click>& t, ecs::World& w) {
    // Propagation stops before the disabled test, so a click on a disabled row is swallowed and
    // the popover stays open.
    t.propagate(false);
    if (disabled) return;
    w.write_message(ChoicePicked{value, field});
    auto& state = w.init_resource<PopoverState>();
    // ChoicePicked goes out for every enabled choice, but FormEdit only for one without an action:
    // an action's payload replaces the edit. The edit takes its scope from the open popover, so it
    // has to be written before close clears that record.
    if (action) {
      if (action->payload()) action->payload()->send(w);
    } else {
      w.write_message(form::spec::FormEdit{field, tsr_model::props::PropValue::text(value),
                                           state.open ? state.open->scope : std::nullopt});
    }
    if (!keeps_open) close(w);
  });
}

}  // namespace

// Gives the anchor's rectangle in logical pixels, the unit flip and the menu placing work in. With
// an inverse scale factor of 0.5, a centre at 400 and a size of 100 become a centre at 200 and a
// size of 50, so the edges lie at 175 and 225.
ui::Rect anchor_rect(const ecs::World& world, ecs::Entity anchor) {
  const auto* cn = world.get<ui::ComputedNode>(anchor);
  const auto* gt = world.get<ui::UiGlobalTransform>(anchor);
  // An anchor that is gone or has no layout still yields a 10 px square around (200, 200), so the
  // popover opens somewhere visible.
  if (!cn || !gt) return ui::Rect{{195, 195}, {205, 205}};
  const float inv = cn->inverse_scale_factor;
  return ui::Rect::from_center_size(gt->translation() * inv, cn->size * inv);
}

// Writes out the edit still pending in a focused field of the open form popover. It does nothing
// unless the topmost popover is a form and the focus lies inside its panel, so a field elsewhere
// in the window is not committed by mistake.
void commit_form_field(ecs::World& world) {
  const auto* state = world.get_resource<PopoverState>();
  if (!state || !state->open || !std::holds_alternative<Kind::Form>(state->open->kind.v)) return;
  const ecs::Entity panel = state->open->panel;
  const form::PendingField pending{world};
  const auto focused = pending.focused();
  if (!focused) return;
  bool inside = false;
  // Climbs from the focused field through its ancestors until it meets the panel or runs out of
  // parents.
  for (auto p = world.parent(*focused); p && !inside; p = world.parent(*p)) inside = *p == panel;
  if (!inside) return;
  if (auto edit = pending.edit()) world.write_message(std::move(*edit));
}

// Spawns the two root nodes every popover here is made of and returns them as panel, then
// backdrop. Callers add the content, and must store both in PopoverState so that close can despawn
// them; neither is a child of the other.
std::pair<ecs::Entity, ecs::Entity> place_at(ecs::World& world, float x, float y, float w, float p) {
  ui::Node b;
  b.position_type = ui::PositionType::Absolute;
  b.left = ui::Val::zero();
  b.top = ui::Val::zero();
  b.width = ui::Val::vw(100);
  b.height = ui::Val::vh(100);
  const ecs::Entity backdrop = world.spawn(b, ui::BackgroundColor{ui::Color::none()}, ui::GlobalZIndex{1000});
  // A press or click outside the panel closes the popover and reaches
  // nothing beneath; a form popover's field keeps its typed text.
  world.observe(backdrop, [](ecs::Trigger<Click>& t, ecs::World& w) {
    t.propagate(false);
    // The commit has to come before close, which despawns the panel together with the field being
    // typed in.
    commit_form_field(w);
    close(w);
  });
  world.observe(backdrop, [](ecs::Trigger<ui::Pointer<ui::Press>>& t) { t.propagate(false); });
  keep_focus(world, backdrop);
  ui::Node n;
  n.position_type = ui::PositionType::Absolute;
  n.left = ui::Val::px(x);
  n.top = ui::Val::px(y);
  n.width = ui::Val::px(w);
  // This is the default limit: open_picker raises it when a preview pane is shown, and open_form
  // replaces it with its own.
  n.max_height = ui::Val::px(420);
  n.padding = ui::UiRect::all(ui::Val::px(p));
  const ecs::Entity panel = world.spawn(n);
  surfaces::popup_surface(world, panel);
  // These are the values animate_pop computes at the start of its easing, so the first frame does
  // not jump. The transform must be present, since animate_pop only visits entities that have both
  // it and PopIn.
  world.insert(panel, ui::UiTransform{ui::Val2::px(0, -4), {0.98f, 0.98f}, 0});
  world.insert(panel, PopIn{0});
  world.insert(panel, tab::TabScope{});
  world.observe(panel, [](ecs::Trigger<Click>& t) { t.propagate(false); });
  world.observe(panel, [](ecs::Trigger<ui::Pointer<ui::Press>>& t) { t.propagate(false); });
  keep_focus(world, panel);
  return {panel, backdrop};
}

// Makes room for a new popover and tells whether it stacks. If the anchor lies inside the panel of
// an open form, that form is kept as the parent and true is returned; otherwise everything is
// closed. At most two popovers are thus open at once, a form and one child.
bool prepare_child(ecs::World& world, ecs::Entity anchor) {
  auto& state = world.init_resource<PopoverState>();
  // When a child is open the form sits in parent, otherwise it can only be in open, so this picks
  // the lowest popover.
  const std::optional<Open>& top = state.parent ? state.parent : state.open;
  bool inside = false;
  if (top && std::holds_alternative<Kind::Form>(top->kind.v))
    for (auto p = world.parent(anchor); p && !inside; p = world.parent(*p)) inside = *p == top->panel;
  if (!inside) {
    close_all(world);
    return false;
  }
  // Closing an existing child moves the form from parent back to open, which is where the next
  // lines expect it.
  if (state.parent) close(world);
  auto& s = world.init_resource<PopoverState>();
  s.parent = std::move(s.open);
  // A moved-from optional still counts as holding a value, so without the reset the state would
  // seem to have an open popover with hollow contents.
  s.open.reset();
  return true;
}

ecs::Entity pill(ecs::World& world, ecs::Entity parent, std::string_view text) {
  ui::Node n;
  n.padding = ui::UiRect::horizontal(ui::Val::px(5));
  n.border = ui::UiRect::all(ui::Val::px(1));
  // The pill keeps its full width; when a row is tight, the label beside it gives way.
  n.flex_shrink = 0;
  const ecs::Entity p = spawn_node(world, parent, n);
  world.insert(p, tokens::BorderTok{11});
  world.insert(p, ui::BorderRadius::px(4));
  world.insert(p, ui::Pickable::ignore());
  form::build::text(world, p, std::string(text), tokens::ty::tag(), Tok(16), Wrap::No);
  return parent;
}

// Rebuilds the rows of a picker for a query and returns how many choices are shown, disabled ones
// included. Existing rows are despawned first, so it can be called again on the same list as the
// query changes.
std::size_t fill_list(ecs::World& world, ecs::Entity rows, const std::vector<ChoiceGroup>& groups,
                      std::string_view query, bool rank, const std::optional<std::string>& current,
                      const FieldId& field) {
  const std::string q = lower(query);
  // The children are copied into a vector because despawning a child alters the list being walked.
  for (ecs::Entity child : std::vector<ecs::Entity>(world.children(rows).begin(), world.children(rows).end()))
    world.despawn(child);
  // The titles and choice pointers refer into groups and are used only within this call, so groups
  // must stay alive and unchanged until it returns.
  std::vector<std::pair<std::string_view, std::vector<const form::spec::Choice*>>> shown;
  // Ranking merges the matches into one untitled group in order of relevance. Without ranking, or
  // with a query that normalizes to nothing, the groups keep their order and titles, and a choice
  // stays if its label or subtitle contains the lowercased query.
  if (rank && !rank::normalized(query).empty()) {
    shown.emplace_back("", rank::ranked(groups, query));
  } else {
    for (const ChoiceGroup& g : groups) {
      std::vector<const form::spec::Choice*> kept;
      for (const auto& c : g.choices)
        if (q.empty() || lower(c.label).find(q) != std::string::npos || lower(c.subtitle).find(q) != std::string::npos)
          kept.push_back(&c);
      shown.emplace_back(g.title, std::move(kept));
    }
  }
  std::size_t count = 0;
  std::uint32_t index = 0;
  for (const auto& [title, choices] : shown) {
    if (choices.empty()) continue;
    if (!title.empty()) {
      ui::Node h;
      h.height = ui::Val::px(26);
      h.flex_shrink = 0;
      h.padding = ui::UiRect{ui::Val::px(8), ui::Val::px(8), ui::Val::px(8), ui::Val::zero()};
      const ecs::Entity head = spawn_node(world, rows, h);
      world.insert(head, ui::Pickable::ignore());
      form::build::text(world, head, std::string(title), tokens::ty::small(), Tok(16), Wrap::No);
    }
    for (const form::spec::Choice* c : choices) {
      ui::Node n;
      n.height = ui::Val::px(26);
      n.padding = ui::UiRect{ui::Val::px(4), ui::Val::px(8), ui::Val::zero(), ui::Val::zero()};
      n.column_gap = ui::Val::px(6);
      const ecs::Entity row = spawn_node(world, rows, n);
      // Selection starts off for every row, the current one included; the current value is shown
      // by its check mark instead.
      surfaces::popup_row(world, row, false);
      world.insert(row, tokens::Disabled{c->disabled});
      observe_choice(world, row, *c, field);
      row_content(world, row, rows, current && *current == c->value, *c);
      // Only enabled rows get a PopRow, and their indexes run without gaps. Of three choices with
      // the middle one disabled, the first and last get 0 and 1, while the returned count is 3.
      if (!c->disabled) world.insert(row, PopRow{c->value, index++});
      ++count;
    }
  }
  if (count == 0) {
    ui::Node n;
    n.height = ui::Val::px(26);
    n.flex_shrink = 0;
    n.align_items = ui::Align::Center;
    n.padding = ui::UiRect::horizontal(ui::Val::px(8));
    const ecs::Entity e = spawn_node(world, rows, n);
    world.insert(e, ui::Pickable::ignore());
    form::build::text(world, e, "No match for \u201C" + q + "\u201D", tokens::ty::body(), Tok(16), Wrap::No);
  }
  return count;
}

// ---------------------------------------------------------------- opening

namespace {

// Looks up the value the anchor's form shows for the field. A dead anchor or a field without a
// value gives nullopt, and then no row gets a check mark.
std::optional<std::string> current_value(ecs::World& world, ecs::Entity anchor, const FieldId& field) {
  if (!world.is_alive(anchor)) return std::nullopt;
  const form::spec::Shown shown = form::spec::ValueLookup{world}.for_entity(anchor).get(field.as_str());
  if (!shown.value) return std::nullopt;
  return shown.text();
}

std::size_t total(const std::vector<ChoiceGroup>& groups) {
  std::size_t n = 0;
  for (const auto& g : groups) n += g.choices.size();
  return n;
}

std::string count_text(std::size_t shown, std::size_t all) {
  return std::to_string(shown) + " of " + std::to_string(all);
}

// Opens a list of choices. It measures and places the panel first, then adds the optional preview,
// title and search row, the scrolling list and the footer, and records everything in PopoverState
// at the end. The frame is taken by value because the anchor's render target may replace its size.
void open_picker(ecs::World& world, OpenPicker m, Frame f) {
  const bool stacked = prepare_child(world, m.anchor);
  std::shared_ptr<const std::vector<ChoiceGroup>> groups;
  // Choices registered for the field win over the groups carried by the message, and they are
  // shared by pointer rather than copied.
  if (const auto* pc = world.get_resource<PickerChoices>()) groups = pc->get(m.field.as_str());
  const bool shared = groups != nullptr;
  if (!groups) groups = std::make_shared<const std::vector<ChoiceGroup>>(std::move(m.groups));
  const std::size_t n = total(*groups), g = groups->size();
  const bool searchable = shared || n >= 10;
  const float heading = m.title.empty() ? 0.0f : 28.0f;
  // Estimates the height for placing: 26 px per choice and per group, 58 for the search row and
  // footer, the heading, and 14 for padding and border. Three choices in one untitled group give
  // 78 + 26 + 14 = 118. Shared choices always reserve the full 420.
  const float h = shared ? 420.0f
                         : std::min(26.0f * static_cast<float>(n) + 26.0f * static_cast<float>(g) + (n > 9 ? 58.0f : 0) +
                                        heading + 14,
                                    420.0f);
  // An anchor may be drawn to a target other than the primary window, so that target's size
  // decides the placing. A target with a zero side is ignored and the window's size stays.
  if (const auto* target = world.get<ui::ComputedUiRenderTargetInfo>(m.anchor)) {
    const ui::Vec2 size = target->logical_size();
    if (std::min(size.x, size.y) > 0) f.w = size.x, f.h = size.y;
  }
  const float w = std::min(260 * f.s, std::max(f.w - 16, 1.0f));
  const auto* preview_keys = world.get_resource<PickerPreviewKeys>();
  const bool previewed = preview_keys && preview_keys->contains(m.field.as_str());
  // The pane spans the panel inside its 6 px padding and 1 px border.
  const float pane_w = std::max(w - 14, 1.0f), pane_h = pane_w * 9 / 16;
  // For a 260 px panel the pane is 246 px wide and 138.375 px high, so placing allows 144.375 px
  // more, including the 6 px gap below the pane.
  const float full_h = previewed ? h + pane_h + 6 : h;
  const auto [x, y] = flip(anchor_rect(world, m.anchor), w, full_h, f);
  const auto pb = place_at(world, x, y, w, 6);
  stack_z(world, pb, stacked);
  const auto current = current_value(world, m.anchor, m.field);
  // The height limit grows by the pane and its gap, so the rest of the panel keeps the usual 420
  // px.
  if (previewed) {
    (*world.get_mut<ui::Node>(pb.first))->max_height = ui::Val::px(420 + pane_h + 6);
    ui::Node p;
    p.width = ui::Val::px(pane_w);
    p.height = ui::Val::px(pane_h);
    p.flex_shrink = 0;
    p.margin = ui::UiRect::bottom_(ui::Val::px(6));
    const ecs::Entity pane = spawn_node(world, pb.first, p);
    world.insert(pane, ui::BorderRadius::px(6));
    world.insert(pane, tokens::Bg{9});
    world.insert(pane, ui::ImageNode{});
    world.insert(pane, ui::Pickable::ignore());
    world.insert(pane, PickerPreview{m.field, current});
  }
  // The panel and backdrop have no parent to take a camera from, so both are given the anchor's;
  // otherwise they could appear on a different target than the control that opened them.
  if (const auto* cam = world.get<ui::ComputedUiTargetCamera>(m.anchor)) {
    world.insert(pb.first, ui::UiTargetCamera{cam->camera});
    world.insert(pb.second, ui::UiTargetCamera{cam->camera});
  }
  if (!m.title.empty()) {
    ui::Node t;
    t.height = ui::Val::px(28);
    t.flex_shrink = 0;
    t.padding = ui::UiRect::horizontal(ui::Val::px(8));
    t.align_items = ui::Align::Center;
    form::build::text(world, spawn_node(world, pb.first, t), m.title, tokens::ty::strong(), Tok(14), Wrap::No);
  }
  std::optional<ecs::Entity> search;
  ecs::Entity count{};
  if (searchable) {
    ui::Node r;
    r.height = ui::Val::px(28);
    r.flex_shrink = 0;
    r.padding = ui::UiRect::horizontal(ui::Val::px(8));
    r.column_gap = ui::Val::px(6);
    r.margin = ui::UiRect::bottom_(ui::Val::px(4));
    r.align_items = ui::Align::Center;
    const ecs::Entity row = spawn_node(world, pb.first, r);
    world.insert(row, ui::BorderRadius::px(6));
    world.insert(row, tokens::Bg{8});
    icons::spawn_icon(world, row, *icons::Icon::from_name("search"), Tok(16), 14);
    ui::Node fn;
    fn.flex_grow = 1;
    fn.min_width = ui::Val::zero();
    const ecs::Entity field = spawn_node(world, row, fn);
    world.insert(field, ui::EditableText{});
    world.insert(field, ui::TextFont(tokens::ty::body()));
    world.insert(field, ui::TextLayout{ui::Justify::Left, ui::LineBreak::NoWrap});
    world.insert(field, tokens::Fg{14});
    search = field;
    count = form::build::text(world, row, count_text(n, n), tokens::tabular(tokens::ty::small()), Tok(16), Wrap::No);
    // Focus moves to the search field at once, so typing filters without a click first.
    world.init_resource<ui::InputFocus>().set(field);
  }
  ui::Node l;
  l.flex_direction = ui::FlexDirection::Column;
  l.overflow = ui::Overflow{ui::OverflowAxis::Visible, ui::OverflowAxis::Scroll};
  l.flex_grow = 1;
  l.flex_shrink = 1;
  // A flex child does not normally shrink below its content. A zero minimum lets the list shrink
  // to the height limit and scroll.
  l.min_height = ui::Val::zero();
  const ecs::Entity rows = spawn_node(world, pb.first, l);
  world.insert(rows, Scrollable{});
  if (searchable) {
    ui::Node ft;
    ft.height = ui::Val::px(26);
    ft.flex_shrink = 0;
    ft.padding = ui::UiRect::horizontal(ui::Val::px(8));
    // The negative margins cancel the panel's 6 px padding, so the footer and its top line reach
    // the panel's edges.
    ft.margin = ui::UiRect{ui::Val::px(-6), ui::Val::px(-6), ui::Val::px(4), ui::Val::px(-6)};
    ft.border = ui::UiRect::top_(ui::Val::px(1));
    ft.column_gap = ui::Val::px(12);
    ft.align_items = ui::Align::Center;
    const ecs::Entity footer = spawn_node(world, pb.first, ft);
    world.insert(footer, tokens::BorderTok{11});
    for (const char* hint : {"\u2191\u2193 choose", "\u23CE apply", "esc close"})
      form::build::text(world, footer, hint, tokens::ty::small(), Tok(16), Wrap::No);
  }
  fill_list(world, rows, *groups, "", m.rank, current, m.field);
  // This must follow prepare_child: closing an earlier popover clears the mark on its anchor,
  // which may be this same one.
  select_anchor(world, m.anchor, true);
  Kind::Picker k;
  k.groups = groups;
  k.rows = rows;
  k.search_field = search;
  k.count_label = count;
  k.rank = m.rank;
  auto& state = world.init_resource<PopoverState>();
  state.open = Open{form::context::ScopeLookup{world}.of(m.anchor), Kind{std::move(k)}, pb.first, pb.second, m.anchor,
                    m.field};
}

// Builds the menu tree in the placed panel and records it as the open popover. The rectangle is
// the visible part of the menu, and base equals the panel's z index, 1001 or 1003 when stacked.
// Menus carry no scope and no field.
void record_menu(ecs::World& world, std::pair<ecs::Entity, ecs::Entity> pb, std::vector<MenuItem> items,
                 menu::Rect rect, std::int32_t base, const Frame& f, ecs::Entity anchor) {
  menu::Tree tree(world, pb.first, std::move(items), rect, base, {f.w, f.h}, f.s);
  select_anchor(world, anchor, true);
  world.init_resource<PopoverState>().open = Open{std::nullopt, Kind{Kind::Menu{std::move(tree)}}, pb.first, pb.second,
                                                  anchor, FieldId{}};
}

void open_menu(ecs::World& world, OpenMenu m, const Frame& f) {
  const bool stacked = prepare_child(world, m.anchor);
  const float w = menu::width(m.items, f.s, f.w), h = menu::height(m.items);
  const ui::Rect a = anchor_rect(world, m.anchor);
  const float max_x = std::max(f.w - w - 8, 8.0f);
  const float x = std::clamp(m.align_left ? a.min.x : a.max.x - w, 8.0f, max_x);
  const float yb = a.max.y + 4, below = (f.h - 8) - yb, above = a.min.y - 12;
  // A menu goes up only if it does not fit below and there is more room above. In a 900 px window
  // with an anchor from 700 to 730, below is 158 and above 688, so a 300 px menu opens upwards at
  // y = 396. If neither side fits, the roomier one is used and visible is cut to it.
  const bool up = h > below && above > below;
  const float visible = std::min(h, std::max(up ? above : below, 1.0f));
  const float y = std::max(up ? a.min.y - 4 - visible : yb, 8.0f);
  const auto pb = place_at(world, x, y, w, 6);
  stack_z(world, pb, stacked);
  record_menu(world, pb, std::move(m.items), {x, y, x + w, y + visible}, stacked ? 1003 : 1001, f, m.anchor);
}

// Opens a menu at a point instead of at a control. It closes everything first, so it never stacks
// on a form.
void open_menu_at(ecs::World& world, OpenMenuAt m, const Frame& f) {
  close_all(world);
  const float w = menu::width(m.items, f.s, f.w), h = menu::height(m.items);
  const float visible = std::min(h, std::max(f.h - 16, 1.0f));
  const float max_x = std::max(f.w - w - 8, 8.0f), max_y = std::max(f.h - visible - 8, 8.0f);
  const auto [px, py] = m.position;
  // A menu that would cross the right margin opens to the left of the point: at 1350 in a 1400 px
  // window, a 200 px menu starts at 1150. The vertical axis works the same way.
  const float x = std::clamp(px + w > f.w - 8 ? px - w : px, 8.0f, max_x);
  const float y = std::clamp(py + visible > f.h - 8 ? py - visible : py, 8.0f, max_y);
  const auto pb = place_at(world, x, y, w, 6);
  // Without an anchor the backdrop takes its place. It has no Selected component, so marking it
  // does nothing.
  record_menu(world, pb, std::move(m.items), {x, y, x + w, y + visible}, 1001, f, m.anchor.value_or(pb.second));
}

// The entity whose values the form popover shows: the nearest one (the
// row first) that holds values.
ecs::Entity values_holder(ecs::World& world, ecs::Entity row) {
  // The walk ends at the first holder, and a null entity means none was found, which the caller
  // has to test for.
  for (std::optional<ecs::Entity> e = row; e && world.is_alive(*e); e = world.parent(*e))
    if (world.has<form::spec::InstanceValues>(*e)) return *e;
  return ecs::Entity::null();
}

// Opens a form in a popover. It closes everything first, so a form is always the lowest popover,
// the place where prepare_child looks for a parent.
void open_form(ecs::World& world, OpenForm m, const Frame& f) {
  close_all(world);
  const float w = std::min(430 * f.s, std::max(f.w - 16, 1.0f));
  const float max_h = std::min(std::max(f.h - 16, 1.0f), 430.0f);
  // The height used for placing is the maximum, except for a single section titled like the
  // popover, where it is estimated from the rows: four rows at scale 1 give 64 + 144 = 208. The
  // panel's own limit stays at max_h either way.
  float h = max_h;
  if (m.form.sections.size() == 1 && m.form.sections[0].title == m.title)
    h = std::min(f.s * (64 + 36 * static_cast<float>(m.form.sections[0].rows.size())), max_h);
  const auto [x, y] = flip(anchor_rect(world, m.anchor), w, h, f);
  const auto pb = place_at(world, x, y, w, 6);
  (*world.get_mut<ui::Node>(pb.first))->max_height = ui::Val::px(max_h);
  if (!m.title.empty()) {
    ui::Node t;
    t.flex_shrink = 0;
    t.padding = ui::UiRect{ui::Val::px(8), ui::Val::px(8), ui::Val::px(4), ui::Val::px(8)};
    const ecs::Entity title = spawn_node(world, pb.first, t);
    form::build::text(world, title, m.title, tokens::ty::strong(), Tok(14), Wrap::No);
  }
  ui::Node b;
  b.flex_direction = ui::FlexDirection::Column;
  b.min_height = ui::Val::zero();
  b.overflow = ui::Overflow{ui::OverflowAxis::Visible, ui::OverflowAxis::Scroll};
  const ecs::Entity body = spawn_node(world, pb.first, b);
  world.insert(body, Scrollable{});
  // The scope is copied here because the form is moved into the new entity below, while the Open
  // record still needs the scope.
  const form::context::FormScope scope = m.form.scope;
  ui::Node fnode;
  fnode.flex_direction = ui::FlexDirection::Column;
  const ecs::Entity form_node = world.spawn(std::move(m.form), fnode);
  world.set_parent(form_node, body);
  if (const ecs::Entity src = values_holder(world, m.row); !src.is_null())
    world.insert(form_node, form::spec::FormValuesSource{src});
  select_anchor(world, m.anchor, true);
  // The details are copied from the anchor so that refresh_form can find the row's new anchor
  // after the old one has been rebuilt.
  std::optional<form::RowDetails> details;
  if (const auto* d = world.get<form::RowDetails>(m.anchor)) details = *d;
  world.init_resource<PopoverState>().open =
      Open{scope, Kind{Kind::Form{details, m.row, form_node}}, pb.first, pb.second, m.anchor, FieldId{}};
}

void open_list(ecs::World& world, OpenList m, const Frame& f) {
  const bool stacked = prepare_child(world, m.anchor);
  // An empty list counts as one row, which leaves room for its text: 52 + 36 = 88. Three rows give
  // 192, and from eight rows on the 420 limit applies.
  const float h = std::min(52.0f * static_cast<float>(std::max<std::size_t>(m.rows.size(), 1)) + 36, 420.0f);
  const auto [x, y] = flip(anchor_rect(world, m.anchor), 380, h, f);
  const auto pb = place_at(world, x, y, 380, 6);
  stack_z(world, pb, stacked);
  ui::Node t;
  t.height = ui::Val::px(28);
  t.flex_shrink = 0;
  t.padding = ui::UiRect::horizontal(ui::Val::px(8));
  t.align_items = ui::Align::Center;
  const ecs::Entity title = spawn_node(world, pb.first, t);
  form::build::text(world, title, m.title, tokens::ty::strong(), Tok(14), Wrap::No);
  ui::Node s;
  s.flex_direction = ui::FlexDirection::Column;
  s.min_height = ui::Val::zero();
  s.overflow = ui::Overflow{ui::OverflowAxis::Visible, ui::OverflowAxis::Scroll};
  const ecs::Entity scroll = spawn_node(world, pb.first, s);
  world.insert(scroll, Scrollable{});
  if (m.rows.empty()) {
    ui::Node e;
    e.padding = ui::UiRect{ui::Val::px(8), ui::Val::px(8), ui::Val::px(4), ui::Val::px(8)};
    form::build::text(world, spawn_node(world, scroll, e), m.empty_text, tokens::ty::body(), Tok(15), Wrap::Yes);
  }
  for (std::size_t i = 0; i < m.rows.size(); ++i) {
    const ListRow& r = m.rows[i];
    ui::Node n;
    n.padding = ui::UiRect{ui::Val::px(8), ui::Val::px(6), ui::Val::px(6), ui::Val::px(6)};
    n.column_gap = ui::Val::px(8);
    n.align_items = ui::Align::Center;
    n.flex_shrink = 0;
    // The line is drawn above every row but the first, so it separates rows without doubling up
    // under the title.
    if (i > 0) n.border = ui::UiRect::top_(ui::Val::px(1));
    const ecs::Entity row = spawn_node(world, scroll, n);
    world.insert(row, tokens::BorderTok{11});
    ui::Node c;
    c.flex_direction = ui::FlexDirection::Column;
    c.flex_grow = 1;
    c.flex_shrink = 1;
    c.min_width = ui::Val::zero();
    const ecs::Entity col = spawn_node(world, row, c);
    if (!r.title.empty()) form::build::text(world, col, r.title, tokens::ty::body(), Tok(14), Wrap::No);
    form::build::text(world, col, r.detail, tokens::ty::small(), Tok(15), Wrap::Yes);
    if (!r.action) continue;
    ui::Node bn;
    bn.height = ui::Val::px(24);
    bn.flex_shrink = 0;
    bn.padding = ui::UiRect::horizontal(ui::Val::px(10));
    bn.border = ui::UiRect::all(ui::Val::px(1));
    bn.align_items = ui::Align::Center;
    const ecs::Entity button = spawn_node(world, row, bn);
    world.insert(button, ui::BorderRadius::px(6));
    world.insert(button, tokens::Bg{4});
    world.insert(button, tokens::HoverBg{8});
    world.insert(button, tokens::PressedBg{7});
    world.insert(button, tokens::BorderTok{12});
    form::build::text(world, button, r.button, tokens::ty::body(), Tok(14), Wrap::No);
    // The action is copied into the handler because the message is destroyed when this function
    // returns, long before a click.
    world.observe(button, [action = *r.action](ecs::Trigger<Click>& t, ecs::World& w) {
      t.propagate(false);
      if (action.payload()) action.payload()->send(w);
      close(w);
    });
  }
  select_anchor(world, m.anchor, true);
  world.init_resource<PopoverState>().open = Open{std::nullopt, Kind{Kind::List{}}, pb.first, pb.second, m.anchor, FieldId{}};
}

// Opens the colour popover at a fixed size and leaves its content to fill_color. The Open record
// is stored before fill_color runs, so the state already describes this popover while the content
// is built.
void open_color(ecs::World& world, OpenColor m, const Frame& f) {
  const bool stacked = prepare_child(world, m.anchor);
  const auto [x, y] = flip(anchor_rect(world, m.anchor), 260, 236, f);
  const auto pb = place_at(world, x, y, 260, 10);
  stack_z(world, pb, stacked);
  (*world.get_mut<ui::Node>(pb.first))->row_gap = ui::Val::px(8);
  world.init_resource<PopoverState>().open = Open{form::context::ScopeLookup{world}.of(m.anchor), Kind{Kind::Color{}},
                                                  pb.first, pb.second, m.anchor, m.field};
  fill_color(world, pb.first, m);
  select_anchor(world, m.anchor, true);
}

// A details form follows its row: a rebuilt row's anchor is found again,
// and the form is rebuilt when the row's form changed.
void refresh_form(ecs::World& world, Open& open) {
  auto* k = std::get_if<Kind::Form>(&open.kind.v);
  // Only a form opened from an anchor with RowDetails can be followed; the others stay as they
  // were opened.
  if (!k || !k->details || !world.is_alive(k->row)) return;
  const auto* host = world.get<form::spec::Form>(k->row);
  if (!host) return;
  // If the row now holds a form of another scope, the popover is left alone rather than filled
  // with values from elsewhere.
  if (open.scope && !(host->scope == *open.scope)) return;
  if (!world.is_alive(open.anchor) || !world.has<form::RowDetails>(open.anchor)) {
    for (auto [e, d] : world.query<ecs::Entity, const form::RowDetails>()) {
      // Section, key and title must all match, and the candidate must also lie under the same row,
      // because another row can have details with equal values.
      if (d.section != k->details->section || !(d.key == k->details->key) || d.title != k->details->title) continue;
      bool inside = false;
      for (auto p = world.parent(e); p && !inside; p = world.parent(*p)) inside = *p == k->row;
      if (!inside) continue;
      open.anchor = e;
      // Marks the rebuilt anchor, which close will later unmark since open.anchor now points to
      // it.
      select_anchor(world, e, true);
      break;
    }
  }
  const auto fresh = k->details->form(*host);
  if (!fresh || !world.is_alive(k->form)) return;
  // The form is inserted only when it differs, so an unchanged one is not replaced on every pass.
  if (const auto* now = world.get<form::spec::Form>(k->form); !now || !(*now == *fresh)) world.insert(k->form, *fresh);
}

// Copies out the messages the cursor has not read yet and advances it. Working on copies lets the
// callers change the world freely while they go through the requests; a missing queue gives an
// empty result.
template <class M>
std::vector<M> drain(ecs::World& world, ecs::MessageCursor<M>& cursor) {
  std::vector<M> out;
  if (auto* q = world.messages<M>()) cursor.read(*q, [&](const M& m) { out.push_back(m); });
  return out;
}

// The read position for each kind of open request, kept as a resource between calls so that a
// request is handled once.
struct OpenCursors {
  static constexpr const char* ecs_type_name = "tsr_design::popover::OpenCursors";
  ecs::MessageCursor<OpenPicker> picker;
  ecs::MessageCursor<OpenMenu> menu;
  ecs::MessageCursor<OpenMenuAt> menu_at;
  ecs::MessageCursor<OpenForm> form;
  ecs::MessageCursor<OpenList> list;
  ecs::MessageCursor<OpenColor> color;
};

}  // namespace

// Refreshes the open form, then handles the new open requests kind by kind. Later kinds act on
// what earlier ones opened: if a menu and a form are requested in the same pass, the form closes
// the menu.
void open_popovers(ecs::World& world) {
  const Frame f = frame(world);
  auto& state = world.init_resource<PopoverState>();
  // A form with a child on top sits in parent, and one without is in open, so this reaches the
  // form in both cases.
  if (state.parent) refresh_form(world, *state.parent);
  else if (state.open) refresh_form(world, *state.open);
  // The cursors are worked on as a copy and stored back before anything opens. All queues are
  // drained by then, so requests written while a popover is being opened wait for the next call.
  auto c = world.init_resource<OpenCursors>();
  auto pickers = drain(world, c.picker);
  auto menus = drain(world, c.menu);
  auto menus_at = drain(world, c.menu_at);
  auto forms = drain(world, c.form);
  auto lists = drain(world, c.list);
  auto colors = drain(world, c.color);
  world.insert_resource(std::move(c));
  for (auto& m : pickers) open_picker(world, std::move(m), f);
  for (auto& m : menus) open_menu(world, std::move(m), f);
  // A request without items is dropped here, before open_menu_at could close the popovers that are
  // already open.
  for (auto& m : menus_at)
    if (!m.items.empty()) open_menu_at(world, std::move(m), f);
  for (auto& m : forms) open_form(world, std::move(m), f);
  for (auto& m : lists) open_list(world, std::move(m), f);
  for (auto& m : colors) open_color(world, std::move(m), f);
}

// Closes the topmost popover only. A parent form becomes the open one again and keeps its nodes.
// The state is updated before any entity is despawned, and with nothing open the call ends early.
void close(ecs::World& world) {
  auto& state = world.init_resource<PopoverState>();
  std::optional<Open> taken = std::move(state.open);
  state.open = std::move(state.parent);
  state.parent.reset();
  if (!taken) return;
  state.hold("popover-close", true);
  // Pending input belonged to the popover that is going away; left in place, it would act on the
  // form that takes over.
  state.activate_pending = false;
  state.refresh = false;
  state.moves = 0;
  // The tree was built on the panel that is despawned just below, so the loop starts at level 1
  // and removes the panels of the opened submenus.
  if (auto* m = std::get_if<Kind::Menu>(&taken->kind.v))
    for (std::size_t i = 1; i < m->tree.levels.size(); ++i)
      if (world.is_alive(m->tree.levels[i].panel)) world.despawn(m->tree.levels[i].panel);
  if (world.is_alive(taken->panel)) world.despawn(taken->panel);
  if (world.is_alive(taken->backdrop)) world.despawn(taken->backdrop);
  select_anchor(world, taken->anchor, false);
}

// Two calls are enough because prepare_child never stacks deeper than a form and one child. The
// first close hands the form back to open, and the second one closes it.
void close_all(ecs::World& world) {
  if (world.init_resource<PopoverState>().parent) close(world);
  close(world);
}

// Moves each new panel from 4 px above its place and 98 % of its size to its final position and
// size. Halfway through the easing, that is -2 px and a scale of 0.99. Without a clock dt is 0.
void animate_pop(ecs::World& world) {
  const auto* time = world.get_resource<ecs::Time>();
  const float dt = time ? static_cast<float>(time->delta_secs()) : 0;
  const motion::Motion m = world.get_resource<motion::Motion>() ? *world.get_resource<motion::Motion>() : motion::Motion{};
  bool moved = false;
  for (auto [pop, tf] : world.query<PopIn, ui::UiTransform>()) {
    if (pop.read().progress >= 1) continue;
    const float p = std::min(pop.read().progress + m.step(dt, 0.12f), 1.0f);
    pop->progress = p;
    const float eased = tooltip::ease_flow(p);
    tf->translation = ui::Val2::px(0, (1 - eased) * -4);
    tf->scale = {0.98f + 0.02f * eased, 0.98f + 0.02f * eased};
    moved = true;
  }
  // A redraw is requested only while some panel is still moving, so the requests stop once every
  // panel has reached progress 1.
  if (moved) world.write_message(ecs::RequestRedraw{});
}

}  // namespace tsr_design::popover
