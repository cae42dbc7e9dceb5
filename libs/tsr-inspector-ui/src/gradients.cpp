// Gradients as rows: the element's border gradient and the slide's
// background gradient, read part by part and rebuilt as whole texts.
#include <algorithm>
#include <cmath>
#include <string>

#include "tsr_deck/convert.hpp"
#include "tsr_deck/gradient.hpp"
#include "tsr_deck/look.hpp"
#include "tsr_deck/slide_look.hpp"
#include "tsr_document_session/session.hpp"
#include "tsr_inspector_ui/appearance.hpp"
#include "tsr_inspector_ui/definitions.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/props.hpp"
#include "value_text.hpp"

namespace tsr_inspector_ui::appearance {

namespace {

using bindings::Scope;
using deck_model::GradientKind;
using spec::Shown;
using spec::Value;
using tsr_model::props::Target;
namespace vt = value_text;

// Used wherever a gradient is needed and none can be read. It has to stay parseable, because
// default_gradient dereferences the parse result without a check.
constexpr std::string_view kDefaultGradient = "linear-gradient(90deg, #4466cc, #bb66aa)";
// Degrees per radian, 180 / π.
constexpr float kDegrees = 57.29578F;

// The helpers here rely on the numeric order of GradientKind: linear, radial and conic are 0 to 2
// and their repeating forms follow in the same order. A value of 4 is above 2, so it repeats, and
// 4 % 3 = 1 makes it radial. Reordering the enum would break all of them.
int kind_index(GradientKind kind) { return static_cast<int>(kind); }
bool repeats(GradientKind kind) { return kind_index(kind) > 2; }

std::string_view base_kind(GradientKind kind) {
  switch (kind_index(kind) % 3) {
    case 1: return "radial";
    case 2: return "conic";
    default: return "linear";
  }
}

// The direction of a linear or radial gradient (0 up, 90 right), or a conic
// gradient's start angle, in degrees.
float angle_of(const deck_model::Gradient& g) {
  // A conic gradient has no direction line; its end.x holds the start angle in radians. This
  // result is not wrapped into 0 to 360 as the one below is.
  if (base_kind(g.kind) == "conic") return g.end.x * kDegrees;
  // y grows downwards, so its difference is negated to make 0 point up. From (0.5, 1) to (0.5, 0)
  // this is atan2(0, 1) = 0 degrees; from (0, 0.5) to (1, 0.5) it is 90.
  float a = std::atan2(g.end.x - g.start.x, -(g.end.y - g.start.y)) * kDegrees;
  a = std::fmod(a, 360.0F);
  // atan2 gives negative angles for directions to the left: −90 becomes 270.
  if (a < 0.0F) a += 360.0F;
  return a;
}

// "color3" with prefix "color" gives 3.
std::optional<std::size_t> stop_index(std::string_view part, std::string_view prefix) {
  // The index is not checked against a gradient here; callers compare it with the number of stops
  // before using it.
  if (!part.starts_with(prefix)) return std::nullopt;
  std::size_t index = 0;
  if (!vt::parse_index(part.substr(prefix.size()), index)) return std::nullopt;
  return index;
}

deck_model::Gradient default_gradient() { return *tsr_deck::gradient::parse(kDefaultGradient); }

std::string percent(double v) { return vt::shortest(v) + "%"; }

std::uint8_t channel_byte(float c) {
  // NaN is the one value that differs from itself. It would pass through the clamp and make the
  // conversion to a byte undefined, so it becomes 0.
  if (!(c == c)) return 0;
  const double v = std::round(static_cast<double>(std::clamp(c, 0.0F, 1.0F)) * 255.0);
  return static_cast<std::uint8_t>(std::min(v, 255.0));
}

}  // namespace

// Joins group and part with a dot, as in "background-gradient.angle". The part after the dot is
// the name gradient_value and edit_gradient understand, so a new row needs a matching case in
// both.
spec::RowSpec control(Scope scope, std::string_view group, std::string_view part, std::string_view label,
                      spec::Control c) {
  std::string key(group);
  key.push_back('.');
  key.append(part);
  return definitions::row(label, bindings::property(scope, key), std::move(c)).fixed();
}

// Writes eight digits, alpha included, even for an opaque colour. Red 1, green 0.5, blue 0, alpha
// 1 gives #ff8000ff, as 0.5 × 255 = 127.5 rounds to 128.
std::string color_string(const deck_model::Color& color) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out = "#";
  for (const float c : {color.r, color.g, color.b, color.a}) {
    const auto b = channel_byte(c);
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

// A missing border gradient and one whose text does not parse both end in the default, so callers
// get a usable gradient in each case.
deck_model::Gradient gradient(const SessionState& state, std::uint64_t id) {
  if (const auto value = source(state, id, "border-gradient")) {
    if (auto parsed = tsr_deck::gradient::parse(value->display())) return std::move(*parsed);
  }
  return default_gradient();
}

spec::SectionSpec gradient_details(spec::SectionSpec section, Scope scope, std::string_view group,
                                   std::size_t count, GradientKind kind) {
  // Repeating kinds fold onto their base kind: linear shows an angle, radial a centre, and conic
  // both.
  const int k = kind_index(kind) % 3;
  const bool angled = k == 0 || k == 2;
  const bool centred = k == 1 || k == 2;
  section = std::move(section).row(control(scope, group, "repeat", "Repeating", spec::Control::Switch{}));
  if (angled) {
    section = std::move(section).row(control(scope, group, "angle", "Angle", definitions::num("°", -360, 360, 1)));
  }
  if (centred) {
    section = std::move(section).row(
        control(scope, group, "cx", "Center X", definitions::num("%", -1000, 1000, 1)).half_width());
    section = std::move(section).row(
        control(scope, group, "cy", "Center Y", definitions::num("%", -1000, 1000, 1)).half_width());
  }
  section = std::move(section).row(control(scope, group, "count", "Stops", definitions::num("", 2, 6, 1)));
  // The rows follow the count passed in, not the 2 to 6 range of the Stops field, so a gradient
  // with seven stops lists all seven. Keys count from 0 and labels from 1: "color0" is shown as
  // Stop 1.
  for (std::size_t i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    section = std::move(section).row(
        control(scope, group, "color" + n, "Stop " + std::to_string(i + 1), spec::Control::Color{}).half_width());
    section = std::move(section).row(
        control(scope, group, "position" + n, "Position", definitions::num("%", -1000, 1000, 1)).half_width());
  }
  return section;
}

// Reads one part in the units its row shows: fractions become percentages, so a stop at 0.25 reads
// 25. An unknown part or a stop index past the end gives nullopt.
std::optional<Value> gradient_value(const deck_model::Gradient& g, std::string_view part) {
  if (part == "kind") return Value::Text(std::string(base_kind(g.kind)));
  if (part == "repeat") return Value::Bool(repeats(g.kind));
  if (part == "angle") return Value::Num(static_cast<double>(angle_of(g)));
  if (part == "cx") return Value::Num(static_cast<double>(g.start.x) * 100.0);
  if (part == "cy") return Value::Num(static_cast<double>(g.start.y) * 100.0);
  if (part == "count") return Value::Num(static_cast<double>(g.stops.size()));
  if (const auto i = stop_index(part, "color")) {
    if (*i >= g.stops.size()) return std::nullopt;
    return Value::Text(color_string(g.stops[*i].second));
  }
  if (const auto i = stop_index(part, "position")) {
    if (*i >= g.stops.size()) return std::nullopt;
    return Value::Num(static_cast<double>(g.stops[*i].first * 100.0F));
  }
  return std::nullopt;
}

// Takes the gradient apart, changes one part and writes the whole text anew, since a gradient is
// stored as a single text. g is a copy, so the caller's gradient stays untouched. nullopt means
// the edit was not usable and nothing should be written.
std::optional<std::string> edit_gradient(deck_model::Gradient g, std::string_view part, const PropValue& value) {
  std::string kind(base_kind(g.kind));
  bool repeat = repeats(g.kind);
  // In a linear gradient start is the beginning of its line and not a centre, so the centre
  // defaults to 50%. Changing linear to radial thus gives "at 50% 50%".
  double cx = 50.0, cy = 50.0;
  if (kind != "linear") {
    cx = static_cast<double>(g.start.x) * 100.0;
    cy = static_cast<double>(g.start.y) * 100.0;
  }
  double angle = static_cast<double>(angle_of(g));
  auto& stops = g.stops;

  if (part == "cx" || part == "cy" || part == "angle") {
    const auto n = value.as_f64();
    if (!n) return std::nullopt;
    (part == "cx" ? cx : part == "cy" ? cy : angle) = *n;
  } else if (part == "kind") {
    // The name is not checked here. One that is none of the three kinds is turned down further
    // below, where the head of the text is chosen.
    const auto text = value.as_str();
    if (!text) return std::nullopt;
    kind = std::string(*text);
  } else if (part == "repeat") {
    const auto b = value.as_bool();
    if (!b) return std::nullopt;
    repeat = *b;
  } else if (const auto i = stop_index(part, "color")) {
    const auto text = value.as_str();
    const auto color = text ? tsr_deck::look::parse_color(*text) : std::nullopt;
    if (!color || *i >= stops.size()) return std::nullopt;
    stops[*i].second = *color;
  } else if (const auto j = stop_index(part, "position")) {
    const auto n = value.as_f64();
    if (!n || *j >= stops.size()) return std::nullopt;
    stops[*j].first = static_cast<float>(*n) / 100.0F;
  } else if (part == "count") {
    const auto n = value.as_f64();
    if (!n || stops.empty()) return std::nullopt;
    // 9 becomes 6, 1 becomes 2 and 4.7 becomes 4. As at least two stops are wanted, the removal
    // loop runs with three or more present and end() - 2 exists. It takes out the second to last
    // each time, so the first and last stops survive.
    const auto want = static_cast<std::size_t>(std::trunc(std::clamp(*n, 2.0, 6.0)));
    while (stops.size() > want) stops.erase(stops.end() - 2);
    // New stops go in just before the last one, halfway between the last two in position and
    // colour. Growing from 0% and 100% to four stops first adds 50% and then 75%.
    while (stops.size() < want) {
      // A single stop has nothing to average with: it is copied.
      const auto& last = stops.back();
      const auto& before = stops.size() > 1 ? stops[stops.size() - 2] : last;
      const auto mean = [](float a, float b) { return (a + b) / 2.0F; };
      const deck_model::Color c{mean(before.second.r, last.second.r), mean(before.second.g, last.second.g),
                                mean(before.second.b, last.second.b), mean(before.second.a, last.second.a)};
      // The new stop is a finished value before the insertion, because inserting can invalidate
      // the references last and before.
      const std::pair<float, deck_model::Color> stop{mean(before.first, last.first), c};
      stops.insert(stops.end() - 1, stop);
    }
  } else {
    return std::nullopt;
  }

  // Each kind writes just the values it uses. An angle or centre that the new kind has no place
  // for is dropped from the text.
  std::string head;
  if (kind == "linear") {
    head = vt::shortest(angle) + "deg";
  } else if (kind == "radial") {
    head = "at " + percent(cx) + " " + percent(cy);
  } else if (kind == "conic") {
    head = "from " + vt::shortest(angle) + "deg at " + percent(cx) + " " + percent(cy);
  } else {
    return std::nullopt;
  }
  // With angle 90, repeat on and stops at 0 and 1, the result has the form
  // "repeating-linear-gradient(90deg, #4466ccff 0%, #bb66aaff 100%)".
  std::string text = repeat ? "repeating-" : "";
  text += kind + "-gradient(" + head;
  for (const auto& [position, color] : stops) {
    text += ", " + color_string(color) + " " + vt::shortest(position * 100.0F) + "%";
  }
  text += ")";
  // The text is parsed once more as a final check, so a result the parser cannot read back is
  // never returned.
  if (!tsr_deck::gradient::parse(text)) return std::nullopt;
  return text;
}

// ------------------------------------------------------------ slides

spec::SectionSpec slide_gradient_section(spec::SectionSpec section, const SessionState& state,
                                         const tsr_model::deck::Slide& slide) {
  // Uses the slide's resolved look and not just its own property, so an inherited gradient shows
  // its detail rows too.
  const auto look = tsr_deck::look::for_slide(state.props, slide);
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kinds = {
      {{"none", "None"}, {"linear", "Linear"}, {"radial", "Radial"}, {"conic", "Conic"}}};
  auto row = definitions::row(
      "Gradient", bindings::property(Scope::Slide, "background-gradient.kind"),
      definitions::picker({definitions::group("", spec::Choice::from_pairs(kinds))}, "None"));
  // Without a gradient there are no parts to edit: the kind picker stands alone and moves to the
  // advanced rows.
  if (!look.background_gradient) return std::move(section).row(std::move(row).with_advanced());
  section = std::move(section).row(std::move(row));
  const auto& g = *look.background_gradient;
  return gradient_details(std::move(section), Scope::Slide, "background-gradient", g.stops.size(), g.kind);
}

// The prefix includes the dot, so the bare property name gives nullopt, while
// "background-gradient.color2" gives "color2".
std::optional<std::string_view> slide_gradient_part(std::string_view key) {
  constexpr std::string_view prefix = "background-gradient.";
  if (!key.starts_with(prefix)) return std::nullopt;
  return key.substr(prefix.size());
}

std::optional<Shown> slide_gradient_shown(const tsr_model::props::Props& props, std::uint64_t slide,
                                          const std::optional<deck_model::Gradient>& g, std::string_view part) {
  // All parts live in one property, so they are own or inherited together. A slide that stores
  // "none" shows that kind as its own value even though g is empty.
  const bool own = props.get(Target::slide(slide), "background-gradient").has_value();
  const auto as = [&](Value v) { return own ? Shown::own(std::move(v)) : Shown::of_inherited(std::move(v)); };
  if (part == "kind") return as(Value::Text(g ? std::string(base_kind(g->kind)) : std::string("none")));
  if (!g) return std::nullopt;
  auto value = gradient_value(*g, part);
  if (!value) return std::nullopt;
  return as(std::move(*value));
}

void edit_slide_gradient(SessionState& state, std::uint64_t slide, std::string_view part,
                         std::optional<PropValue> value) {
  const Target target = Target::slide(slide);
  constexpr std::string_view key = "background-gradient";
  // Clearing the kind removes the whole property, and the slide inherits again. Clearing any other
  // part has no effect, as a single part cannot be unset within the stored text.
  if (part == "kind" && !value) {
    state.set_prop(target, key, std::nullopt);
    return;
  }
  const auto* found = state.deck.slide_by_key(slide);
  if (found == nullptr || !value) return;
  // The edit starts from the resolved gradient. Changing one stop of an inherited gradient
  // therefore writes a complete copy to the slide.
  const auto g = tsr_deck::look::for_slide(state.props, *found).background_gradient;
  if (part == "kind") {
    const auto text = value->as_str();
    // Picking the kind already shown writes nothing, which keeps an inherited gradient inherited.
    if (g && text == base_kind(g->kind)) return;
    if (text == "none") {
      // "none" is stored as a value because removing the property would bring an inherited
      // gradient back. When no gradient is shown there is nothing to switch off.
      if (g) state.set_prop(target, key, PropValue::text("none"));
      return;
    }
    // Picking a kind on a slide without a gradient converts the default one. A failed edit leaves
    // the property as it was.
    if (auto written = edit_gradient(g ? *g : default_gradient(), part, *value)) {
      state.set_prop(target, key, PropValue::text(std::move(*written)));
    }
    return;
  }
  // The other parts need an existing gradient to change; they never create one.
  if (!g) return;
  if (auto written = edit_gradient(*g, part, *value)) state.set_prop(target, key, PropValue::text(std::move(*written)));
}

}  // namespace tsr_inspector_ui::appearance
