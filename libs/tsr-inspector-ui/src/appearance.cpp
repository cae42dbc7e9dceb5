/*
 * Reads and writes the corner, border, outline, shadow and border-gradient settings of a deck
 * element for an inspector panel. Dotted keys such as "box-shadow.blur" address a part of a value
 * that is stored whole as one text property, so reading parses that text and editing parses it,
 * changes a part and writes the text back. Hyphenated stroke keys such as "border-width" are plain
 * properties and are read directly. Both the displayed values and the edits start from the
 * effective value, so an edit to a part of an inherited value stores the complete result on the
 * element. The row builder uses the same on/off test as the display, which keeps the switches and
 * their detail rows in step.
 */
#include "tsr_inspector_ui/appearance.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>

#include "tsr_deck/borders.hpp"
#include "tsr_deck/convert.hpp"
#include "tsr_deck/effects.hpp"
#include "tsr_deck/gradient.hpp"
#include "tsr_deck/look.hpp"
#include "tsr_deck/shape_paths.hpp"
#include "tsr_deck/slide_look.hpp"
#include "tsr_document_session/session.hpp"
#include "tsr_inspector_ui/action.hpp"
#include "tsr_inspector_ui/definitions.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/props.hpp"
#include "tsr_model/resolve.hpp"
#include "value_text.hpp"

