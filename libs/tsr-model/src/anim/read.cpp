/*
 * Resolves stored properties into a complete Anim for one element and phase. Anim::read_effect
 * first settles the effect name, from the element, the slide or the theme, and the place it came
 * from decides where Reader looks for settings the element lacks. It then fills in defaults and
 * limits field by field, with separate rules for letter effects, charts, lists and split tables.
 * Anim::read_on, read_in and read are narrower entries to the same path, and for emphasis they go
 * through emphasis_animations. Scope::value is the shared lookup for themed values.
 */
#include "tsr_model/anim/read.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "tsr_model/anim/emphasis.hpp"
#include "tsr_model/anim/pose.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/effects.hpp"
#include "tsr_model/groups.hpp"
#include "tsr_model/props.hpp"
#include "tsr_model/resolve.hpp"
#include "tsr_model/themes/lookups.hpp"
#include "tsr_model/themes/theme.hpp"

namespace tsr_model::anim {

using props::PropValue;
using props::Props;
using props::Target;

namespace {

bool is_off(std::string_view text) {
  text = props::trim_unicode_space(text);
  return text == "none" || text == "off";
}

// Where the effect name came from decides where unset settings are looked up.
enum class Source : std::uint8_t { Authored, Slide, Theme };

// Reads the settings of one animation being read.
struct Reader {
  // Holds references and pointers to the arguments of read_effect, so a Reader must not outlive
  // that call.
  const Props& props;
  std::uint64_t element;
  Phase phase;
  const Scope* scope;
  std::optional<std::uint64_t> slide;
  std::optional<std::uint64_t> item;
  Source source = Source::Authored;

