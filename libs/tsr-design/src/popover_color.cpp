// The colour picker's content: "Theme" and "None", the palette in five
// lightness rows, the recent colours and the hex field.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "form/build.hpp"
#include "popover_color.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/form/controls.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tokens.hpp"
#include "ui/editable.hpp"
#include "ui/focus.hpp"
#include "ui/node.hpp"
#include "ui/picking.hpp"

namespace tsr_design::popover {

using tokens::Tok;
using tsr_model::props::PropValue;
using Click = ui::Pointer<ui::Click>;

std::vector<std::pair<std::string, std::string>> Palette::default_entries() {
  return {{"white", "#ffffff"}, {"black", "#000000"},  {"red", "#ff3b30"},    {"orange", "#ff9500"},
          {"yellow", "#ffcc00"}, {"green", "#34c759"}, {"mint", "#00c7be"},   {"teal", "#30b0c7"},
          {"cyan", "#32ade6"},   {"blue", "#007aff"},  {"indigo", "#5856d6"}, {"purple", "#af52de"},
          {"pink", "#ff2d55"},   {"brown", "#a2845e"}, {"gray", "#8e8e93"}};
}

// Keeps at most eight colours, newest first and without duplicates. Pushing "#FF0000" onto
// {"#00ff00", "#ff0000"} lower-cases it, erases the old entry and gives {"#ff0000", "#00ff00"}.
void RecentColors::push(std::string_view hex) {
  std::string low(hex);
  // The cast to unsigned char matters: tolower is undefined for negative values other than EOF,
  // which a plain char can hold.
  for (char& c : low) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::erase(list, low);
  list.insert(list.begin(), std::move(low));
  if (list.size() > 8) list.resize(8);
}

// Mixes towards opaque white for positive f and opaque black for negative f, with f expected in -1
// to 1. A red of 0.2 becomes 0.6 at f = 0.5 and 0.1 at f = -0.5. Alpha is mixed towards 1 in both
// directions, so an opaque colour stays opaque, and f = 0 changes nothing.
ui::Color shade(ui::Color c, float f) {
  if (f >= 0) return {f + (1 - f) * c.r, f + (1 - f) * c.g, f + (1 - f) * c.b, f + (1 - f) * c.a};
  return {(1 + f) * c.r, (1 + f) * c.g, (1 + f) * c.b, (1 + f) * c.a - f};
}

// The output is lower-case, which the comparison in swatch_cell relies on. Alpha is written only
// when it is below 255 after rounding.
std::string hex_of(ui::Color c) {
  // Clamping first keeps each channel within two hex digits; 0.5 gives 127.5, which rounds to 128
  // and prints as "80".
  const auto byte = [](float v) { return static_cast<unsigned>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
  char buf[16];
  if (byte(c.a) == 255) std::snprintf(buf, sizeof buf, "#%02x%02x%02x", byte(c.r), byte(c.g), byte(c.b));
  else std::snprintf(buf, sizeof buf, "#%02x%02x%02x%02x", byte(c.r), byte(c.g), byte(c.b), byte(c.a));
  return buf;
}

namespace {

std::string_view strip_hash(std::string_view s) {
  while (s.starts_with('#')) s.remove_prefix(1);
  return s;
}

// Ends a choice in the colour picker: writes the edit, then closes. The scope has to be read
// before close, while the popover is still recorded as open. A missing value is passed on as it is
// and means the "Theme" button.
void pick(ecs::World& w, const FieldId& field, std::optional<PropValue> value) {
  const auto& state = w.init_resource<PopoverState>();
  w.write_message(form::spec::FormEdit{field, std::move(value), state.open ? state.open->scope : std::nullopt});
  close(w);
}

ecs::Entity row(ecs::World& world, ecs::Entity parent, float gap) {
  ui::Node n;
  n.column_gap = ui::Val::px(gap);
  n.align_items = ui::Align::Center;
  n.flex_shrink = 0;
  return form::build::node(world, parent, n);
}

void label(ecs::World& world, ecs::Entity parent, std::string text) {
  ui::Node n;
  n.width = ui::Val::px(36);
  n.flex_shrink = 0;
  form::build::text(world, form::build::node(world, parent, n), std::move(text), tokens::ty::small(), Tok(16),
                    form::build::Wrap::No);
}

}  // namespace

ecs::Entity color_button(ecs::World& world, ecs::Entity parent, std::string_view text,
                         std::optional<ui::Color> swatch, std::function<void(ecs::World&)> on_click) {
  ui::Node n;
  n.height = ui::Val::px(24);
  n.padding = ui::UiRect::horizontal(ui::Val::px(10));
  n.column_gap = ui::Val::px(6);
  n.border = ui::UiRect::all(ui::Val::px(1));
  n.align_items = ui::Align::Center;
  const ecs::Entity b = form::build::node(world, parent, n);
  world.insert(b, ui::BorderRadius::px(6));
  world.insert(b, tokens::Bg{4});
  world.insert(b, tokens::HoverBg{8});
  world.insert(b, tokens::PressedBg{7});
  world.insert(b, tokens::BorderTok{12});
  if (swatch) {
    ui::Node s;
    s.width = ui::Val::px(12);
    s.height = ui::Val::px(12);
    s.border = ui::UiRect::all(ui::Val::px(0.5f));
    const ecs::Entity sw = form::build::node(world, b, s);
    world.insert(sw, ui::BorderRadius::px(3));
    world.insert(sw, ui::BackgroundColor{*swatch});
    world.insert(sw, tokens::BorderTok{61});
    // The swatch takes no part in picking, so hover and presses over it go to the button behind
    // it.
    world.insert(sw, ui::Pickable::ignore());
  }
  form::build::text(world, b, std::string(text), tokens::ty::body(), Tok(14), form::build::Wrap::No);
  world.observe(b, [on_click = std::move(on_click)](ecs::Trigger<Click>& t, ecs::World& w) {
    // Stops the click here so that it does not bubble on to the panel or other ancestors.
    t.propagate(false);
    on_click(w);
  });
  return b;
}

ecs::Entity swatch_cell(ecs::World& world, ecs::Entity parent, const FieldId& field, ui::Color color,
                        const std::optional<std::string>& current) {
  const std::string hex = hex_of(color);
  // Compares text without leading hashes. Both sides are lower-case, since hex_of prints that way
  // and fill_color lowers the current value.
  const bool selected = current && strip_hash(*current) == strip_hash(hex);
  ui::Node n;
  n.width = ui::Val::px(14);
  n.height = ui::Val::px(14);
  n.border = ui::UiRect::all(ui::Val::px(0.5f));
  const ecs::Entity cell = form::build::node(world, parent, n);
  world.insert(cell, ui::BorderRadius::px(3));
  world.insert(cell, tokens::BorderTok{61});
  world.insert(cell, ui::BackgroundColor{color});
  world.insert(cell, SwatchCell{hex});
  if (selected) {
    // The outline itself has no colour; the token inserted beside it names the one to use.
    world.insert(cell, ui::Outline{ui::Val::px(2), ui::Val::px(1), ui::Color::none()});
    world.insert(cell, tokens::OutlineTok{19});
  }
  // Field and hex are captured by copy because the observer outlives this call and its reference
  // parameters.
  world.observe(cell, [field, hex](ecs::Trigger<Click>& t, ecs::World& w) {
    t.propagate(false);
    w.init_resource<RecentColors>().push(hex);
    pick(w, field, PropValue::text(hex));
  });
  return cell;
}

// Builds the panel from top to bottom and then gives the hex field the focus. The field's shown
// value decides what is marked: an own value selects its swatch and fills the hex field, while an
// inherited one only colours the "Theme" button. A missing or mixed value marks nothing and leaves
// the hex field empty.
void fill_color(ecs::World& world, ecs::Entity panel, const OpenColor& m) {
  const form::spec::Shown shown = form::spec::ValueLookup{world}.for_entity(m.anchor).get(m.field.as_str());
  std::optional<std::string> current;
  std::optional<ui::Color> theme;
  if (shown.value && !shown.mixed) {
    std::string text = shown.text();
    if (!shown.inherited) {
      for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      current = std::move(text);
    } else {
      theme = form::controls::color_of(text);
    }
  }
  const ecs::Entity head = row(world, panel, 6);
  color_button(world, head, "Theme", theme, [field = m.field](ecs::World& w) { pick(w, field, std::nullopt); });
  color_button(world, head, "None", std::nullopt,
               [field = m.field](ecs::World& w) { pick(w, field, PropValue::text("none")); });
  ui::Node g;
  g.display = ui::Display::Grid;
  // Fifteen columns match the fifteen default entries, so each shade factor fills one row. A
  // palette of another length would no longer line up its shades by column.
  g.grid_template_columns = ui::repeat(15, {ui::GridTrack::px(14)});
  g.row_gap = ui::Val::px(2);
  g.column_gap = ui::Val::px(2);
  g.flex_shrink = 0;
  const ecs::Entity grid = form::build::node(world, panel, g);
  const auto* palette = world.get_resource<Palette>();
  // Takes a copy of the entries, so the loop below does not depend on the resource while it adds
  // nodes to the world.
  const auto entries = palette ? palette->entries : Palette::default_entries();
  // The shade is the outer loop because the grid fills row by row. An entry that does not parse is
  // drawn from white, which keeps its place in the row and so the columns aligned.
  for (float f : kShadeFactors)
    for (const auto& [name, hex] : entries)
      swatch_cell(world, grid, m.field, shade(form::controls::color_of(hex).value_or(ui::Color::white()), f), current);
  if (const auto* recent = world.get_resource<RecentColors>(); recent && !recent->list.empty()) {
    const ecs::Entity r = row(world, panel, 4);
    label(world, r, "Recent");
    // Loops over a copy while cells are being spawned. Unlike in the palette, an entry that does
    // not parse is left out, as no columns depend on it.
    for (const std::string& hex : std::vector<std::string>(recent->list))
      if (const auto c = form::controls::color_of(hex)) swatch_cell(world, r, m.field, *c, current);
  }
  const ecs::Entity hr = row(world, panel, 4);
  label(world, hr, "Hex");
  ui::Node b;
  b.height = ui::Val::px(24);
  b.padding = ui::UiRect::horizontal(ui::Val::px(8));
  b.border = ui::UiRect::all(ui::Val::px(1));
  b.flex_grow = 1;
  b.align_items = ui::Align::Center;
  const ecs::Entity box = form::build::node(world, hr, b);
  world.insert(box, ui::BorderRadius::px(6));
  world.insert(box, tokens::Bg{8});
  world.insert(box, tokens::BorderTok{19});
  world.insert(box, ui::Outline{ui::Val::px(2), ui::Val::px(1), ui::Color::none()});
  world.insert(box, tokens::OutlineTok{29});
  ui::Node fn;
  fn.flex_grow = 1;
  // Lets the text field shrink below the width of its content instead of pushing the box wider.
  fn.min_width = ui::Val::zero();
  const ecs::Entity field = form::build::node(world, box, fn);
  ui::EditableText text = form::controls::editable(current.value_or(""));
  // Cursor and anchor both sit at the end, so nothing is selected and typing appends to the
  // current value.
  text.cursor = text.anchor = static_cast<std::uint32_t>(text.text.size());
  world.insert(field, std::move(text));
  world.insert(field, ui::TextFont(tokens::ty::mono()));
  world.insert(field, ui::TextLayout{ui::Justify::Left, ui::LineBreak::NoWrap});
  world.insert(field, tokens::Fg{14});
  world.insert(field, HexField{});
  world.init_resource<ui::InputFocus>().set(field);
  auto& state = world.init_resource<PopoverState>();
  // Remembers the field for accept_hex. If a popover of another kind were recorded as open,
  // std::get would throw, so the colour popover must be recorded before its panel is filled.
  if (state.open) std::get<Kind::Color>(state.open->kind.v).hex_field = field;
}

// Looks up the hex field kept by fill_color and parses its text. A popover of another kind, a
// field that is gone or text that is no colour returns false before anything is written. Closing
// is left to the caller.
bool accept_hex(ecs::World& world, const Open& open) {
  const auto k = std::get_if<Kind::Color>(&open.kind.v);
  const auto* ed = k && world.is_alive(k->hex_field) ? world.get<ui::EditableText>(k->hex_field) : nullptr;
  const auto c = ed ? form::controls::color_of(ed->text) : std::nullopt;
  if (!c) return false;
  // The parsed colour is printed again, so the edit and the recent list get the same lower-case
  // form as a swatch click.
  const std::string hex = hex_of(*c);
  world.init_resource<RecentColors>().push(hex);
  world.write_message(form::spec::FormEdit{open.field, PropValue::text(hex), open.scope});
  return true;
}

}  // namespace tsr_design::popover