namespace tsr_inspector_ui::appearance {

namespace {

using bindings::Scope;
using spec::Shown;
using spec::Value;
using tsr_model::props::Target;
namespace vt = value_text;

constexpr std::array<std::string_view, 6> kGroups = {"corner-radii", "border",      "outline",
                                                     "text-shadow",  "box-shadow", "border-gradient"};
// Starting shadows, used when no valid shadow exists: the box form carries four lengths (x, y,
// blur, spread), the text form three. They must stay parseable by shadow_parts, which splits them
// like stored text.
constexpr std::string_view kBoxShadow = "0px 4px 8px 0px #00000066";
constexpr std::string_view kTextShadow = "1px 2px 3px #00000080";
// Shown when a valid box shadow names no colour; it differs from the colour inside the starting
// shadow above.
constexpr std::string_view kBoxShadowColor = "#00000080";
constexpr std::string_view kDefaultGradient = "linear-gradient(90deg, #4466cc, #bb66aa)";
// Same order as the array returned by radii(), since a position found here is used as the index
// there.
constexpr std::array<std::string_view, 4> kCorners = {"top-left", "top-right", "bottom-right", "bottom-left"};
// These keys hold no dot, so field() does not match them; shown() has to test for them first, and
// edit() returns false for them.
constexpr std::array<std::string_view, 7> kStrokeKeys = {"border-width",  "border-color",  "border-style",
                                                         "outline-width", "outline-color", "outline-style",
                                                         "outline-offset"};
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kStyles = {
    {{"solid", "Solid"}, {"dashed", "Dashed"}, {"dotted", "Dotted"}}};
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kKinds = {
    {{"linear", "Linear"}, {"radial", "Radial"}, {"conic", "Conic"}}};

// Null when the deck has no element with this id; callers must handle that.
const tsr_model::deck::Slide* slide_of(const SessionState& state, std::uint64_t id) {
  const auto found = state.deck.element(id);
  return found ? found->first : nullptr;
}

const tsr_model::deck::Element* element_of(const SessionState& state, std::uint64_t id) {
  const auto found = state.deck.element(id);
  return found ? found->second : nullptr;
}

// The current text: the effective value shown as text, empty without one.
std::string current_text(const SessionState& state, std::uint64_t id, std::string_view key) {
  const auto value = source(state, id, key);
  return value ? value->display() : std::string();
}

// Looks at the element's own properties, not at inherited ones, and so decides between an own and
// an inherited display.
bool stores(const SessionState& state, std::uint64_t id, std::string_view key) {
  return state.props.get(Target::element(id), key).has_value();
}

Shown shown_as(Value value, bool own) { return own ? Shown::own(std::move(value)) : Shown::of_inherited(std::move(value)); }

std::string key_of(std::string_view group, std::string_view part) {
  std::string key(group);
  key.push_back('.');
  key.append(part);
  return key;
}

// Inverse of shadow_parts: lengths first, each with "px", then the colour if there is one. Numbers
// 0, 4, 8, 0 with #00000066 give "0px 4px 8px 0px #00000066".
std::string shadow_text(const ShadowParts& parts) {
  std::string out;
  for (const double n : parts.numbers) {
    if (!out.empty()) out.push_back(' ');
    out += vt::shortest(n);
    out += "px";
  }
  if (parts.color) {
    out.push_back(' ');
    out += *parts.color;
  }
  return out;
}

std::string radii_text(const std::array<float, 4>& radii) {
  std::string out;
  for (const float r : radii) {
    if (!out.empty()) out.push_back(' ');
    out += vt::shortest(r);
  }
  return out;
}

bool is_shape(const tsr_model::deck::Element* element) {
  return element != nullptr && element->kind.tag == tsr_model::deck::ElementKind::Shape;
}

// The uniform radius field of the element: "rounded", "corner-radius" or
// none (a plain rectangle shape).
std::optional<std::string_view> radius_key(const SessionState& state, const tsr_model::deck::Element* element) {
  // A null element is not a shape either, so it also ends up here.
  if (!is_shape(element)) return "rounded";
  if (tsr_model::deck::shape_of(state.props, *element) == "rounded-rectangle") return "corner-radius";
  return std::nullopt;
}

spec::Control pt(double min, double max) { return definitions::num("pt", min, max, 1); }

// Appends the switch row, the detail rows when on, and the fold.
spec::SectionSpec switched_group(spec::SectionSpec section, Scope scope, std::string_view group,
                                 std::string_view title, bool on, std::vector<spec::RowSpec> details) {
  auto sw = control(scope, group, "enabled", "Enabled", spec::Control::Switch{});
  // The key is copied before the row is moved away, because the fold still needs it.
  const auto key = sw.key;
  section = std::move(section).row(std::move(sw));
  // Callers build the detail rows regardless of the switch; when it is off they are dropped here.
  if (on) section = std::move(section).with_rows(std::move(details));
  return std::move(section).group_from(key, title, on ? 1 : 0);
}

}  // namespace

// ------------------------------------------------------------ reading

std::optional<PropValue> source(const SessionState& state, std::uint64_t id, std::string_view key) {
  return tsr_deck::element_style_value(state.props, slide_of(state, id), id, key);
}

// Splits a dotted key into group and part; "border-gradient.kind" gives "border-gradient" and
// "kind". The group "border" does not match that key because the character after it is '-' and not
// '.', so the order of kGroups does not matter. The returned part is a view into key and must not
// outlive it.
std::optional<std::pair<std::string_view, std::string_view>> field(std::string_view key) {
  for (const auto group : kGroups) {
    if (key.size() > group.size() && key.starts_with(group) && key[group.size()] == '.') {
      return std::pair{group, key.substr(group.size() + 1)};
    }
  }
  return std::nullopt;
}

// An explicit boolean under the group's "enabled" key wins. Without one, or when the stored value
// is not a boolean, the state is derived from the group's own values: a stroke counts as on when
// the renderer would draw it, the other groups when their text parses.
bool enabled(const SessionState& state, std::uint64_t id, std::string_view group) {
  if (const auto on = source(state, id, key_of(group, "enabled"))) {
    if (const auto b = on->as_bool()) return *b;
  }
  if (group == "border" || group == "outline") {
    // The renderer's own reader decides, so the switch shows a border on
    // exactly when one is drawn.
    const tsr_deck::decoration::ValueSource values = [&](std::string_view key) -> std::optional<PropValue> {
      const auto value = source(state, id, key);
      if (!value) return std::nullopt;
      const std::string text = value->display();
      const auto trimmed = vt::trim(text);
      // Blank text is reported as no value at all, so the stroke reader treats a cleared field
      // like one that was never set.
      if (trimmed.empty()) return std::nullopt;
      return PropValue::text(std::string(trimmed));
    };
    return tsr_deck::stroke_enabled(group, values);
  }
  const auto value = source(state, id, group);
  if (!value) return false;
  const std::string text = value->display();
  if (group == "corner-radii") return tsr_deck::shape_paths::corner_radii(text).has_value();
  if (group == "border-gradient") return tsr_deck::gradient::parse(text).has_value();
  if (group == "text-shadow" || group == "box-shadow") {
    return tsr_deck::effects::valid_shadow(text, group == "box-shadow");
  }
  return false;
}

// Corner radii in the order top-left, top-right, bottom-right, bottom-left. Valid per-corner text
// wins; otherwise a single uniform radius fills all four, and it is 0 when no source supplies a
// number.
std::array<float, 4> radii(const SessionState& state, std::uint64_t id) {
  if (const auto per = source(state, id, "corner-radii")) {
    if (const auto parsed = tsr_deck::shape_paths::corner_radii(per->display())) return *parsed;
  }
  const auto* element = element_of(state, id);
  float r = 0.0F;
  if (is_shape(element) && tsr_model::deck::shape_of(state.props, *element) == "rounded-rectangle") {
    const auto value = source(state, id, "corner-radius");
    const auto n = value ? value->as_f64() : std::nullopt;
    // A rounded rectangle without a numeric radius takes the default of the shape path options, so
    // the panel starts from that radius rather than from 0.
    r = n ? static_cast<float>(*n) : tsr_deck::shape_paths::Options{}.corner_radius;
  } else if (const auto rounded = source(state, id, "rounded")) {
    r = static_cast<float>(rounded->as_f64().value_or(0.0));
  } else if (element != nullptr) {
    // With no "rounded" value, the radius comes from the "corner-radius" that resolves for the
    // element kind's scope, if the kind has one.
    if (const auto scope = element->kind.scope()) {
      const auto eff = tsr_model::resolve::effective(state.props, Target::element(id), "corner-radius", *scope);
      if (eff.value) r = static_cast<float>(eff.value->as_f64().value_or(0.0));
    }
  }
  return {r, r, r, r};
}

// Splits a shadow into lengths and an optional colour. Missing or invalid text is replaced by the
// starting shadow, so callers get usable parts even for an element without a shadow.
ShadowParts shadow_parts(const SessionState& state, std::uint64_t id, std::string_view group) {
  const bool box = group == "box-shadow";
  std::string text = current_text(state, id, group);
  if (!source(state, id, group) || !tsr_deck::effects::valid_shadow(text, box)) {
    text = std::string(box ? kBoxShadow : kTextShadow);
  }
  ShadowParts parts;
  for (const auto token : vt::split_space(text)) {
    // The unit is removed for the number test only: "4px" becomes "4" and is read in full. A token
    // that is not consumed to its end, such as "#00000080", is kept whole as the colour; if there
    // were several, the last would win.
    auto t = token;
    while (t.ends_with("px")) t.remove_suffix(2);
    while (t.ends_with("pt")) t.remove_suffix(2);
    double n = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), n);
    if (!t.empty() && r.ec == std::errc() && r.ptr == t.data() + t.size()) {
      parts.numbers.push_back(n);
    } else {
      parts.color = std::string(token);
    }
  }
  // Fixes the length count, padding with 0, so that a box shadow written as "2px 3px" yields 2, 3,
  // 0, 0. Callers rely on this size to reject "spread" for text shadows.
  parts.numbers.resize(box ? 4 : 3, 0.0);
  return parts;
}