  std::optional<std::string> find(std::string_view name) const {
    const std::string key = field(phase, name);
    // An item stores its settings under the bare name, such as "duration". Shared settings and
    // everything without an item sit on the element under the phase prefix, such as
    // "emphasis.trigger".
    const std::optional<PropValue> own = item && !shared_emphasis_field(name)
                                             ? props.get(emphasis_target(element, *item), name)
                                             : props.get(Target::element(element), key);
    if (own) return own->display();
    // Just one further place is tried. A theme or slide effect does not pick up element defaults,
    // and an authored effect does not pick up slide or theme settings, so values meant for
    // different effects are not mixed.
    switch (source) {
      case Source::Theme:
        if (scope) {
          std::string themed(theme_key(phase));
          themed += '.';
          themed += name;
          if (auto v = Scope::value(*scope, props, themed)) return v->display();
        }
        break;
      case Source::Slide:
        if (slide) {
          if (auto v = resolve::effective(props, Target::slide(*slide), "animate." + std::string(name), "slide").value) {
            return v->display();
          }
        }
        break;
      case Source::Authored: return resolve::element_default(props, key);
    }
    return std::nullopt;
  }
  std::string text(std::string_view name, std::string_view fallback) const {
    auto found = find(name);
    return found ? std::move(*found) : std::string(fallback);
  }
  // Text that is not a number counts as unset, so the caller's fallback applies.
  std::optional<float> number(std::string_view name) const {
    const auto found = find(name);
    return found ? parse_f32(*found) : std::nullopt;
  }
};

// Rust-like `max`: a NaN operand yields the other one.
float at_least(float v, float low) { return std::fmax(v, low); }
// std::clamp hands a NaN back unchanged, so the callers test for finite values first.
float clamped(float v, float low, float high) { return std::clamp(v, low, high); }

std::uint32_t saturate_u32(float v) {
  // The negated test sends NaN to 0 together with negative values. The limit below rounds to 2^32
  // as a float, which keeps the cast in range.
  if (!(v > 0)) return 0;
  if (v >= 4294967295.0F) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(v);
}

// Unknown text waits for a click.
Trigger trigger_of(std::string_view text) {
  if (text == "after-transition") return Trigger::AfterTransition;
  if (text == "after-previous") return Trigger::AfterPrevious;
  if (text == "with-previous") return Trigger::WithPrevious;
  return Trigger::OnClick;
}

// None stands for anything but the entrance of a list. The other two tell whether the entries
// build one by one or the list enters as a whole.
enum class ListMode : std::uint8_t { None, ByEntry, AllAtOnce };

bool text_scope(const Scope* scope) {
  return scope && (scope->category == "heading" || scope->kind == "list" || scope->kind == "quote" ||
                   scope->kind == "paragraph");
}

}  // namespace

std::optional<float> parse_f32(std::string_view text) {
  std::string_view body = text;
  // from_chars does not accept a leading plus, so one is dropped by hand.
  if (!body.empty() && body.front() == '+') body.remove_prefix(1);
  if (body.empty() || body.front() == '+' || (body.front() == '-' && body.size() > 1 && body[1] == '+')) {
    return std::nullopt;
  }
  const char* first = body.data();
  const char* last = body.data() + body.size();
  float value = 0;
  const auto [end, error] = std::from_chars(first, last, value);
  // Checked before the error code, so "12px" is refused even though its first part is a number.
  if (end != last) return std::nullopt;
  if (error == std::errc::result_out_of_range) {
    // Overflow is infinite and underflow zero, as a float reader rounds.
    double wide = 0;
    // A value too small for a float may still fit a double and is then narrowed: 1e-60 becomes 0.
    const auto [wend, werror] = std::from_chars(first, last, wide);
    if (werror == std::errc{} && wend == last) return static_cast<float>(wide);
    const bool negative = body.front() == '-';
    const auto e = body.find_first_of("eE");
    // If a double cannot hold it either, the sign of the exponent tells the direction: "1e-400"
    // gives zero and "1e400" gives infinity.
    const bool tiny = e != std::string_view::npos && e + 1 < body.size() && body[e + 1] == '-';
    if (tiny) return negative ? -0.0F : 0.0F;
    return negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
  }
  if (error != std::errc{}) return std::nullopt;
  return value;
}

Scope Scope::new_(std::string master, const deck::ElementKind& kind, int heading_level) {
  deck::ElementKind leveled = kind;
  if (kind.tag == deck::ElementKind::Headline) {
    // Works on a copy of the kind, and a level outside 1 to 6 is looked up as level 6.
    leveled.level = heading_level >= 1 && heading_level <= 6 ? static_cast<std::uint8_t>(heading_level) : 6;
  }
  const auto [scope_kind, category] = themes::element_kind(leveled);
  return Scope{std::move(master), std::string(scope_kind), std::string(category)};
}

Scope Scope::new_(std::string master, const deck::ElementKind& kind) {
  return new_(std::move(master), kind, kind.level);
}

Scope Scope::of(const Props& props, std::uint64_t slide, const deck::ElementKind& kind, int heading_level) {
  auto master = resolve::effective(props, Target::slide(slide), "master", "slide").value;
  // A slide without a master is looked up as "regular1".
  return new_(master ? master->display() : std::string("regular1"), kind, heading_level);
}

std::optional<PropValue> Scope::value(const Scope& scope, const Props& props, std::string_view key) {
  const auto keys = themes::element_keys(scope.master, scope.kind, scope.category, key);
  // Every key is tried on the deck before the theme is consulted, so a deck value for a later key
  // still beats a theme value for an earlier one. A value that does not expand is passed over and
  // the search goes on.
  for (const std::string& k : keys) {
    if (auto own = props.get(Target::deck(), k)) {
      if (auto expanded = themes::expand(props, *own)) return expanded;
    }
  }
  if (const themes::Theme* theme = themes::chosen(props)) {
    for (const std::string& k : keys) {
      if (auto listed = theme->raw(k)) {
        if (auto expanded = themes::expand(props, *listed)) return expanded;
      }
    }
  }
  return std::nullopt;
}

std::string_view table_build(const Props& props, std::uint64_t element) {
  const auto value = resolve::effective(props, Target::element(element), "build", "table").value;
  if (value) {
    const std::string shown = value->display();
    if (shown == "rows") return "rows";
    if (shown == "columns") return "columns";
  }
  // Unset and unknown values mean the table builds in one piece, which read_effect treats as not
  // split.
  return "all";
}

bool list_builds_by_entry(const Props& props, std::uint64_t element) {
  const auto value = resolve::effective(props, Target::element(element), "type", "list").value;
  return value && value->as_str() == "one";
}

float list_entry_stagger(const Props& props, std::uint64_t element) {
  const auto value = resolve::effective(props, Target::element(element), "entry-stagger", "list").value;
  const auto number = value ? value->as_f64() : std::nullopt;
  // Missing, negative and NaN values all become 0, which read_effect takes as no entry stagger.
  if (!number || !(*number > 0)) return 0;
  return static_cast<float>(*number);
}

bool list_nests_with_parent(const Props& props, std::uint64_t element) {
  const auto value = resolve::effective(props, Target::element(element), "nested-with-parent", "list").value;
  return value && value->is_bool() && value->as_bool() == true;
}

// A readable vector setting wins over a vector written in the direction itself. "custom" with the
// setting "1,0" gives "1,0", "custom" without a readable setting gives the fallback, and a named
// direction is returned untouched.
std::string resolve_direction(std::string_view direction, std::optional<std::string_view> vector_setting,
                              std::string_view fallback) {
  const bool vector = parse_direction_vector(direction).has_value();
  if (!vector && direction != "custom") return std::string(direction);
  if (vector_setting && parse_direction_vector(*vector_setting)) return std::string(*vector_setting);
  return std::string(vector ? direction : fallback);
}

// Returns nullopt when nothing should play. With an item, the effect name comes from that item's
// type alone; without one, the element's own value is followed by the slide and then the theme.
std::optional<Anim> Anim::read_effect(const Props& props, std::uint64_t element, Phase phase,
                                      const std::optional<Scope>& scope_opt, std::optional<std::uint64_t> slide,
                                      std::optional<std::uint64_t> item) {
  const Scope* scope = scope_opt ? &*scope_opt : nullptr;
  Reader r{props, element, phase, scope, slide, item};
  const Target own = Target::element(element);
  const bool split = table_build(props, element) != "all";

  std::optional<std::string> name;
  {
    const auto stored = item ? props.get(emphasis_target(element, *item), "type") : props.get(own, key(phase));
    if (stored && stored->is_text()) name = std::string(*stored->as_str());
  }
  if (!name) {
    // Items and groups do not inherit an effect, so a missing name ends the read here.
    if (item || groups::is_group(element)) return std::nullopt;
    if (phase == Phase::In && split) {
      // A table that builds by rows or columns needs an entrance to carry the parts, so one is
      // supplied even when nothing names an effect.
      name = "default";
    } else {
      const auto themed = scope ? Scope::value(*scope, props, theme_key(phase)) : std::nullopt;
      // Tested before the slide is asked, so a theme that turns the phase off for this scope also
      // blocks the slide's animation.
      if (themed && is_off(themed->display())) return std::nullopt;
      if (phase == Phase::In && slide) {
        if (auto v = resolve::effective(props, Target::slide(*slide), "animate", "slide").value) {
          std::string shown = v->display();
          if (!shown.empty()) {
            // For an entrance, the slide's effect is preferred to the theme's, and its settings
            // are then read from the slide too.
            name = std::move(shown);
            r.source = Source::Slide;
          }
        }
      }
      if (!name) {
        if (!scope) return std::nullopt;
        if (themed && themed->is_text()) {
          name = std::string(*themed->as_str());
          r.source = Source::Theme;
        } else if (const auto type = props.get(own, "type");
                   phase == Phase::In && scope->kind == "list" && type && type->as_str() == "one") {
          // A list set to build one entry at a time gets the default entrance even if neither
          // slide nor theme names one.
          name = "default";
        } else {
          return std::nullopt;
        }
      }
    }
  }
  if (*name == "default") {
    // Resolved after the source is fixed, so a slide or theme that says "default" still supplies
    // its own settings.
    auto fallback = resolve::element_default(props, key(phase));
    name = fallback ? std::move(*fallback) : std::string(default_effect(phase));
  }
  // This comes after the default is filled in, so a default of "none" or "off" also disables the
  // animation.
  if (name->empty() || is_off(*name)) return std::nullopt;

  Anim a;
  a.effect = std::move(*name);
  a.phase = phase;
  // A view into a.effect, which must therefore stay unchanged for the rest of the function.
  const std::string_view effect = a.effect;
  const bool appear = phase == Phase::In && effect == "appear";
  const bool letter = letter_effect(effect);
  // Letter effects need the emphasis phase and 3D enabled on the element. When a slide is given,
  // the scope must also be a text kind; without a slide that last test is skipped.
  if (letter && !(phase == Phase::Emphasis && effects::make_3d_enabled(props, element) &&
                  (!slide || text_scope(scope)))) {
    return std::nullopt;
  }

  const auto chart = chart_build(effect);
  std::optional<std::string> chart_kind;
  // The chart type is looked up on first use and kept, so effects that are not chart builds do not
  // pay for it.
  const auto chart_type_of = [&]() -> const std::string& {
    if (!chart_kind) chart_kind = deck::chart_type(props, element);
    return *chart_kind;
  };
  std::string_view default_origin = "center";
  if (chart) {
    const std::string& type = chart_type_of();
    // Pies and donuts grow from the middle, horizontal bars from the left, and other charts from
    // the bottom.
    default_origin = type == "pie" || type == "donut" ? "center" : type == "hbar" ? "left" : "bottom";
  }

  const float repeat_value = r.number("repeat").value_or(1.0F);

  ListMode list = ListMode::None;
  if (phase == Phase::In && scope && scope->kind == "list") {
    list = list_builds_by_entry(props, element) ? ListMode::ByEntry : ListMode::AllAtOnce;
  }

  std::string stagger;
  float entry_stagger = 0;
  {
    const auto authored = props.get(own, field(phase, "stagger"));
    // An explicit "none" on the element is respected. A "none" that is inherited or merely the
    // fallback is replaced by the natural unit, so an unset "text-wave" staggers by character.
    if (authored && authored->as_str() == "none") {
      stagger = "none";
    } else {
      stagger = r.text("stagger", "none");
      if (stagger == "none") stagger = split ? "item" : std::string(natural_stagger(effect));
    }
    // Entry stagger applies to lists that enter as a whole, and gives way when the text is split
    // by word or character.
    if (list == ListMode::AllAtOnce && (stagger == "none" || stagger == "line" || stagger == "item")) {
      entry_stagger = list_entry_stagger(props, element);
    }
  }

  {
    const std::string_view fallback = phase == Phase::Out ? "right" : "left";
    const std::string direction = r.text("direction", fallback);
    const bool vector = parse_direction_vector(direction).has_value();
    // The vector setting is looked up just for custom or numeric directions, so a leftover one
    // cannot override a name such as "top".
    const auto setting = vector || direction == "custom" ? r.find("direction-vector") : std::nullopt;
    a.direction = resolve_direction(direction, setting ? std::optional<std::string_view>(*setting) : std::nullopt,
                                    fallback);
  }

  const auto plain_delay = [&] { return at_least(r.number("delay").value_or(0.0F), 0.0F); };
  if (appear) {
    a.duration = 0;
    a.delay = plain_delay();
  } else if (letter) {
    const float fallback = phase == Phase::Emphasis ? 0.8F : 0.4F;
    const auto d = r.number("duration");
    a.duration = clamped(d && std::isfinite(*d) ? *d : fallback, 0.05F, 5.0F);
    const float delay = r.number("delay").value_or(0.0F);
    a.delay = std::isfinite(delay) ? clamped(delay, 0.0F, 5.0F) : 0.0F;
  } else {
    std::optional<float> d;
    // For a list built by entry, a number under the element's plain "duration" key takes priority
    // over "animate-in.duration".
    if (list == ListMode::ByEntry) {
      if (const auto v = props.get(own, "duration"); v && v->is_number()) {
        if (const auto n = v->as_f64()) d = static_cast<float>(*n);
      }
    }
    if (!d) {
      d = r.number("duration").value_or(phase == Phase::Emphasis ? 0.8F : chart ? 0.7F : 0.4F);
    }
    // The floor keeps a zero duration reserved for "appear", and a NaN also ends up at 0.01.
    a.duration = at_least(*d, 0.01F);
    a.delay = plain_delay();
  }

  a.easing = Easing::parse(r.text("easing", "ease-out")).value_or(Easing::of(Easing::Kind::EaseOut));
  a.trigger = trigger_of(r.text("trigger", "on-click"));

  // Must agree with the branches below: when the entry stagger is used, it supplies the delay as
  // well and the "stagger-delay" setting is not read.
  const bool entry_taken = !(appear || letter || (phase == Phase::Emphasis && effect == "fire")) && entry_stagger > 0;
  if (appear || letter || (phase == Phase::Emphasis && effect == "fire")) {
    a.stagger = "none";
  } else if (entry_taken) {
    a.stagger = "item";
    a.stagger_delay = entry_stagger;
  } else if (list == ListMode::AllAtOnce && (stagger == "line" || stagger == "item")) {
    // Without an entry stagger, a list that enters as a whole does not split into lines or items.
    a.stagger = "none";
  } else {
    a.stagger = std::move(stagger);
  }
  if (!entry_taken) {
    // The default gap depends on the target, and a split table takes precedence over a chart: 0.25
    // for table parts, 0.45 for "chart-build", 0.18 for "chart-sweep", 0.09 for other chart
    // effects.
    float fallback = 0.06F;
    if (split) {
      fallback = 0.25F;
    } else if (chart) {
      fallback = *chart == 0 ? 0.45F : *chart == 2 ? 0.18F : 0.09F;
    }
    a.stagger_delay = at_least(r.number("stagger-delay").value_or(fallback), 0.0F);
  }

  // Zero means endless, but for emphasis alone, matching Anim::repeats_forever. In the other
  // phases it becomes 1 below.
  if (repeat_value == 0 && phase == Phase::Emphasis) {
    a.repeat = 0;
  } else if (letter) {
    a.repeat = std::isfinite(repeat_value) ? saturate_u32(clamped(repeat_value, 1.0F, 20.0F)) : 1;
  } else {
    // Fractions are cut off, so 2.9 plays twice, and NaN or a negative number plays once.
    a.repeat = std::max<std::uint32_t>(saturate_u32(std::trunc(repeat_value)), 1);
  }
  if (letter) {
    const auto v = r.number("repeat-delay");
    a.repeat_delay = clamped(v && std::isfinite(*v) ? *v : 0.5F, 0.0F, 5.0F);
  } else {
    a.repeat_delay = 0;
  }

  if (const auto v = r.number("intensity")) {
    // The setting is a percentage: 150 becomes 1.5.
    a.intensity = *v / 100.0F;
  } else {
    a.intensity = 1.0F;
  }
  a.distance = r.number("distance").value_or(120.0F);
  a.origin = r.text("origin", default_origin);
  a.radial_sweep = effect == "chart-sweep" && (chart_type_of() == "donut" || chart_type_of() == "pie");

  if (effect == "rotate-letters") {
    a.letters = Letters::Rotate;
    const std::string axis = r.text("letter-axis", "y");
    // Style 1 is the y axis, which unknown axis names also get.
    a.letter_style = axis == "x" ? 0 : axis == "z" ? 2 : 1;
    const float turns = r.number("letter-turns").value_or(1.0F);
    // Turns are limited to the range -3 to 3 and rounded to whole ones, so 2.4 becomes 2.
    a.letter_amount = std::isfinite(turns) ? std::round(clamped(turns, -3.0F, 3.0F)) : 1.0F;
  } else if (effect == "jump-letters") {
    a.letters = Letters::Jump;
    const std::string curve = r.text("jump-curve", "sine");
    a.letter_style = curve == "smooth" ? 1 : curve == "arc" ? 2 : 0;
    const auto height = r.number("jump-height");
    a.letter_amount = clamped(height && std::isfinite(*height) ? *height : 24.0F, 0.0F, 120.0F);
  } else {
    a.letters = Letters::None;
  }
  if (letter) {
    // Anim::total adds this offset to every pass of a letter effect, so it lengthens the step as
    // well.
    const auto v = r.number("letter-offset");
    a.letter_offset = clamped(v && std::isfinite(*v) ? *v : 0.3F, 0.0F, 2.5F);
  }
  return a;
}

std::optional<Anim> Anim::read_on(const Props& props, std::uint64_t element, Phase phase,
                                  const std::optional<Scope>& scope, std::optional<std::uint64_t> slide) {
  if (phase == Phase::Emphasis) {
    // Callers of this path see one emphasis, the first that survives the duplicate check. Use
    // emphasis_animations to get them all.
    auto all = emphasis_animations(props, element, scope, slide);
    if (all.empty()) return std::nullopt;
    return std::move(all.front());
  }
  return read_effect(props, element, phase, scope, slide, std::nullopt);
}

std::optional<Anim> Anim::read_in(const Props& props, std::uint64_t element, Phase phase,
                                  const std::optional<Scope>& scope) {
  return read_on(props, element, phase, scope, std::nullopt);
}

// With neither scope nor slide, themes and slide settings stay out, and the result rests on the
// element and its defaults.
std::optional<Anim> Anim::read(const Props& props, std::uint64_t element, Phase phase) {
  return read_on(props, element, phase, std::nullopt, std::nullopt);
}

// Collects an entrance that the theme or deck proposes, as property pairs with the effect name
// first. An empty list means nothing is offered.
std::vector<std::pair<std::string, PropValue>> offered_build(const Props& props, const std::optional<Scope>& scope) {
  std::vector<std::pair<std::string, PropValue>> out;
  const auto offer = scope ? Scope::value(*scope, props, "animate-in.offer")
                           : resolve::deck_value(props, "element.animate-in.offer");
  if (!offer) return out;
  const std::string shown = offer->display();
  const std::string_view name = props::trim_unicode_space(shown);
  if (name.empty() || name == "none" || name == "off") return out;
  out.emplace_back("animate-in", PropValue::text(std::string(name)));
  // The settings below are looked up by scope, so without one the effect name is all there is to
  // offer.
  if (!scope) return out;
  static constexpr std::string_view kSettings[] = {"direction", "direction-vector", "duration", "delay",
                                                   "easing",    "trigger",          "stagger",  "stagger-delay",
                                                   "repeat",    "intensity",        "distance", "origin"};
  for (const std::string_view setting : kSettings) {
    std::string k = field(Phase::In, setting);
    // Settings with no value are left out rather than filled in, so read_effect's own defaults
    // still apply to them.
    if (auto v = Scope::value(*scope, props, k)) out.emplace_back(std::move(k), std::move(*v));
  }
  return out;
}

}  // namespace tsr_model::anim
