/*
 * Brings the form widgets in line with the stored field values. Small helpers first turn a Shown
 * into text, a colour token or a position, and the sync systems then look up each widget's Shown
 * by its key and write the result to its components. Writes are mostly skipped when nothing
 * differs, which keeps change detection meaningful for selection_rings. The systems copy the
 * widgets into a list before touching the world, because they may insert components on the way.
 * Text entries get extra care: the focused one keeps what is being typed until its stored value
 * changes.
 */
#include "tsr_design/form/sync.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>

#include "tsr_design/fonts.hpp"
#include "tsr_design/hover.hpp"
#include "ui/editable.hpp"
#include "ui/focus.hpp"
#include "ui/node.hpp"

namespace tsr_design::form {

namespace {

std::string chars(double x, std::chars_format fmt) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, x, fmt);
  return std::string(buf, r.ptr);
}

}  // namespace

// Writes the shortest digits that read back as the same number, without rounding to a fixed count.
// Very small and very large numbers use a compact exponent: 1500000000 comes out as 1.5e+09 and is
// shortened to 1.5e9, and 0.00000025 becomes 2.5e-7. No value gives empty text.
std::string slider_field_text(std::optional<double> x) {
  if (!x) return {};
  const double a = std::abs(*x);
  // Zero is below the small limit but must still print as a plain 0.
  if (*x != 0 && (a < 0.000001 || a >= 1000000000)) {
    std::string s = chars(*x, std::chars_format::scientific);
    const auto e = s.find('e');
    // Infinity also passes the size test, and its text has no exponent to tidy.
    if (e == std::string::npos) return s;
    std::string exp = s.substr(e + 1);
    bool negative = false;
    if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) {
      negative = exp[0] == '-';
      exp.erase(0, 1);
    }
    // Drops leading zeros but keeps the last digit, so 09 becomes 9 and an exponent of only zeros
    // would still leave one.
    exp.erase(0, std::min(exp.find_first_not_of('0'), exp.size() - 1));
    return s.substr(0, e) + "e" + (negative ? "-" : "") + exp;
  }
  return chars(*x, std::chars_format::fixed);
}

}  // namespace tsr_design::form