std::optional<std::size_t> shadow_index(std::string_view part) {
  if (part == "x") return 0;
  if (part == "y") return 1;
  if (part == "blur") return 2;
  // Index 3 exists for box shadows alone; callers compare the index with the number of parsed
  // lengths.
  if (part == "spread") return 3;
  return std::nullopt;
}

// The value to display for a key, marked as own or inherited. Returns nothing for a key or part
// that is not handled here. Stroke keys without a value still get a default, so their fields are
// not blank.
std::optional<Shown> shown(const SessionState& state, std::uint64_t id, std::string_view key) {
  const bool stroke_key = std::ranges::find(kStrokeKeys, key) != kStrokeKeys.end();
  const auto* slide = slide_of(state, id);
  // An id that is not in the deck falls back to the current slide, whose look can still supply a
  // text colour below.
  if (slide == nullptr) slide = state.current_slide();
  if (stroke_key && slide != nullptr) {
    const bool own = stores(state, id, key);
    if (const auto value = source(state, id, key)) return shown_as(to_form(*value), own);
    if (key == "outline-offset") return shown_as(Value::Num(0), own);
    if (key == "outline-width") return shown_as(Value::Num(2), own);
    // Shapes show a wider default border than other elements: 4 against 2.
    if (key == "border-width") return shown_as(Value::Num(is_shape(element_of(state, id)) ? 4 : 2), own);
    if (key == "border-style" || key == "outline-style") return shown_as(Value::Text("solid"), own);
    // A colour: the element's text colour, as a border without one draws.
    if (const auto color = source(state, id, "color")) return shown_as(Value::Text(color->display()), own);
    return shown_as(Value::Text(color_string(tsr_deck::look::for_slide(state.props, *slide).text)), own);
  }
  const auto split = field(key);
  if (!split) return std::nullopt;
  const auto [group, part] = *split;
  if (part == "enabled") return shown_as(Value::Bool(enabled(state, id, group)), stores(state, id, key));
  if (group == "box-shadow" || group == "text-shadow") {
    // Ownership is tested on the group, not on the dotted key, because the parts live together in
    // that one text property.
    const bool own = stores(state, id, group);
    const auto parts = shadow_parts(state, id, group);
    if (part == "color") {
      if (parts.color) return shown_as(Value::Text(*parts.color), own);
      if (group == "box-shadow") return shown_as(Value::Text(std::string(kBoxShadowColor)), own);
      const auto color = source(state, id, "color");
      // A text shadow without a colour shows the element's text colour, or empty text if that is
      // not set either.
      return shown_as(Value::Text(color ? color->display() : std::string()), own);
    }
    const auto index = shadow_index(part);
    if (!index || *index >= parts.numbers.size()) return std::nullopt;
    return shown_as(Value::Num(parts.numbers[*index]), own);
  }
  if (group == "corner-radii") {
    const auto at = std::ranges::find(kCorners, part);
    if (at == kCorners.end()) return std::nullopt;
    const auto r = radii(state, id);
    return shown_as(Value::Num(r[static_cast<std::size_t>(at - kCorners.begin())]), stores(state, id, group));
  }
  if (group == "border-gradient") {
    auto value = gradient_value(gradient(state, id), part);
    if (!value) return std::nullopt;
    return shown_as(std::move(*value), stores(state, id, group));
  }
  return std::nullopt;
}

