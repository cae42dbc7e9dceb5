/*
 * Builds the node trees for the controls of a form row and wires up their pointer events.
 * spawn_control_in picks a builder from the control variant, and the builders share smaller pieces
 * such as field_box, spawn_field and spawn_number_with. Nodes start blank or hidden and carry
 * components that hold the field key; the field's current value is not read while building. Click
 * handlers look up the value and the scope at the moment of the click, then send messages such as
 * FormEdit instead of changing the value themselves.
 */
#include "tsr_design/form/controls.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "form/build.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/form/controls/buttons.hpp"
#include "tsr_design/form/controls/collections.hpp"
#include "tsr_design/form/slider.hpp"
#include "tsr_design/hover.hpp"
#include "tsr_design/icons.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "ui/focus.hpp"
#include "ui/picking.hpp"
#include "window/input.hpp"

namespace tsr_design::form::controls {

using field::FieldId;
using spec::FormTypography;
using spec::Shown;
using tokens::Tok;
using tsr_model::props::PropValue;
using Click = ui::Pointer<ui::Click>;

namespace {

ecs::Entity node(ecs::World& world, ecs::Entity parent, ui::Node n) { return build::node(world, parent, std::move(n)); }

Shown shown_for(const ecs::World& world, ecs::Entity e, const FieldId& key) {
  return spec::ValueLookup{world}.for_entity(e).get(key.as_str());
}

std::optional<context::FormScope> scope_for(const ecs::World& world, ecs::Entity e) {
  return context::ScopeLookup{world}.of(e);
}

// The negation of the shown boolean; true when there is none to negate.
bool toggled(const Shown& shown) {
  // A mixed value counts as nothing to negate even if it carries a boolean, so a click on a mixed
  // toggle sends true. A value that is not a boolean ends up as true as well, through the last
  // line.
  if (!shown.value || shown.mixed) return true;
  const auto b = shown.value->as_bool();
  return b ? !*b : true;
}

// Writes the negated boolean of `key` for the clicked node.
void observe_toggle(ecs::World& world, ecs::Entity e, FieldId key) {
  // The handler owns its key because it runs long after this call has returned. Value and scope
  // are looked up inside it, so each click negates what is shown at that time, not what was shown
  // when the node was built.
  world.observe(e, [key = std::move(key)](ecs::Trigger<Click>& t, ecs::World& w) {
    t.propagate(false);
    const ecs::Entity self = t.target();
    w.write_message(spec::FormEdit{key, PropValue::boolean(toggled(shown_for(w, self, key))), scope_for(w, self)});
  });
}

ecs::Entity text_node(ecs::World& world, ecs::Entity parent, std::string content, ui::TextFont font, Tok fg,
                      ui::Node n = {}) {
  return build::text(world, parent, std::move(content), std::move(font), fg, build::Wrap::No, std::move(n));
}

// Without a format or precision, to_chars writes the fewest digits that read back as the same
// double: 12.0 gives "12" and 0.5 gives "0.5". It adds no terminator, so the string is cut at
// r.ptr. 64 characters are more than the longest such text needs.
std::string shortest(double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Every node under `root`, depth first.
std::vector<ecs::Entity> descendants(const ecs::World& world, ecs::Entity root) {
  // The children of a node are listed together when the node is popped, and the last of them is
  // opened next. If root has children a and b, and b has child c, the result is a, b, c. The root
  // itself is left out.
  std::vector<ecs::Entity> out, todo{root};
  while (!todo.empty()) {
    const ecs::Entity e = todo.back();
    todo.pop_back();
    for (ecs::Entity c : world.children(e)) {
      out.push_back(c);
      todo.push_back(c);
    }
  }
  return out;
}

// The items are made afresh for each opening, so the check mark and the scope inside them match
// the moment of the click. Both lookups and the anchor use the box, whichever node inside it was
// clicked.
void open_presets(ecs::World& w, ecs::Entity box, const spec::control::Presets& p, const FieldId& key) {
  popover::OpenMenu m;
  m.items = preset_items(p, key, shown_for(w, box, key), scope_for(w, box));
  m.anchor = box;
  w.write_message(std::move(m));
}

// The toggle handler and SwitchCtl sit on the track, and the knob is a child placed by absolute
// offsets. A 12 px knob at top 2 leaves 2 px below it in the 16 px track, so it is centred
// vertically.
void spawn_switch(ecs::World& world, ecs::Entity parent, const FieldId& key) {
  ui::Node t;
  t.width = ui::Val::px(28);
  t.height = ui::Val::px(16);
  t.flex_shrink = 0;
  const ecs::Entity track = node(world, parent, t);
  world.insert(track, ui::BorderRadius::px(8));
  world.insert(track, tokens::Bg{10});
  world.insert(track, tokens::SelectedBg{19});
  world.insert(track, tokens::Selected{false});
  world.insert(track, SwitchCtl{key});
  world.insert(track, Bound{key});
  observe_toggle(world, track, key);
  ui::Node k;
  k.position_type = ui::PositionType::Absolute;
  k.left = ui::Val::px(2);
  k.top = ui::Val::px(2);
  k.width = ui::Val::px(12);
  k.height = ui::Val::px(12);
  const ecs::Entity knob = node(world, track, k);
  world.insert(knob, ui::BorderRadius::max());
  world.insert(knob, tokens::Bg{60});
  world.insert(knob, tokens::ShadowTok{3});
  // The slide starts at the same 2 px as the knob's left offset above; change the two together or
  // the knob starts out of place.
  world.insert(knob, tooltip::SlideTo::at(2));
  world.insert(knob, SwitchKnob{key});
  // The knob is kept out of picking so that the track beneath it, which holds the toggle handler,
  // is what gets clicked.
  world.insert(knob, ui::Pickable::ignore());
}

// Builds one of two forms in the same box. With p.stepper there is a number field to type in, with
// its unit and a button for the menu; otherwise there is just a label and an icon. In both forms a
// click that reaches the box opens the preset menu.
void spawn_presets(ecs::World& world, ecs::Entity parent, const spec::RowSpec& row, const spec::control::Presets& p,
                   FormTypography typography) {
  const ecs::Entity box = field_box(world, parent, true, 0, 3);
  const FieldId& key = row.key;
  if (p.stepper) {
    ui::Node pre;
    pre.margin.right = ui::Val::px(4);
    pre.flex_shrink = 0;
    pre.display = ui::Display::None;
    const ecs::Entity prefix = text_node(world, box, "Theme ·", spec::body(typography), Tok(18), pre);
    world.insert(prefix, InheritedPrefix{key});
    world.insert(prefix, Bound{key});
    // The field gets two decimals when the presets define a step and none when they do not. The
    // same optional step decides below whether stepper arrows are added, so it is dereferenced
    // just after that test.
    spawn_field(world, box, key, FieldKind{FieldKind::Number{p.min, p.max, std::uint8_t(p.step ? 2 : 0)}}, false, "",
                typography);
    text_node(world, box, p.unit, spec::body(typography), Tok(16));
    if (p.step) spawn_stepper(world, box, key, p.min, p.max, *p.step);
    const ecs::Entity b = buttons::spawn_button(world, box, action::Action{}, "icon:down Choose a preset",
                                                buttons::ButtonStyle::Icon(20));
    // The button's own click opens the menu as the box's does.
    world.observe(b, [p, key, box](ecs::Trigger<Click>& t, ecs::World& w) {
      // Without this the click would travel on to the box, whose own handler would send a second
      // OpenMenu message for the same click.
      t.propagate(false);
      open_presets(w, box, p, key);
    });
  } else {
    ui::Node c;
    c.flex_grow = 1;
    c.min_width = ui::Val::zero();
    const ecs::Entity holder = node(world, box, c);
    world.insert(holder, ui::Pickable::ignore());
    const ecs::Entity label = text_node(world, holder, "", spec::body(typography), Tok(14));
    world.insert(label, PickerLabel{{}, "Theme", key});
    world.insert(label, Bound{key});
    icons::spawn_icon(world, box, icons::Icon{0}, Tok(16), 12);
  }
  // The handler captures p and key by value although both are references here, so it does not
  // depend on the row spec staying alive after the build.
  world.observe(box, [p, key](ecs::Trigger<Click>& t, ecs::World& w) {
    t.propagate(false);
    open_presets(w, t.target(), p, key);
  });
}

// The track takes the pointer events and holds a thin groove, which in turn holds the fill, the
// optional tick and the knob. Next to the track goes either an editable number box, when the row
// has a number_step, or a readout that can be clicked to type.
void spawn_slider(ecs::World& world, ecs::Entity parent, const spec::RowSpec& row, const spec::control::Slider& s,
                  FormTypography typography) {
  const FieldId& key = row.key;
  // True when zero lies strictly inside the range: -50 to 50 gets a tick, 0 to 100 does not. It
  // also means that max is greater than min, so the division that places the tick cannot be by
  // zero.
  const bool bipolar = s.min < 0 && s.max > 0;
  ui::Node t;
  t.height = ui::Val::px(18);
  t.flex_grow = 1;
  t.flex_direction = ui::FlexDirection::Column;
  t.justify_content = ui::Align::Center;
  const ecs::Entity track = node(world, parent, t);
  world.insert(track, tokens::Bg{63});
  const SliderTrack st{key, s.min, s.max, s.step};
  world.insert(track, st);
  world.insert(track, Bound{key});
  world.observe(track, &slider_press);
  // The drag events arrive at the track while the shadow belongs to the knob two levels down, so
  // the handler searches the track's descendants for it. The matching DragEnd handler puts back 2,
  // the value the knob is built with.
  world.observe(track, [](ecs::Trigger<ui::Pointer<ui::DragStart>>& tr, ecs::World& w) {
    for (ecs::Entity d : descendants(w, tr.target()))
      if (w.has<SliderKnob>(d)) w.insert(d, tokens::ShadowTok{7});
  });
  world.observe(track, [](ecs::Trigger<ui::Pointer<ui::DragEnd>>& tr, ecs::World& w) {
    for (ecs::Entity d : descendants(w, tr.target()))
      if (w.has<SliderKnob>(d)) w.insert(d, tokens::ShadowTok{2});
  });
  ui::Node g;
  g.height = ui::Val::px(4);
  // The fill, tick and knob are placed against the 4 px groove, so the
  // knob and tick centre on it and the fill covers it.
  const ecs::Entity groove = node(world, track, g);
  world.insert(groove, ui::BorderRadius::px(2));
  world.insert(groove, tokens::Bg{10});
  world.insert(groove, ui::Pickable::ignore());
  if (bipolar) {
    ui::Node c;
    c.position_type = ui::PositionType::Absolute;
    // Places the tick where zero falls, as a share of the range. With min -50 and max 150 this is
    // 50 / 200 * 100, so the tick stands at 25 percent of the groove.
    c.left = ui::Val::percent(static_cast<float>(-s.min / (s.max - s.min) * 100));
    // The tick is 8 px high in a 4 px groove, so it starts (4 - 8) / 2 = -2 px from the top. The
    // margin of -0.5 px is half its width, which puts its middle on the zero point.
    c.top = ui::Val::px(-2);
    c.width = ui::Val::px(1);
    c.height = ui::Val::px(8);
    c.margin.left = ui::Val::px(-0.5f);
    const ecs::Entity tick = node(world, groove, c);
    world.insert(tick, tokens::Bg{13});
    world.insert(tick, ui::Pickable::ignore());
  }
  ui::Node f;
  f.position_type = ui::PositionType::Absolute;
  f.left = ui::Val::px(0);
  f.top = ui::Val::px(0);
  f.bottom = ui::Val::px(0);
  f.width = ui::Val::percent(0);
  const ecs::Entity fill = node(world, groove, f);
  world.insert(fill, ui::BorderRadius::px(2));
  world.insert(fill, tokens::Bg{19});
  world.insert(fill, SliderFill{key, s.min, s.max});
  world.insert(fill, ui::Pickable::ignore());
  ui::Node k;
  k.position_type = ui::PositionType::Absolute;
  k.left = ui::Val::percent(0);
  // By the same sum as for the tick, a 14 px knob in the 4 px groove needs a top of (4 - 14) / 2 =
  // -5. The left margin of -7 is half the knob's width, so the left percentage names the knob's
  // centre and not its edge.
  k.top = ui::Val::px(-5);
  k.width = ui::Val::px(14);
  k.height = ui::Val::px(14);
  k.margin.left = ui::Val::px(-7);
  const ecs::Entity knob = node(world, groove, k);
  world.insert(knob, ui::BorderRadius::max());
  world.insert(knob, tokens::Bg{60});
  world.insert(knob, tokens::ShadowTok{2});
  world.insert(knob, SliderKnob{key, s.min, s.max});
  world.insert(knob, ui::Pickable::ignore());
  if (row.number_step) {
    // With row.uncapped the number box takes values up to the largest double, while the slider
    // track keeps its own s.max. The box also steps by the row's number_step, not by s.step. The
    // return below skips the readout, since the number box already shows the value.
    spawn_number_with(world, parent, key, s.min, row.uncapped ? std::numeric_limits<double>::max() : s.max,
                      *row.number_step, 2, s.unit, std::nullopt, typography, true, 72);
    return;
  }
  const bool spacious = typography == FormTypography::Spacious;
  const ecs::Entity box = field_box(world, parent, false, spacious ? 55 : 40, 0);
  if (!spacious) {
    world.insert(box, tokens::Bg{63});
    world.insert(box, tokens::HoverBg{63});
    world.insert(box, tokens::BorderTok{63});
    world.insert(box, tooltip::HoverCursor{"text"});
  }
  // The readout is given the same SliderTrack that was put on the track, so typing and dragging
  // start from one key, range and step.
  spawn_slider_readout(world, box, st, typography, s.unit);
}

// The whole box is the click target and the anchor of the colour popover; the swatch and the slash
// inside it are left out of picking. theme_hex does nothing here except travel on to ColorText,
// and it is the one difference between the Color and ColorSetting controls.
void spawn_color(ecs::World& world, ecs::Entity parent, const FieldId& key, FormTypography typography,
                 bool theme_hex) {
  ui::Node b;
  b.height = tokens::text_px(24);
  b.min_width = ui::Val::zero();
  b.padding = ui::UiRect{ui::Val::px(4), ui::Val::px(8), ui::Val::zero(), ui::Val::zero()};
  b.column_gap = ui::Val::px(8);
  b.flex_grow = 1;
  b.overflow = ui::Overflow::clip();
  b.align_items = ui::Align::Center;
  const ecs::Entity box = node(world, parent, b);
  world.insert(box, ui::BorderRadius::px(6));
  world.insert(box, tokens::Bg{5});
  world.insert(box, tokens::HoverBg{6});
  world.insert(box, Bound{key});
  world.observe(box, [key](ecs::Trigger<Click>& t, ecs::World& w) {
    t.propagate(false);
    w.write_message(popover::OpenColor{t.target(), key});
  });
  ui::Node s;
  s.width = ui::Val::px(16);
  s.height = ui::Val::px(16);
  s.border = ui::UiRect::all(ui::Val::px(1));
  s.flex_shrink = 0;
  s.overflow = ui::Overflow::clip();
  const ecs::Entity swatch = node(world, box, s);
  world.insert(swatch, ui::BorderRadius::px(4));
  world.insert(swatch, ui::BackgroundColor{ui::Color::none()});
  world.insert(swatch, tokens::BorderTok{61});
  world.insert(swatch, ColorSwatch{key});
  world.insert(swatch, ui::Pickable::ignore());
  ui::Node n;
  // The swatch is 16 px with a 1 px border, so its inside is 14 px and its centre lies at 7. The
  // line is centred there: -4 + 22 / 2 = 7 across and 6.25 + 1.5 / 2 = 7 down. Changing the swatch
  // size means working out these offsets again.
  n.position_type = ui::PositionType::Absolute;
  n.left = ui::Val::px(-4);
  n.top = ui::Val::px(6.25f);
  n.width = ui::Val::px(22);
  n.height = ui::Val::px(1.5f);
  n.display = ui::Display::None;
  const ecs::Entity slash = node(world, swatch, n);
  // The angle is an eighth of a turn, 45 degrees in radians. The diagonal of a 14 px square is
  // about 19.8 px, so the 22 px line reaches from corner to corner and the swatch's clipping trims
  // its ends.
  world.insert(slash, ui::UiTransform{{}, {1, 1}, -0.78539816f});
  world.insert(slash, tokens::Bg{34});
  world.insert(slash, ColorNone{key});
  world.insert(slash, ui::Pickable::ignore());
  spawn_mixed_mark(world, box, key, 6);
  const ecs::Entity hex = text_node(world, box, "", tokens::ty::mono(), Tok(14));
  world.insert(hex, ColorText{key, typography, theme_hex});
  world.insert(hex, Bound{key});
}

// Lays out a label that fills the free space, a bordered tag that starts hidden, and an icon. The
// label and the tag start with empty text and each carry the choice groups and the key, which are
// what is needed to find the text for a value.
void spawn_picker(ecs::World& world, ecs::Entity parent, const FieldId& key, const spec::control::Picker& p,
                  FormTypography typography) {
  ui::Node b;
  b.height = tokens::text_px(24);
  b.min_width = ui::Val::zero();
  b.padding = ui::UiRect{ui::Val::px(8), ui::Val::px(4), ui::Val::zero(), ui::Val::zero()};
  b.column_gap = ui::Val::px(6);
  b.flex_grow = 1;
  b.overflow = ui::Overflow::clip();
  b.align_items = ui::Align::Center;
  const ecs::Entity button = node(world, parent, b);
  world.insert(button, ui::BorderRadius::px(6));
  world.insert(button, tokens::Bg{5});
  world.insert(button, tokens::HoverBg{6});
  world.insert(button, tokens::SelectedBg{7});
  world.insert(button, tokens::Selected{false});
  world.insert(button, ui::Outline{ui::Val::px(2), ui::Val::px(1), ui::Color::none()});
  world.insert(button, tokens::OutlineTok{63});
  world.insert(button, RingWhenSelected{});
  world.insert(button, PickerCtl{key, p.groups, p.title});
  world.insert(button, Bound{key});
  // open_picker looks for PickerCtl on the node that was clicked, so that component and this
  // handler have to stay on the same entity.
  world.observe(button, &open_picker);
  ui::Node c;
  // Growing takes up the free space, and a zero minimum width with clipping lets a long label be
  // cut. Without them the label's own width would push the tag and the icon, which come after it,
  // out of the button.
  c.flex_grow = 1;
  c.min_width = ui::Val::zero();
  c.overflow = ui::Overflow::clip();
  const ecs::Entity holder = node(world, button, c);
  world.insert(holder, ui::Pickable::ignore());
  const ecs::Entity label = text_node(world, holder, "", spec::body(typography), Tok(14));
  world.insert(label, PickerLabel{p.groups, p.placeholder, key});
  world.insert(label, Bound{key});
  ui::Node tg;
  tg.padding = ui::UiRect::horizontal(ui::Val::px(4));
  tg.border = ui::UiRect::all(ui::Val::px(1));
  tg.flex_shrink = 0;
  tg.display = ui::Display::None;
  const ecs::Entity tag = node(world, button, tg);
  world.insert(tag, ui::BorderRadius::px(3));
  world.insert(tag, tokens::BorderTok{11});
  world.insert(tag, PickerTag{p.groups, key});
  world.insert(tag, Bound{key});
  world.insert(tag, ui::Pickable::ignore());
  text_node(world, tag, "", tokens::ty::tag(), Tok(16));
  icons::spawn_icon(world, button, icons::Icon{8}, Tok(15), 12);
}

// Combines a text field for typing a value with a small button that opens a picker over the same
// key. The image is spawned before the field so that it comes first in the row, but its click
// handler is attached later, because it needs the id of the input.
void spawn_combo(ecs::World& world, ecs::Entity parent, const FieldId& key, const spec::control::ComboBox& c,
                 FormTypography typography) {
  const ecs::Entity box = field_box(world, parent, true, 0, 2);
  world.insert(box, ComboBoxTarget{key});
  ui::Node i;
  i.height = ui::Val::px(17);
  i.max_width = ui::Val::px(26);
  i.margin.right = ui::Val::px(4);
  i.flex_shrink = 0;
  i.display = ui::Display::None;
  const ecs::Entity image = node(world, box, i);
  world.insert(image, ComboBoxImage{key});
  world.insert(image, Bound{key});
  const ecs::Entity input =
      spawn_field(world, box, key, FieldKind{FieldKind::Combo{c.prefix}}, false, "", typography);
  world.observe(image, [input](ecs::Trigger<Click>& t, ecs::World& w) {
    // Other mouse buttons leave before propagate(false), so those clicks still travel on to the
    // nodes above.
    if (t->event.button != ui::PointerButton::Primary) return;
    t.propagate(false);
    w.init_resource<ui::InputFocus>().set(input);
  });
  const ecs::Entity b = buttons::spawn_button(world, box, action::Action{}, "icon:down Choose a marker",
                                              buttons::ButtonStyle::Icon(20));
  // The button needs its own PickerCtl because open_picker reads it from the clicked node. No
  // title is given here, unlike in spawn_picker.
  world.insert(b, PickerCtl{key, c.groups});
  world.observe(b, &open_picker);
}

void spawn_sides(ecs::World& world, ecs::Entity parent, const spec::control::Sides& s, FormTypography typography) {
  ui::Node g;
  g.display = ui::Display::Grid;
  // A minimum of 0 with a maximum of one fraction keeps the two columns equal even when their
  // contents differ in width. A bare fraction would not let a column become narrower than its
  // content.
  g.grid_template_columns = {ui::GridTrack::minmax(ui::TrackBreadth::px(0), ui::TrackBreadth::fraction(1)),
                             ui::GridTrack::minmax(ui::TrackBreadth::px(0), ui::TrackBreadth::fraction(1))};
  g.row_gap = ui::Val::px(4);
  g.column_gap = ui::Val::px(4);
  g.flex_grow = 1;
  g.min_width = ui::Val::zero();
  // Vertical padding is added once there is more than one line of fields: two sides fit in one
  // grid row and get 0, while three or four take two rows and get 3 px above and below.
  const float pad = s.sides.size() > 2 ? 3 : 0;
  g.padding = ui::UiRect{ui::Val::zero(), ui::Val::zero(), ui::Val::px(pad), ui::Val::px(pad)};
  const ecs::Entity grid = node(world, parent, g);
  for (const auto& [label, key] : s.sides)
    spawn_number_with(world, grid, key, s.min, s.max, s.step, 0, "", label, typography, false, 60);
  const ecs::Entity track = spawn_toggle_track(world, parent);
  // The chip edits s.same, a key separate from those of the sides. Look 5 makes spawn_toggle_chip
  // draw a link icon, so the label can stay empty.
  spawn_toggle_chip(world, track, spec::Toggle::new_(s.same, "", 5, "Same for every side"), typography);
}

}  // namespace

// ------------------------------------------------------------ factory

void spawn_control_in(ecs::World& world, ecs::Entity parent, const spec::RowSpec& row, const spec::FoldState& folds,
                      FormTypography typography) {
  using C = spec::Control;
  const FieldId key = row.key;
  const auto& v = row.control.v;
  // A variant holds one alternative at a time, so at most one branch runs and their order does not
  // affect the result. A control type without a branch spawns nothing. When adding a type, note
  // that some branches use the row's key while others take keys from the control itself.
  if (const auto* c = std::get_if<C::Segmented>(&v)) {
    spawn_segments(world, parent, key, c->choices, ui::Val::auto_(), tokens::ty::small(), 24);
  } else if (std::holds_alternative<C::Switch>(v)) {
    spawn_switch(world, parent, key);
  } else if (const auto* c = std::get_if<C::Number>(&v)) {
    spawn_number_with(world, parent, key, c->min, c->max, c->step, c->decimals, c->unit, std::nullopt, typography,
                      true, 72);
  } else if (const auto* c = std::get_if<C::Presets>(&v)) {
    spawn_presets(world, parent, row, *c, typography);
  } else if (const auto* c = std::get_if<C::NumberPair>(&v)) {
    // Each half of the pair is a label with a key, so the two boxes edit their own fields and
    // row.key is not used. Range, step, decimals and unit are shared by both.
    spawn_number_with(world, parent, c->first.second, c->min, c->max, c->step, c->decimals, c->unit, c->first.first,
                      typography, true, 78);
    spawn_number_with(world, parent, c->second.second, c->min, c->max, c->step, c->decimals, c->unit,
                      c->second.first, typography, true, 78);
  } else if (const auto* c = std::get_if<C::Sides>(&v)) {
    spawn_sides(world, parent, *c, typography);
  } else if (const auto* c = std::get_if<C::Chips>(&v)) {
    ui::Node n;
    n.flex_wrap = ui::FlexWrap::Wrap;
    n.align_items = ui::Align::Center;
    n.padding = ui::UiRect::vertical(ui::Val::px(3));
    n.row_gap = ui::Val::px(4);
    n.column_gap = ui::Val::px(4);
    n.flex_grow = 1;
    n.min_width = ui::Val::zero();
    const ecs::Entity wrap = node(world, parent, n);
    // The chips and the add picker use c->key or c->add and not row.key. The picker is spawned
    // last in the same wrapping node, so it follows the final chip onto whatever line that ends up
    // on.
    for (const spec::Choice& choice : c->choices) spawn_name_chip(world, wrap, choice, c->key, typography);
    collections::spawn_add_picker(world, wrap, c->add, typography);
  } else if (const auto* c = std::get_if<C::Slider>(&v)) {
    spawn_slider(world, parent, row, *c, typography);
  } else if (const auto* c = std::get_if<C::Text>(&v)) {
    const ecs::Entity box = field_box(world, parent, true, 0, 8);
    spawn_field(world, box, key, FieldKind{FieldKind::Text{}}, c->mono, c->mono ? "property: value;" : "", typography);
  } else if (const auto* c = std::get_if<C::TextArea>(&v)) {
    const ecs::Entity box = field_box(world, parent, true, 0, 8);
    // field_box makes a box one line high, so its node is adjusted here before the field is added.
    // The height is 18 px per line plus the 5 px of padding above and below: three lines give 3 *
    // 18 + 10 = 64. FlexStart makes the text begin at the top instead of the middle.
    if (auto n = world.get_mut<ui::Node>(box)) {
      (*n)->height = ui::Val::px(static_cast<float>(c->lines) * 18 + 10);
      (*n)->align_items = ui::Align::FlexStart;
      (*n)->padding = ui::UiRect{ui::Val::px(8), ui::Val::px(8), ui::Val::px(5), ui::Val::px(5)};
    }
    spawn_field(world, box, key, FieldKind{FieldKind::Multiline{}}, c->mono, c->placeholder, typography);
  } else if (std::holds_alternative<C::Color>(v)) {
    spawn_color(world, parent, key, typography, false);
  } else if (std::holds_alternative<C::ColorSetting>(v)) {
    spawn_color(world, parent, key, typography, true);
  } else if (const auto* c = std::get_if<C::Picker>(&v)) {
    spawn_picker(world, parent, key, *c, typography);
  } else if (const auto* c = std::get_if<C::ComboBox>(&v)) {
    spawn_combo(world, parent, key, *c, typography);
  } else if (const auto* c = std::get_if<C::Toggles>(&v)) {
    // all_of is true for an empty list, so without the empty test a control with no toggles would
    // count as plain. A single toggle with another look is enough to send the whole set to the
    // fixed-height track, which does not wrap.
    const bool plain = !c->toggles.empty() && std::ranges::all_of(c->toggles, [](const spec::Toggle& t) {
      return t.look == 6;
    });
    ecs::Entity holder;
    if (plain) {
      ui::Node n;
      n.flex_wrap = ui::FlexWrap::Wrap;
      n.padding = ui::UiRect::all(ui::Val::px(2));
      n.row_gap = ui::Val::px(2);
      n.column_gap = ui::Val::px(2);
      n.min_width = ui::Val::zero();
      holder = node(world, parent, n);
      world.insert(holder, ui::BorderRadius::px(6));
      world.insert(holder, tokens::Bg{5});
    } else {
      holder = spawn_toggle_track(world, parent);
    }
    for (const spec::Toggle& t : c->toggles) spawn_toggle_chip(world, holder, t, typography);
  } else if (const auto* c = std::get_if<C::Curve>(&v)) {
    collections::spawn_curve(world, parent, c->points);
  } else if (std::holds_alternative<C::Label>(v)) {
    const ecs::Entity t = build::text(world, parent, "", spec::body(typography), Tok(14), build::Wrap::Yes);
    world.insert(t, LabelCtl{key});
    world.insert(t, Bound{key});
  } else if (const auto* c = std::get_if<C::Buttons>(&v)) {
    ui::Node n;
    n.flex_wrap = ui::FlexWrap::Wrap;
    n.row_gap = ui::Val::px(4);
    n.column_gap = ui::Val::px(6);
    const ecs::Entity wrap = node(world, parent, n);
    for (const auto& [a, label] : c->buttons) buttons::spawn_button(world, wrap, a, label, buttons::ButtonStyle::Outlined());
  } else if (const auto* c = std::get_if<C::Button>(&v)) {
    buttons::spawn_button(world, parent, c->action, c->label, c->kind);
  } else if (const auto* c = std::get_if<C::IconButtons>(&v)) {
    ui::Node n;
    n.flex_wrap = ui::FlexWrap::Wrap;
    n.row_gap = ui::Val::px(2);
    n.column_gap = ui::Val::px(2);
    n.align_items = ui::Align::Center;
    const ecs::Entity wrap = node(world, parent, n);
    for (const spec::control::IconButton& b : c->buttons) {
      // An empty label stands for a gap between groups of buttons, and its action is not used. The
      // 6 px spacer also has the 2 px column gap on both sides, so the buttons around it end up 2
      // + 6 + 2 = 10 px apart.
      if (b.label.empty()) {
        ui::Node sp;
        sp.width = ui::Val::px(6);
        node(world, wrap, sp);
        continue;
      }
      const ecs::Entity e = buttons::spawn_button(world, wrap, b.action, b.label, buttons::ButtonStyle::Icon(24));
      if (!b.enabled) world.insert(e, tokens::Disabled{true});
    }
  }
  else if (const auto* c = std::get_if<C::List>(&v)) {
    collections::spawn_list(world, parent, c->reorder, c->items, typography, row.empty_action);
  } else if (const auto* c = std::get_if<C::Stack>(&v)) {
    collections::spawn_stack(world, parent, key, c->spec, folds, typography);
  }
}

void spawn_control(ecs::World& world, ecs::Entity parent, const spec::RowSpec& row) {
  // Folds are passed on by the Stack branch alone, so a default state is enough for callers that
  // keep none.
  const spec::FoldState folds;
  spawn_control_in(world, parent, row, folds, FormTypography::Standard);
}

// ------------------------------------------------------------ builders

ecs::Entity field_box(ecs::World& world, ecs::Entity parent, bool fill, float width, float right_padding) {
  ui::Node n;
  n.height = tokens::text_px(24);
  n.min_width = ui::Val::zero();
  n.padding = ui::UiRect{ui::Val::px(8), ui::Val::px(right_padding), ui::Val::zero(), ui::Val::zero()};
  n.border = ui::UiRect::all(ui::Val::px(1));
  n.overflow = ui::Overflow::clip();
  n.align_items = ui::Align::Center;
  // A filling box grows to take the free space and ignores the width argument, which is why such
  // callers pass 0. A box that does not fill keeps its exact width, because it is also barred from
  // shrinking.
  if (fill) {
    n.flex_grow = 1;
  } else {
    n.width = ui::Val::px(width);
    n.flex_shrink = 0;
  }
  const ecs::Entity box = node(world, parent, n);
  world.insert(box, ui::BorderRadius::px(6));
  world.insert(box, tokens::Bg{5});
  world.insert(box, tokens::HoverBg{6});
  world.insert(box, tokens::SelectedBg{3});
  world.insert(box, tokens::BorderTok{5});
  world.insert(box, tokens::SelectedBorder{19});
  world.insert(box, tokens::Selected{false});
  // The outline is transparent at first, but its width and offset are already set, so showing it
  // later takes just a colour change.
  world.insert(box, ui::Outline{ui::Val::px(2), ui::Val::px(1), ui::Color::none()});
  world.insert(box, tokens::OutlineTok{63});
  world.insert(box, RingWhenSelected{});
  return box;
}

// The inner radius is 2 px less than the outer one, which equals the bar's padding, so the two
// curves run parallel. A height of 24 gives 6 and 4; 28 and above gives 7 and 5.
std::pair<float, float> segment_radii(float height) { return height < 28 ? std::pair{6.f, 4.f} : std::pair{7.f, 5.f}; }

// Makes one node per choice, all bound to the same key. The basis decides how the width is shared:
// with auto each segment starts from the size of its content, and with 0 px they all get equal
// widths, because each grows by the same factor.
void spawn_segments(ecs::World& world, ecs::Entity parent, const FieldId& key, std::span<const spec::Choice> choices,
                    ui::Val basis, ui::TextFont font, float height) {
  const auto [outer, inner] = segment_radii(height);
  ui::Node b;
  b.min_height = tokens::text_px(height);
  b.min_width = ui::Val::zero();
  b.padding = ui::UiRect::all(ui::Val::px(2));
  b.column_gap = ui::Val::px(2);
  b.flex_grow = 1;
  const ecs::Entity bar = node(world, parent, b);
  world.insert(bar, ui::BorderRadius::px(outer));
  world.insert(bar, tokens::Bg{5});
  for (const spec::Choice& choice : choices) {
    ui::Node s;
    s.flex_basis = basis;
    s.flex_grow = 1;
    s.min_width = ui::Val::zero();
    s.column_gap = ui::Val::px(5);
    s.overflow = ui::Overflow::clip();
    s.align_items = ui::Align::Center;
    s.justify_content = ui::Align::Center;
    const ecs::Entity seg = node(world, bar, s);
    world.insert(seg, ui::BorderRadius::px(inner));
    world.insert(seg, tokens::Bg{63});
    world.insert(seg, tokens::HoverBg{6});
    world.insert(seg, tokens::SelectedBg{9});
    world.insert(seg, tokens::Selected{false});
    world.insert(seg, tokens::ShadowTok{1});
    world.insert(seg, SelectedShadow{});
    world.insert(seg, SegmentOpt{choice.value, key});
    world.insert(seg, Bound{key});
    if (!choice.subtitle.empty()) world.insert(seg, tooltip::Tooltip::new_(choice.subtitle));
    // Each segment keeps a copy of its own value and sends it as text. There is no test for
    // whether it is already the shown value, so clicking the chosen segment sends the edit again.
    world.observe(seg, [key, value = choice.value](ecs::Trigger<Click>& t, ecs::World& w) {
      t.propagate(false);
      w.write_message(spec::FormEdit{key, PropValue::text(value), scope_for(w, t.target())});
    });
    // A label may hold an icon, a text or both. A text without an icon is widened to the full
    // segment and may wrap; beside an icon it keeps its own width on one line.
    auto [icon, text] = buttons::split_icon(choice.label);
    if (icon) tooltip::spawn_tinted_icon(world, seg, *icon, tooltip::IconTint{Tok(15), {}, Tok(14), seg}, 14);
    if (!text.empty()) {
      ui::Node tn;
      if (!icon) {
        tn.width = ui::Val::percent(100);
        tn.min_width = ui::Val::zero();
      }
      const ecs::Entity label = build::text(world, seg, std::move(text), font, Tok(15),
                                            icon ? build::Wrap::No : build::Wrap::Yes, tn);
      // A text without an icon is as wide as its segment, so the segment's centring cannot move it
      // and its lines must be centred within the text layout.
      if (!icon) (*world.get_mut<ui::TextLayout>(label))->justify = ui::Justify::Center;
      world.insert(label, SegmentLabel{seg});
    }
    spawn_mixed_mark(world, seg, key, 1);
  }
}

void spawn_segmented(ecs::World& world, ecs::Entity parent, const FieldId& key, std::span<const spec::Choice> choices,
                     float height) {
  // A basis of 0 px asks for equal segments, whereas the Segmented branch of spawn_control_in asks
  // for auto.
  spawn_segments(world, parent, key, choices, ui::Val::px(0), tokens::ty::body(), height);
}

void spawn_segmented_with_font(ecs::World& world, ecs::Entity parent, const FieldId& key,
                               std::span<const spec::Choice> choices, ui::TextFont font, float height) {
  spawn_segments(world, parent, key, choices, ui::Val::px(0), std::move(font), height);
}

std::optional<double> stepped(const Shown& shown, double min, double max, double step, double delta) {
  // Written as a negation so that a NaN limit fails as well as a reversed range. std::clamp below
  // requires min not to exceed max, so this test has to come first.
  if (!(min <= max) || !std::isfinite(delta)) return std::nullopt;
  (void)step;
  // Without a number to start from, stepping begins at zero, or at min when that is above zero.
  // With min 5 and a delta of 1 the first step gives 6; with min -10 it starts from 0 and gives 1.
  double base = std::max(min, 0.0);
  if (shown.value)
    if (const auto n = shown.value->as_f64()) base = *n;
  const double next = std::clamp(base + delta, min, max);
  // Rounding follows the addition, so a value between steps moves onto the grid. With a step of 1
  // in a range of 0 to 10, 7.3 plus 1 is 8.3 and becomes 8.
  return round_to(next, step);
}

void spawn_stepper(ecs::World& world, ecs::Entity parent, const FieldId& key, double min, double max, double step) {
  ui::Node c;
  c.width = ui::Val::px(14);
  c.height = tokens::text_px(20);
  c.margin.right = ui::Val::px(2);
  c.flex_shrink = 0;
  c.flex_direction = ui::FlexDirection::Column;
  const ecs::Entity holder = node(world, parent, c);
  // Both halves are built by the same code, and the sign of direction is what makes the lower one
  // count down.
  for (const auto& [name, direction] : {std::pair{"up", 1.0}, std::pair{"down", -1.0}}) {
    ui::Node h;
    h.flex_grow = 1;
    h.align_items = ui::Align::Center;
    h.justify_content = ui::Align::Center;
    const ecs::Entity half = node(world, holder, h);
    world.insert(half, ui::BorderRadius::px(3));
    world.insert(half, tokens::Bg{63});
    world.insert(half, tokens::HoverBg{7});
    tooltip::spawn_tinted_icon(world, half, *icons::Icon::from_name(name), tooltip::IconTint{Tok(16), Tok(14), {}, half},
                               10);
    world.observe(half, [key, min, max, step, direction](ecs::Trigger<Click>& t, ecs::World& w) {
      t.propagate(false);
      const auto* keys = w.get_resource<window::KeyCodeInput>();
      // If there is no key input resource the pointer is null and shift counts as not pressed, so
      // the arrows still work in single steps.
      const bool shift =
          keys && keys->any_pressed({window::KeyCode::ShiftLeft, window::KeyCode::ShiftRight});
      // Shift makes the step ten times as large. With a step of 0.5, the down arrow gives -0.5,
      // and -5 with shift held.
      const double delta = (shift ? 10 : 1) * step * direction;
      const ecs::Entity self = t.target();
      const Shown shown = shown_for(w, self, key);
      // stepped makes this same test, but the mixed branch below does not go through stepped and
      // needs the range checked here.
      if (!(min <= max)) return;
      // A mixed field has no single number to add to, so the change itself is sent together with
      // the limits. A field with one value, or none, gets the finished number from stepped
      // instead.
      if (shown.mixed) {
        w.write_message(spec::FormStep{key, scope_for(w, self), delta, min, max});
        return;
      }
      if (const auto next = stepped(shown, min, max, step, delta))
        w.write_message(spec::FormEdit{key, PropValue::number(*next), scope_for(w, self)});
    });
  }
}

// The label sits in its own clipping node that may shrink to nothing, while the remove button may
// not shrink. A long name is therefore cut off and the button stays within reach, even when the
// chip is held to the full width of its parent.
void spawn_name_chip(ecs::World& world, ecs::Entity parent, const spec::Choice& choice, const FieldId& key,
                     FormTypography typography) {
  ui::Node n;
  n.height = tokens::text_px(24);
  n.min_width = ui::Val::zero();
  n.max_width = ui::Val::percent(100);
  n.padding = ui::UiRect{ui::Val::px(8), ui::Val::px(3), ui::Val::zero(), ui::Val::zero()};
  n.column_gap = ui::Val::px(3);
  n.overflow = ui::Overflow::clip();
  n.align_items = ui::Align::Center;
  const ecs::Entity chip = node(world, parent, n);
  world.insert(chip, ui::BorderRadius::px(6));
  world.insert(chip, tokens::Bg{5});
  world.insert(chip, NameChip{choice.value});
  ui::Node c;
  c.min_width = ui::Val::zero();
  c.overflow = ui::Overflow::clip();
  text_node(world, node(world, chip, c), choice.label, spec::body(typography), Tok(14));
  ui::Node r;
  r.width = ui::Val::px(16);
  r.height = ui::Val::px(16);
  r.flex_shrink = 0;
  r.align_items = ui::Align::Center;
  r.justify_content = ui::Align::Center;
  const ecs::Entity remove = node(world, chip, r);
  world.insert(remove, ui::BorderRadius::max());
  world.insert(remove, tokens::Bg{63});
  world.insert(remove, tokens::HoverBg{7});
  world.insert(remove, tooltip::Tooltip::new_("Remove " + choice.label));
  tooltip::spawn_tinted_icon(world, remove, *icons::Icon::from_name("close"), tooltip::IconTint{Tok(16), Tok(14), {}, remove},
                             10);
  world.observe(remove, [key, value = choice.value](ecs::Trigger<Click>& t, ecs::World& w) {
    t.propagate(false);
    // The edit carries the name on this chip, not the list that is left after it. Whatever handles
    // the edit has to take the name out; the chip does not remove itself from the tree.
    w.write_message(spec::FormEdit{key, PropValue::text(value), scope_for(w, t.target())});
  });
}

ecs::Entity spawn_toggle_track(ecs::World& world, ecs::Entity parent) {
  ui::Node n;
  n.height = tokens::text_px(24);
  n.padding = ui::UiRect::all(ui::Val::px(2));
  n.column_gap = ui::Val::px(2);
  n.flex_shrink = 0;
  const ecs::Entity track = node(world, parent, n);
  world.insert(track, ui::BorderRadius::px(6));
  world.insert(track, tokens::Bg{5});
  return track;
}

// The look number sets both the size and the content of the chip. Looks 0 and 5 draw an icon and
// ignore the label, 1 to 4 style the label, and any other look shows it in the plain body font.
void spawn_toggle_chip(ecs::World& world, ecs::Entity parent, const spec::Toggle& toggle, FormTypography typography) {
  ui::Node n;
  n.align_items = ui::Align::Center;
  n.justify_content = ui::Align::Center;
  // Look 6 sets its own height because the plain holder in spawn_control_in has none, and takes
  // its width from the text plus padding. The other looks share a fixed width of 28 px, whatever
  // they contain.
  if (toggle.look == 6) {
    n.height = tokens::text_px(20);
    n.padding = ui::UiRect::horizontal(ui::Val::px(6));
  } else {
    n.width = ui::Val::px(28);
  }
  const ecs::Entity chip = node(world, parent, n);
  world.insert(chip, ui::BorderRadius::px(4));
  world.insert(chip, tokens::Bg{63});
  world.insert(chip, tokens::HoverBg{6});
  world.insert(chip, tokens::SelectedBg{9});
  world.insert(chip, tokens::Selected{false});
  world.insert(chip, tokens::ShadowTok{1});
  world.insert(chip, SelectedShadow{});
  world.insert(chip, ToggleChip{toggle.key});
  world.insert(chip, Bound{toggle.key});
  if (!toggle.tooltip.empty()) world.insert(chip, tooltip::Tooltip::new_(toggle.tooltip));
  observe_toggle(world, chip, toggle.key);
  if (toggle.look == 0) {
    icons::spawn_icon(world, chip, *icons::Icon::from_name("lock"), Tok(14), 14);
  } else if (toggle.look == 5) {
    tooltip::spawn_tinted_icon(world, chip, *icons::Icon::from_name("link"), tooltip::IconTint{Tok(16), Tok(14), Tok(14), chip},
                               14);
  } else {
    ui::TextFont font = spec::body(typography);
    if (toggle.look == 1) font = spec::resize_body(typography, tokens::font_bold(13));
    else if (toggle.look == 2) font = spec::resize_body(typography, tokens::font_italic(13));
    else if (toggle.look == 3 || toggle.look == 4) font = spec::resize_body(typography, tokens::font(13));
    // The font has to be settled before the label is made, whereas underline and strikethrough are
    // separate components and are added to the label afterwards.
    const ecs::Entity label = text_node(world, chip, toggle.label, std::move(font), Tok(15));
    if (toggle.look == 3) world.insert(label, ui::Underline{});
    if (toggle.look == 4) world.insert(label, ui::Strikethrough{});
    world.insert(label, ToggleLabel{chip});
  }
  spawn_mixed_mark(world, chip, toggle.key, 1);
}

// Adds up to three nodes side by side under the parent: a hidden "Multi" text, the input and a
// placeholder. It returns the input, which callers use to set focus. The two texts hold the
// input's id, so they can be matched with it even though they are not its children.
ecs::Entity spawn_field(ecs::World& world, ecs::Entity parent, const FieldId& key, FieldKind kind, bool mono,
                        std::string_view placeholder, FormTypography typography) {
  const bool slider = kind.if_<FieldKind::Slider>() != nullptr;
  const bool multiline = kind.if_<FieldKind::Multiline>() != nullptr;
  ui::TextFont font = mono ? tokens::ty::mono() : spec::body(typography);
  // Numbers use digits of equal width, so the text does not shift sideways as they change. The
  // mono font already has this, so it is left as it is.
  if (!mono && (slider || kind.if_<FieldKind::Number>())) font = tokens::tabular(font);
  // Stays null for a slider field, which gets no "Multi" text, and is tested again below. It is
  // spawned before the input to come first in the row, but the link and the click handler wait
  // until the input exists.
  ecs::Entity multi;
  if (!slider) {
    ui::Node m;
    m.display = ui::Display::None;
    m.flex_shrink = 0;
    multi = build::node(world, parent, m);
    tokens::text("Multi", font, tokens::tok(Tok(16), false)).insert_into(world, multi);
    (*world.get_mut<ui::TextLayout>(multi))->linebreak = ui::LineBreak::NoWrap;
    world.insert(multi, tokens::ui_letter_spacing(font));
    world.insert(multi, tokens::Fg{16});
  }
  ui::Node in;
  in.flex_grow = 1;
  in.min_width = ui::Val::zero();
  if (multiline) in.height = ui::Val::percent(100);
  // A slider's input starts hidden because spawn_slider_readout puts a text in the same box to
  // show the value.
  if (slider) in.display = ui::Display::None;
  const ecs::Entity input = node(world, parent, in);
  world.insert(input, editable_for(kind, ""));
  world.insert(input, font);
  world.insert(input, multiline ? ui::TextLayout{} : ui::TextLayout{ui::Justify::Left, ui::LineBreak::NoWrap});
  if (!multiline) world.insert(input, tokens::ui_letter_spacing(font));
  world.insert(input, tokens::Fg{14});
  // kind is moved away here, so everything that reads it has to come earlier. That is why slider
  // and multiline are worked out at the top and editable_for is called first.
  world.insert(input, FieldCtl::new_(key, std::move(kind), parent));
  world.insert(input, Bound{key});
  if (!multi.is_null()) {
    world.insert(multi, MixedPlaceholder{input});
    world.observe(multi, [input](ecs::Trigger<Click>& t, ecs::World& w) {
      t.propagate(false);
      w.init_resource<ui::InputFocus>().set(input);
    });
  }
  if (!placeholder.empty()) {
    ui::Node p;
    p.position_type = ui::PositionType::Absolute;
    // Matches the left padding of field_box. An absolute node ignores that padding, so without the
    // same 8 px the placeholder would not line up with typed text.
    p.left = ui::Val::px(8);
    const ecs::Entity ph = text_node(world, parent, std::string(placeholder), font, Tok(16), p);
    world.insert(ph, Placeholder{input});
  }
  return input;
}

// Puts together, from left to right, an optional label, the number field, an optional unit and
// optional arrows in one box. The field, the label's scrub handle and the arrows all get the same
// key and limits.
void spawn_number_with(ecs::World& world, ecs::Entity parent, const FieldId& key, double min, double max, double step,
                       std::uint8_t decimals, std::string_view unit, std::optional<std::string> label,
                       FormTypography typography, bool stepper, float width) {
  const ecs::Entity box = field_box(world, parent, false, width, 0);
  // In the spacious form a labelled box drops the width it was given. It grows from a zero basis,
  // so the two boxes of a NumberPair share the row equally instead of standing at 78 px each.
  if (typography == FormTypography::Spacious && label)
    if (auto n = world.get_mut<ui::Node>(box)) {
      (*n)->flex_grow = 1;
      (*n)->flex_basis = ui::Val::px(0);
      (*n)->width = ui::Val::auto_();
    }
  if (label) {
    ui::Node h;
    h.flex_shrink = 0;
    h.padding.right = ui::Val::px(6);
    const ecs::Entity handle = node(world, box, h);
    world.insert(handle, tokens::Bg{63});
    const ecs::Entity t = text_node(world, handle, *label, spec::body(typography), Tok(16));
    world.insert(t, tokens::HoverFg{Tok(23), handle});
    // The label is also a handle for scrubbing the number, so a box without a label has no such
    // handle and relies on typing and the arrows.
    scrub_handle(world, handle, Scrub{std::nullopt, key, min, max, step, 0});
  }
  spawn_field(world, box, key, FieldKind{FieldKind::Number{min, max, decimals}}, false, "", typography);
  if (!unit.empty()) {
    ui::Node u;
    u.padding = ui::UiRect{ui::Val::px(2), ui::Val::px(4), ui::Val::zero(), ui::Val::zero()};
    text_node(world, node(world, box, u), std::string(unit), spec::body(typography), Tok(16));
  }
  if (stepper) spawn_stepper(world, box, key, min, max, step);
}

// Finds the smallest number of decimals, from 2 to 5, at which the step becomes whole. For 0.125,
// two decimals give 12.5, which is not whole, and three give 125, so the answer is 3. A step of 1
// still gives 2, and one such as 1/3 falls through to 6.
std::uint8_t readout_decimals(double step) {
  for (std::uint8_t k = 2; k <= 5; ++k) {
    const double scaled = step * std::pow(10.0, k);
    if (std::abs(scaled - std::trunc(scaled)) < 0.00000001) return k;
  }
  return 6;
}

// The box holds two views of one value: a text that displays it, and an entry that starts hidden
// and is used for typing. Clicking the box moves the focus to the entry, whose id the Readout also
// keeps.
void spawn_slider_readout(ecs::World& world, ecs::Entity box, const SliderTrack& track, FormTypography typography,
                          std::string_view unit) {
  const bool spacious = typography == FormTypography::Spacious;
  if (auto n = world.get_mut<ui::Node>(box)) {
    // Replaces the fixed width from field_box. The box now follows its text, from 40 px up to 70
    // percent of the parent, so a long value or unit has room.
    if (!spacious) {
      (*n)->width = ui::Val::auto_();
      (*n)->min_width = ui::Val::px(40);
      (*n)->max_width = ui::Val::percent(70);
    }
    (*n)->justify_content = ui::Align::FlexEnd;
    (*n)->padding.left = ui::Val::px(3);
    (*n)->padding.right = ui::Val::px(spacious ? 5 : 0);
  }
  const ecs::Entity entry = spawn_field(world, box, track.key, FieldKind{FieldKind::Slider{std::nullopt, track.min, track.max}},
                                        false, "", typography);
  // Taken out of the flow, the entry lies over the readout and does not push it aside. Its left
  // offset of 3 px equals the box's left padding set above.
  if (auto n = world.get_mut<ui::Node>(entry)) {
    (*n)->position_type = ui::PositionType::Absolute;
    (*n)->left = ui::Val::px(3);
    (*n)->right = ui::Val::px(1);
  }
  world.observe(entry, &cancel_slider_on_escape);
  const ecs::Entity text = text_node(world, box, "", tokens::tabular(spec::body(typography)), Tok(14));
  // The decimals are fixed from the step in the spacious form alone; otherwise the Readout is
  // given no number of decimals.
  std::optional<std::uint8_t> decimals;
  if (spacious) decimals = readout_decimals(track.step);
  world.insert(text, Readout{std::string(unit), track.key, entry, decimals});
  world.insert(text, Bound{track.key});
  world.observe(box, [entry](ecs::Trigger<Click>& t, ecs::World& w) {
    if (t->event.button != ui::PointerButton::Primary) return;
    t.propagate(false);
    auto& focus = w.init_resource<ui::InputFocus>();
    // A click in an entry that already has the focus leaves the focus resource untouched, so it is
    // not set a second time while the user is typing.
    if (focus.get() != entry) focus.set(entry);
  });
}

// The mark is centred by placing its left edge at 50 percent and pulling it back 4 px, half its
// width of 8. It starts hidden, and being absolute it takes no room in the parent when it appears.
void spawn_mixed_mark(ecs::World& world, ecs::Entity parent, const FieldId& key, float bottom) {
  ui::Node n;
  n.position_type = ui::PositionType::Absolute;
  n.left = ui::Val::percent(50);
  n.margin.left = ui::Val::px(-4);
  n.bottom = ui::Val::px(bottom);
  n.width = ui::Val::px(8);
  n.height = ui::Val::px(2);
  n.display = ui::Display::None;
  const ecs::Entity mark = node(world, parent, n);
  world.insert(mark, ui::BorderRadius::px(1));
  world.insert(mark, tokens::Bg{16});
  world.insert(mark, ui::Pickable::ignore());
  world.insert(mark, MixedMark{key});
  world.insert(mark, Bound{key});
}

void open_picker(ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& world) {
  // Propagation stops before the button is tested, so a click with another mouse button does
  // nothing here and does not reach the nodes above either.
  t.propagate(false);
  if (t->event.button != ui::PointerButton::Primary) return;
  const ecs::Entity self = t.target();
  const auto* p = world.get<PickerCtl>(self);
  if (!p) return;
  // p points at a component held by the world, so what is needed from it is put into the message
  // before the world is written to.
  world.write_message(popover::OpenPicker{p->groups, self, p->field, false, p->title});
}

// Searches the groups in order and returns the first match, so a duplicate value in a later group
// is not found. The pointer leads into the caller's groups and is valid as long as they are; the
// result is null when nothing matches.
const spec::Choice* find_choice(std::span<const spec::ChoiceGroup> groups, std::string_view value) {
  for (const spec::ChoiceGroup& g : groups)
    for (const spec::Choice& c : g.choices)
      if (c.value == value) return &c;
  return nullptr;
}

ui::EditableText editable(std::string text) {
  ui::EditableText e;
  e.text = std::move(text);
  return e;
}

ui::EditableText editable_for(const FieldKind& kind, std::string text) {
  ui::EditableText e = editable(std::move(text));
  e.multiline = kind.if_<FieldKind::Multiline>() != nullptr;
  return e;
}

// Accepts 3, 4, 6 or 8 hex digits, with or without a leading # and with spaces around them. Any
// other length or character gives nullopt. Just one # is removed, so a second one fails as a
// digit.
std::optional<ui::Color> color_of(std::string_view t) {
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.remove_suffix(1);
  if (t.starts_with('#')) t.remove_prefix(1);
  if (t.size() != 3 && t.size() != 4 && t.size() != 6 && t.size() != 8) return std::nullopt;
  std::string full;
  // Short forms double each digit: "f80" becomes "ff8800", and the missing alpha is then filled in
  // as "ff". The four-digit form brings its own alpha, so it is already eight digits long after
  // doubling.
  if (t.size() <= 4)
    for (char c : t) full += std::string(2, c);
  else
    full = t;
  if (full.size() == 6) full += "ff";
  std::array<std::uint8_t, 4> v{};
  // By now every accepted length has become eight characters, which is what allows four pairs to
  // be read without a bounds check.
  for (int i = 0; i < 4; ++i) {
    const char* b = full.data() + 2 * i;
    if (!std::isxdigit(static_cast<unsigned char>(b[0])) || !std::isxdigit(static_cast<unsigned char>(b[1])))
      return std::nullopt;
    if (std::from_chars(b, b + 2, v[i], 16).ptr != b + 2) return std::nullopt;
  }
  return ui::Color::srgb_u8(v[0], v[1], v[2], v[3]);
}

double round_to(double value, double step) {
  // A step of zero, a negative step or NaN means there is no grid to round to, so the value is
  // returned unchanged. This also keeps the division below from dividing by zero.
  if (!(step > 0)) return value;
  const double r = step * std::round(value / step);
  // Multiplying by the step can leave a tiny error, which rounding to six decimals removes. For
  // 0.32 with a step of 0.1, the nearest multiple comes out as 0.30000000000000004 and is returned
  // as 0.3. If the scaled number is not finite, the original value is returned.
  const double t = r * 1000000;
  if (!std::isfinite(t)) return value;
  return std::round(t) / 1000000;
}

// Each item carries a complete FormEdit with its number and the scope passed in, so choosing it
// needs no further lookup. The label joins the shortest form of the number to the unit: 1.5 with
// the unit "px" reads "1.5px".
std::vector<popover::MenuItem> preset_items(const spec::control::Presets& presets, const FieldId& key,
                                            const Shown& shown, std::optional<context::FormScope> scope) {
  std::vector<popover::MenuItem> items;
  // Null when the value is mixed, missing or not a number, and then no item is checked. It points
  // into shown, so shown has to outlive the loop.
  const double* current = !shown.mixed && shown.value ? shown.value->if_num() : nullptr;
  for (double p : presets.presets) {
    // Presets outside the limits are left out of the menu; written as a negation, the test drops
    // NaN too. The limits themselves are allowed.
    if (!(p >= presets.min && p <= presets.max)) continue;
    popover::MenuItem item = popover::MenuItem::new_(
        action::Action::message(spec::FormEdit{key, PropValue::number(p), scope}), shortest(p) + presets.unit, "");
    // The comparison is exact, so a value of 12.5 does not check the preset 12, and a value
    // between presets leaves the menu without a check mark.
    item.checked = current && *current == p;
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace tsr_design::form::controls