namespace tsr_design::form::sync {

using spec::Shown;
using tokens::Tok;

namespace {

const spec::FormValues& values_of(const ecs::World& world, ecs::Entity e) {
  return spec::ValueLookup{world}.for_entity(e);
}

Shown shown_of(const ecs::World& world, ecs::Entity e, const field::FieldId& key) {
  return values_of(world, e).get(key.as_str());
}

// Adds the component or replaces it only when the value differs, so that queries filtered on
// changes are not woken by equal writes.
template <class T>
void put(ecs::World& world, ecs::Entity e, T value) {
  if (auto m = world.get_mut<T>(e)) m->set_if_neq(std::move(value));
  else world.insert(e, std::move(value));
}

void set_display(ecs::World& world, ecs::Entity e, bool shown) {
  const ui::Display d = shown ? ui::Display::Flex : ui::Display::None;
  if (auto n = world.get_mut<ui::Node>(e); n && n->read().display != d) (*n)->display = d;
}

// An entity without the component already counts as inherited, so showing it needs no insert.
void set_visible(ecs::World& world, ecs::Entity e, bool shown) {
  const ui::Visibility v = shown ? ui::Visibility::Inherited : ui::Visibility::Hidden;
  const auto* now = world.get<ui::Visibility>(e);
  if (!now && shown) return;
  if (!now || *now != v) world.insert(e, v);
}

void set_text(ecs::World& world, ecs::Entity e, const std::string& text) {
  if (auto t = world.get_mut<ui::Text>(e); t && t->read().text != text) (*t)->text = text;
}

void set_fg(ecs::World& world, ecs::Entity e, Tok fg) { put(world, e, tokens::Fg{fg}); }

// Letter spacing is derived from the font, so the two are written together and cannot drift apart.
void set_font(ecs::World& world, ecs::Entity e, const ui::TextFont& font) {
  put(world, e, font);
  put(world, e, tokens::ui_letter_spacing(font));
}

std::string upper_hex(std::string_view text) {
  while (text.starts_with('#')) text.remove_prefix(1);
  std::string out(text);
  // The cast matters because toupper is undefined for negative char values.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Returns copies, so the loops can insert components without disturbing a running query. Changes
// made to a copy do not reach the world; write them through get_mut.
template <class C>
std::vector<std::pair<ecs::Entity, C>> collect(ecs::World& world) {
  std::vector<std::pair<ecs::Entity, C>> out;
  for (auto [e, c] : world.query<ecs::Entity, const C>()) out.emplace_back(e, c);
  return out;
}

}  // namespace

// Reports whether a sync is needed. Newly bound widgets count as well as changed values, since a
// new widget has to be filled even when its form's values stayed the same. One hit in either query
// is enough.
bool values_dirty(ecs::Query<ecs::Entity, ecs::Added<Bound>> bound,
                  ecs::Query<ecs::Entity, ecs::Changed<spec::InstanceValues>> values) {
  bool dirty = false;
  for (ecs::Entity e : bound) {
    (void)e;
    dirty = true;
    break;
  }
  if (!dirty)
    for (ecs::Entity e : values) {
      (void)e;
      dirty = true;
      break;
    }
  return dirty;
}

// ------------------------------------------------------------ helpers

std::string stored_text(const FieldCtl& field, const Shown& shown) {
  const FieldKind& k = field.kind;
  if (k.if_<FieldKind::Slider>())
    return slider_field_text(shown.value ? shown.value->as_f64() : std::nullopt);
  if (shown.mixed) return {};
  if (const auto* c = k.if_<FieldKind::Combo>()) {
    if (!shown.value) return {};
    if (const auto* t = shown.value->if_text(); t && t->starts_with(c->prefix)) return {};
    return shown.value->text();
  }
  if (const auto* n = k.if_<FieldKind::Number>()) {
    const auto v = shown.value ? shown.value->as_f64() : std::nullopt;
    return v ? spec::format_num(n->decimals, *v) : "\u2013";
  }
  return shown.text();
}

// The mixed position 8 lies halfway between off at 2 and on at 14. A value that cannot be read as
// a boolean counts as off.
float knob_left(const Shown& shown) {
  if (shown.mixed) return 8;
  const bool on = shown.value && shown.value->as_bool().value_or(false);
  return on ? 14 : 2;
}

// Gives the left edge and width of a slider's fill in percent. The fill grows from zero if the
// range crosses it, otherwise from min. For a range of -10 to 10, the value 5 gives left 50 and
// width 25, and -5 gives left 25 and width 25.
std::optional<std::pair<float, float>> fill_span(double min, double max, const Shown& shown) {
  const auto v = shown.value ? shown.value->as_f64() : std::nullopt;
  if (!v || !std::isfinite(*v)) return std::nullopt;
  const double origin = max > 0 && min < 0 ? 0 : min;
  // The floor keeps the divisions defined when min equals max.
  const double span = std::max(max - min, 0.000000001);
  const double low = std::clamp((std::min(origin, *v) - min) / span, 0.0, 1.0);
  const double high = std::clamp((std::max(origin, *v) - min) / span, 0.0, 1.0);
  const float left = static_cast<float>(low) * 100.0f;
  return std::pair{left, static_cast<float>(high) * 100.0f - left};
}

// Uses the same scale as fill_span, so the knob sits on the edge of the fill: 5 in a range of -10
// to 10 lands at 75 percent.
std::optional<float> knob_percent(double min, double max, const Shown& shown) {
  const auto v = shown.value ? shown.value->as_f64() : std::nullopt;
  if (!v) return std::nullopt;
  return static_cast<float>(std::clamp((*v - min) / std::max(max - min, 0.000000001), 0.0, 1.0) * 100);
}

// Chooses the text, colour token and font style for a colour field. The mixed case is settled
// first. A value that does not parse as a colour reads as None, and Theme is kept for inherited
// fields with no value at all.
ColorLook color_look(const Shown& shown, bool theme_hex) {
  if (shown.mixed) return {"Multi", Tok(16), false};
  const auto c = shown.value ? controls::color_of(shown.text()) : std::nullopt;
  if (!c) return {shown.inherited && !shown.value ? "Theme" : "None", Tok(18), false};
  const std::string hex = upper_hex(shown.text());
  if (!shown.inherited) return {hex, Tok(14), true};
  // An inherited colour shows its bare hex if the widget asks for it. Otherwise the hex follows a
  // Theme label and the normal body font is used.
  if (theme_hex) return {hex, Tok(18), true};
  return {hex.empty() ? "Theme" : "Theme \u00b7 " + hex, Tok(18), false};
}

// A parsable colour wins even when the field is mixed. The fallback token then separates mixed or
// inherited fields without a usable colour from those that simply have none.
ui::Color swatch_color(const Shown& shown, const tokens::Theme& theme) {
  if (shown.value)
    if (const auto c = controls::color_of(shown.text())) return *c;
  if (shown.mixed || (shown.inherited && !shown.value)) return theme.color(Tok(5));
  return theme.color(Tok(4));
}

// True in exactly the cases where swatch_color ends on its last fallback, so the two must be
// changed together.
bool shows_no_color(const Shown& shown) {
  if (shown.value && controls::color_of(shown.text())) return false;
  if (shown.mixed || (shown.inherited && !shown.value)) return false;
  return true;
}

// Shows the label of the matching choice, or the raw value if no choice matches. Mixed overrides
// both, and without a value the placeholder appears. The Theme prefix marks inherited values
// unless plain_inherited turns it off.
std::pair<std::string, Tok> picker_look(const PickerLabel& label, const Shown& shown) {
  std::optional<std::string> text;
  if (shown.value) {
    const std::string v = shown.text();
    const spec::Choice* c = controls::find_choice(label.groups, v);
    text = c ? c->label : v;
  }
  const Tok fg = shown.mixed ? Tok(16) : (!shown.value || shown.inherited) ? Tok(18) : Tok(14);
  if (shown.mixed) return {"Multi", fg};
  if (!text) return {label.placeholder, fg};
  if (shown.inherited && !shown.text().empty() && !text->empty() && !shown.plain_inherited)
    return {"Theme \u00b7 " + *text, fg};
  return {*text, fg};
}

// Formats a slider's value with its unit. A field without a usable number shows a dash, or Multi
// when mixed.
std::pair<std::string, Tok> readout_look(const Readout& r, const Shown& shown) {
  const auto v = shown.value ? shown.value->as_f64() : std::nullopt;
  const Tok fg = shown.mixed ? Tok(16) : !shown.value ? Tok(17) : shown.inherited ? Tok(18) : Tok(14);
  if (!v) return {shown.mixed ? "Multi" : "\u2013", fg};
  std::string number;
  if (r.decimals) {
    // Without a set number of decimals, a value that a float holds exactly is printed as a float
    // to get its shorter digits. 0.1 stored as a float widens to 0.10000000149011612, yet still
    // prints as 0.1. Other values, zero included, go through slider_field_text.
    number = spec::format_num(*r.decimals, *v);
  } else if (const float f = static_cast<float>(*v);
             static_cast<double>(f) == *v && std::abs(*v) >= 0.000001 && std::abs(*v) < 1000000000) {
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::fixed);
    number.assign(buf, res.ptr);
  } else {
    number = slider_field_text(*v);
  }
  return {number + r.unit, fg};
}

void set(ui::Color& slot, ui::Color color) {
  if (!(slot == color)) slot = color;
}

// ------------------------------------------------------------ systems

void sync_values(ecs::World& world) {
  // A default theme stands in when the resource is absent, so swatches still get a colour.
  const tokens::Theme theme = world.get_resource<tokens::Theme>() ? *world.get_resource<tokens::Theme>() : tokens::Theme{};
  for (auto& [e, c] : collect<ColorSwatch>(world)) {
    const ui::Color color = swatch_color(shown_of(world, e, c.key), theme);
    if (auto bg = world.get_mut<ui::BackgroundColor>(e)) {
      if (!(bg->read().color == color)) set((*bg)->color, color);
    } else {
      world.insert(e, ui::BackgroundColor{color});
    }
  }
  for (auto& [e, c] : collect<ColorNone>(world)) set_display(world, e, shows_no_color(shown_of(world, e, c.key)));
  for (auto& [e, c] : collect<ColorText>(world)) {
    const ColorLook look = color_look(shown_of(world, e, c.key), c.theme_hex);
    set_text(world, e, look.text);
    set_fg(world, e, look.fg);
    set_font(world, e, look.mono ? tokens::ty::mono() : spec::body(c.typography));
  }
  for (auto& [e, c] : collect<PickerLabel>(world)) {
    const auto [text, fg] = picker_look(c, shown_of(world, e, c.key));
    set_text(world, e, text);
    set_fg(world, e, fg);
  }
  for (auto& [e, c] : collect<PickerTag>(world)) {
    const Shown shown = shown_of(world, e, c.key);
    std::string tag;
    if (shown.value)
      if (const spec::Choice* ch = controls::find_choice(c.groups, shown.text())) tag = ch->subtitle;
    set_display(world, e, !tag.empty());
    // Writes the tag into the text children, passing over those whose text is set by the other
    // loops here. Without that check the loops would overwrite each other on every run.
    for (ecs::Entity child : std::vector<ecs::Entity>(world.children(e).begin(), world.children(e).end()))
      if (world.has<ui::Text>(child) && !world.has<PickerLabel>(child) && !world.has<ColorText>(child) &&
          !world.has<LabelCtl>(child))
        set_text(world, child, tag);
  }
  for (auto& [e, c] : collect<LabelCtl>(world)) set_text(world, e, shown_of(world, e, c.key).text());
  // Clear controls and modified dots appear as soon as one of their keys has a value of its own.
  const auto own_any = [&](ecs::Entity e, const std::vector<field::FieldId>& keys) {
    const spec::FormValues& values = values_of(world, e);
    return std::ranges::any_of(keys, [&](const field::FieldId& k) { return values.get(k.as_str()).is_own(); });
  };
  for (auto& [e, c] : collect<ClearCtl>(world)) set_display(world, e, own_any(e, c.keys));
  for (auto& [e, c] : collect<ModifiedDot>(world)) set_display(world, e, own_any(e, c.keys));
}

void sync_mixed(ecs::World& world) {
  for (auto& [e, c] : collect<MixedMark>(world)) set_display(world, e, values_of(world, e).is_mixed(c.key.as_str()));
  // The prefix needs an actual inherited value, so it stays hidden for mixed fields and for
  // inherited ones with nothing to show.
  for (auto& [e, c] : collect<InheritedPrefix>(world)) {
    const Shown s = shown_of(world, e, c.key);
    set_display(world, e, s.value && s.inherited && !s.mixed);
  }
}

// Works in two passes for segments and again for toggles: options record whether they are selected
// and inherited, then labels look up their owner to pick a colour. Labels handled first would find
// no record and get the unselected colour.
void sync_segments(ecs::World& world) {
  std::unordered_map<std::uint64_t, std::pair<bool, bool>> memory;
  const auto label_fg = [&](ecs::Entity owner) {
    const auto it = memory.find(owner.bits());
    if (it == memory.end() || !it->second.first) return Tok(15);
    return it->second.second ? Tok(18) : Tok(14);
  };
  for (auto& [e, c] : collect<SegmentOpt>(world)) {
    const Shown s = shown_of(world, e, c.key);
    const bool selected = s.value && s.text() == c.value;
    put(world, e, tokens::Selected{selected});
    memory[e.bits()] = {selected, s.inherited};
  }
  for (auto& [e, c] : collect<SegmentLabel>(world)) set_fg(world, e, label_fg(c.segment));
  for (auto& [e, c] : collect<ToggleChip>(world)) {
    const Shown s = shown_of(world, e, c.key);
    // Mixed chips count as unselected even if they carry a value.
    const bool selected = s.value && !s.mixed && s.value->as_bool().value_or(false);
    put(world, e, tokens::Selected{selected});
    memory[e.bits()] = {selected, s.inherited};
  }
  for (auto& [e, c] : collect<ToggleLabel>(world)) set_fg(world, e, label_fg(c.chip));
}

void sync_switches(ecs::World& world) {
  for (auto& [e, c] : collect<SwitchCtl>(world)) {
    const Shown s = shown_of(world, e, c.key);
    const bool on = s.value && !s.mixed && s.value->as_bool().value_or(false);
    put(world, e, tokens::Selected{on});
    put(world, e, tokens::SelectedBg{s.inherited ? Tok(26) : Tok(19)});
  }
  for (auto& [e, c] : collect<SwitchKnob>(world)) {
    const float target = knob_left(shown_of(world, e, c.key));
    const auto* n = world.get<ui::Node>(e);
    // The slide starts from the knob's present pixel offset. A left value in another unit is read
    // as 2, the off position.
    const float current = n && n->left.unit == ui::Val::Unit::Px ? n->left.value : 2;
    if (auto slide = world.get_mut<tooltip::SlideTo>(e)) {
      // Starts a slide only when the target really moves, so repeated syncs do not restart one
      // already under way.
      if (std::abs(slide->read().to - target) > 0.01f) (*slide)->go(target, current);
    }
  }
  for (auto& [e, c] : collect<SliderFill>(world)) {
    const Shown s = shown_of(world, e, c.key);
    if (const auto span = fill_span(c.min, c.max, s)) {
      if (auto n = world.get_mut<ui::Node>(e)) {
        const ui::Val left = ui::Val::percent(span->first), width = ui::Val::percent(span->second);
        // The three properties are compared together, because a fill hidden earlier for lack of a
        // value must also be displayed again.
        if (n->read().left != left || n->read().width != width || n->read().display != ui::Display::Flex) {
          (*n)->left = left;
          (*n)->width = width;
          (*n)->display = ui::Display::Flex;
        }
      }
    } else {
      set_display(world, e, false);
    }
    put(world, e, tokens::Bg{s.inherited ? Tok(26) : Tok(19)});
  }
  for (auto& [e, c] : collect<SliderKnob>(world)) {
    const auto p = knob_percent(c.min, c.max, shown_of(world, e, c.key));
    if (p)
      if (auto n = world.get_mut<ui::Node>(e); n && n->read().left != ui::Val::percent(*p))
        (*n)->left = ui::Val::percent(*p);
    // Without a number the knob keeps its last position and is only hidden.
    set_visible(world, e, p.has_value());
  }
  for (auto& [e, c] : collect<Readout>(world)) {
    const auto [text, fg] = readout_look(c, shown_of(world, e, c.key));
    set_text(world, e, text);
    set_fg(world, e, fg);
  }
}

// Refreshes the text entries from stored values. The copy of stored inside FieldCtl is the text
// last taken from the values, not what the user has typed, which is how a focused entry can tell a
// changed value from an unfinished edit.
void sync_fields(ecs::World& world) {
  const auto* focus_res = world.get_resource<ui::InputFocus>();
  const std::optional<ecs::Entity> focus = focus_res ? focus_res->get() : std::nullopt;
  for (auto& [e, f] : collect<FieldCtl>(world)) {
    if (!world.has<ui::EditableText>(e) || !world.has<tokens::Fg>(e)) continue;
    const Shown shown = shown_of(world, e, f.key);
    // Slider entries use the normal colour even when their value is inherited.
    set_fg(world, e, shown.inherited && !f.kind.if_<FieldKind::Slider>() ? Tok(18) : Tok(14));
    const std::string text = stored_text(f, shown);
    if (focus == e) {
      // The stored value has not moved, so the text being typed is left alone.
      if (text == f.stored && shown.inherited == f.stored_inherited) continue;
      // A focused entry whose value did change is overwritten, except while the nearest form's
      // built scope is absent or differs from its current scope. The entry was then built for
      // another scope, and the new value does not belong to it. Without an enclosing form the
      // update goes ahead.
      std::optional<ecs::Entity> up = world.parent(e);
      while (up && !world.has<spec::Form>(*up)) up = world.parent(*up);
      if (up) {
        const auto* built = world.get<spec::BuiltScope>(*up);
        if (!built || !(built->scope == world.get<spec::Form>(*up)->scope)) continue;
      }
    }
    auto ctl = world.get_mut<FieldCtl>(e);
    if (auto* s = f.kind.if_<FieldKind::Slider>()) {
      const auto last = shown.value ? shown.value->as_f64() : std::nullopt;
      // Keeps the number that cancel_slider_on_escape restores in step with the stored value.
      if (s->last != last) (*ctl)->kind.if_<FieldKind::Slider>()->last = last;
    }
    if (auto ed = world.get_mut<ui::EditableText>(e); ed && ed->read().text != text) {
      (*ed)->text = text;
      // The caret goes to the end, counted in bytes, because old offsets could point past the new
      // text.
      const auto end = static_cast<std::uint32_t>(text.size());
      (*ed)->cursor = end;
      (*ed)->anchor = end;
    }
    // Recorded even if the entry already held this text, so that the next run compares against the
    // current value.
    if (text != f.stored || shown.inherited != f.stored_inherited) {
      auto c = world.get_mut<FieldCtl>(e);
      (*c)->stored = text;
      (*c)->stored_inherited = shown.inherited;
    }
  }
}

// Host highlights and readouts are updated only when focus moves, with last remembering the
// previous holder. The placeholders below are checked on every run, since text and values can
// change while focus stays put.
void sync_focus(ecs::World& world, ecs::Local<std::optional<ecs::Entity>> last) {
  const auto* focus_res = world.get_resource<ui::InputFocus>();
  const std::optional<ecs::Entity> focus = focus_res ? focus_res->get() : std::nullopt;
  if (focus != *last) {
    // The field's box shows the focus: its selected colours and ring.
    for (auto& [e, f] : collect<FieldCtl>(world))
      if (world.is_alive(f.host) && world.has<tokens::Selected>(f.host)) put(world, f.host, tokens::Selected{focus == e});
    // A readout and its entry trade places: focusing the entry displays it and hides the readout,
    // and leaving it reverses both.
    for (auto& [e, r] : collect<Readout>(world)) {
      const bool editing = focus == r.entry;
      set_visible(world, e, !editing);
      if (world.is_alive(r.entry)) set_display(world, r.entry, editing);
    }
    *last = focus;
  }
  // An input without editable text counts as not empty, so no placeholder is shown for it.
  const auto empty_input = [&](ecs::Entity input) {
    const auto* ed = world.get<ui::EditableText>(input);
    return ed && ed->text.empty();
  };
  for (auto& [e, p] : collect<Placeholder>(world)) {
    // Readouts are skipped because the loop above already decides their visibility.
    if (world.has<Readout>(e) || !world.is_alive(p.input) || !world.has<FieldCtl>(p.input)) continue;
    const bool mixed = values_of(world, p.input).is_mixed(world.get<FieldCtl>(p.input)->key.as_str());
    set_visible(world, e, focus != p.input && empty_input(p.input) && !mixed);
  }
  for (auto& [e, p] : collect<MixedPlaceholder>(world)) {
    if (!world.is_alive(p.input) || !world.has<FieldCtl>(p.input)) continue;
    const bool mixed = values_of(world, p.input).is_mixed(world.get<FieldCtl>(p.input)->key.as_str());
    // The counterpart of the loop above: it requires a mixed field where the other requires an
    // unmixed one, so an empty input never shows both.
    set_display(world, e, focus != p.input && empty_input(p.input) && mixed);
  }
}

void sync_combo_images(ecs::World& world) {
  for (auto& [e, c] : collect<ComboBoxImage>(world)) set_display(world, e, false);
}

// Recolours the outline only where the selection component changed since the last run. Matches are
// gathered first because put may insert the outline component, which must not happen during the
// query.
void selection_rings(ecs::World& world) {
  std::vector<std::pair<ecs::Entity, bool>> changed;
  for (auto [e, s] :
       world.query<ecs::Entity, const tokens::Selected, ecs::With<RingWhenSelected>, ecs::Changed<tokens::Selected>>())
    changed.emplace_back(e, s.value);
  for (auto [e, on] : changed) put(world, e, tokens::OutlineTok{on ? Tok(29) : Tok(63)});
}

}  // namespace tsr_design::form::sync