// ------------------------------------------------------------ editing

bool edit(SessionState& state, std::uint64_t id, std::string_view key, std::optional<PropValue> value) {
  const auto split = field(key);
  if (!split) return false;
  const auto [group, part] = *split;
  const Target target = Target::element(id);
  if (part == "enabled") {
    // Switching on first makes sure there is something to draw, then stores the flag. Values that
    // are already usable are kept.
    if (value && value->as_bool() == true) {
      if (group == "border" || group == "outline") {
        const std::string width = std::string(group) + "-width";
        const std::string style = std::string(group) + "-style";
        const auto w = source(state, id, width);
        const auto n = w ? w->as_f64() : std::nullopt;
        // The negated comparison also catches NaN, so a missing, non-numeric, zero or negative
        // width becomes 2.
        if (!n || !(*n > 0.0)) state.set_prop(target, width, PropValue::number(2));
        const auto s = source(state, id, style);
        // A style of "none" would leave the stroke invisible despite the switch; other styles are
        // kept.
        if (s && s->as_str() == "none") state.set_prop(target, style, PropValue::text("solid"));
      } else if (group == "box-shadow" || group == "text-shadow") {
        const bool box = group == "box-shadow";
        if (!tsr_deck::effects::valid_shadow(current_text(state, id, group), box)) {
          state.set_prop(target, group, PropValue::text(std::string(box ? kBoxShadow : kTextShadow)));
        }
      } else if (group == "corner-radii") {
        if (!tsr_deck::shape_paths::corner_radii(current_text(state, id, group))) {
          // The per-corner text did not parse, so radii() returned the uniform radius four times
          // and its first entry stands for all. The corners therefore keep their current look when
          // the switch is turned on.
          state.set_prop(target, group, PropValue::text(vt::shortest(radii(state, id)[0])));
        }
      } else if (group == "border-gradient") {
        if (!tsr_deck::gradient::parse(current_text(state, id, group))) {
          state.set_prop(target, group, PropValue::text(std::string(kDefaultGradient)));
        }
      }
    }
    // Switching off writes just the flag. The group's text or stroke values stay in place, so
    // switching on again brings back the previous setting.
    state.set_prop(target, key, std::move(value));
    return true;
  }
  if (group == "border" || group == "outline") return false;
  // A part has no property of its own that could be cleared, so a missing value changes nothing.
  if (!value) return true;
  if (group == "box-shadow" || group == "text-shadow") {
    // The whole shadow is rebuilt around the edited part. With no shadow set, a box blur of 12
    // starts from the starting shadow and stores "0px 4px 12px 0px #00000066".
    auto parts = shadow_parts(state, id, group);
    if (part == "color") {
      const auto text = value->as_str();
      // Text that is not a colour is dropped here, before it could make the combined shadow text
      // unreadable.
      if (!text || !tsr_deck::look::parse_color(*text)) return true;
      parts.color = std::string(*text);
    } else {
      const auto index = shadow_index(part);
      const auto n = value->as_f64();
      if (!index || *index >= parts.numbers.size() || !n) return true;
      parts.numbers[*index] = *n;
    }
    state.set_prop(target, group, PropValue::text(shadow_text(parts)));
    return true;
  }
  if (group == "corner-radii") {
    const auto at = std::ranges::find(kCorners, part);
    const auto n = value->as_f64();
    if (at == kCorners.end() || !n) return true;
    // The other three corners keep their effective radii: with a uniform radius of 8, setting
    // top-left to 20 stores "20 8 8 8".
    auto r = radii(state, id);
    r[static_cast<std::size_t>(at - kCorners.begin())] = static_cast<float>(*n);
    state.set_prop(target, group, PropValue::text(radii_text(r)));
    return true;
  }
  // The border gradient.
  if (auto text = edit_gradient(gradient(state, id), part, *value)) {
    // Reached for the one remaining group. When edit_gradient yields no text, the stored gradient
    // stays as it is.
    state.set_prop(target, group, PropValue::text(std::move(*text)));
  }
  return true;
}

// ------------------------------------------------------------ rows

spec::SectionSpec groups(spec::SectionSpec section, const SessionState& state, std::uint64_t id,
                         bool text_shadow) {
  const Scope scope = bindings::for_owner(tsr_model::props::Owner::element(id));
  const auto* element = element_of(state, id);
  const auto row = [&](std::string_view label, std::string_view key, spec::Control c) {
    return definitions::row(label, bindings::property(scope, key), std::move(c));
  };

  // Corners: rectangles and the elements that are not shapes.
  const bool corners =
      !is_shape(element) || tsr_model::deck::shape_of(state.props, *element) == "rectangle" ||
      tsr_model::deck::shape_of(state.props, *element) == "rounded-rectangle";
  if (corners) {
    auto sw = control(scope, "corner-radii", "enabled", "Per Corner", spec::Control::Switch{});
    const auto key = sw.key;
    section = std::move(section).row(std::move(sw));
    if (enabled(state, id, "corner-radii")) {
      constexpr std::array<std::string_view, 4> labels = {"Top Left", "Top Right", "Bottom Right", "Bottom Left"};
      for (std::size_t i = 0; i < 4; ++i) {
        // The labels pair with kCorners by index, so both lists must keep the same order.
        section = std::move(section).row(control(scope, "corner-radii", kCorners[i], labels[i], pt(0, 2000)).half_width());
      }
    } else if (const auto radius = radius_key(state, element)) {
      // The uniform radius is offered in place of the four corner fields, never beside them. A
      // plain rectangle has no uniform radius key and shows the switch alone.
      section = std::move(section).row(row("Radius", *radius, *radius == "rounded" ? pt(0, 400) : pt(0, 1000)));
    }
    section = std::move(section).group_from(key, "Corners", 0);
  }

  for (const std::string_view group : {std::string_view("border"), std::string_view("outline")}) {
    const std::string prefix(group);
    std::vector<spec::RowSpec> rows;
    rows.push_back(row("Color", prefix + "-color", spec::Control::Color{}));
    rows.push_back(row("Width", prefix + "-width", pt(0, 200)));
    rows.push_back(row("Style", prefix + "-style", definitions::seg(kStyles)));
    if (group == "border") {
      // The gradient has its own switch nested among the border rows, so it is visible only while
      // the border is on.
      rows.push_back(control(scope, "border-gradient", "enabled", "Gradient", spec::Control::Switch{}));
      if (enabled(state, id, "border-gradient")) {
        rows.push_back(control(scope, "border-gradient", "kind", "Type", definitions::seg(kKinds)));
        const auto g = gradient(state, id);
        // The detail rows depend on the gradient's kind and number of stops. They are built in a
        // throwaway section, and its rows are then moved into the border's list.
        auto details = gradient_details(spec::SectionSpec{}, scope, "border-gradient", g.stops.size(), g.kind);
        for (auto& r : details.rows) rows.push_back(std::move(r));
      }
    } else {
      rows.push_back(row("Offset", "outline-offset", pt(-500, 500)));
    }
    section = switched_group(std::move(section), scope, group, group == "border" ? "Border" : "Outline",
                             enabled(state, id, group), std::move(rows));
  }

  for (const std::string_view group : {std::string_view("text-shadow"), std::string_view("box-shadow")}) {
    const bool box = group == "box-shadow";
    // The caller decides whether a text shadow is offered; the box shadow group is added either
    // way.
    if (!box && !text_shadow) continue;
    std::vector<spec::RowSpec> rows;
    rows.push_back(row("Offset X", key_of(group, "x"), pt(-2000, 2000)).fixed().half_width());
    rows.push_back(row("Offset Y", key_of(group, "y"), pt(-2000, 2000)).fixed().half_width());
    rows.push_back(control(scope, group, "blur", "Blur", pt(0, 500)));
    if (box) rows.push_back(control(scope, group, "spread", "Spread", pt(-500, 500)));
    rows.push_back(control(scope, group, "color", "Color", spec::Control::Color{}));
    section = switched_group(std::move(section), scope, group, box ? "Box shadow" : "Text shadow",
                             enabled(state, id, group), std::move(rows));
  }
  return section;
}

}  // namespace tsr_inspector_ui::appearance
