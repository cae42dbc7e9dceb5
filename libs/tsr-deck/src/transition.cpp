/*
 * Builds the Transition record for a slide from its authored settings. plane_transition reads
 * name, duration, easing and direction, with a default for each, and passes them to engine_for.
 * That uses the theme's own program when the name points to one, and otherwise leaves the choice
 * to engine, which looks the name up in a fixed table and falls back to a dissolve.
 */
#include "tsr_deck/transition.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "tsr_model/anim/pose.hpp"
#include "tsr_model/props.hpp"
#include "tsr_model/resolve.hpp"
#include "tsr_model/themes/theme.hpp"

namespace tsr_deck::transition {
namespace {

using deck_model::EasingName;
using deck_model::Transition;
using deck_model::TransitionKind;
using tsr_model::anim::Easing;

// Authored name first, engine effect second. They differ for move, prism, clockwise and film_burn.
// The size must match the number of rows: a larger one would leave empty pairs at the end, and an
// empty name would match them.
constexpr std::array<std::pair<std::string_view, std::string_view>, 23> kEffects = {{
    {"push", "push"},         {"move", "cover"},         {"wipe", "wipe"},       {"zoom", "zoom"},
    {"cube", "cube"},         {"flip", "flip"},          {"swap", "swap"},       {"back", "back"},
    {"pinned", "pinned"},     {"fall", "fall"},          {"prism", "slices"},    {"page-curl", "page-curl"},
    {"blinds", "blinds"},     {"clockwise", "clock"},    {"circles", "circles"}, {"diamond", "diamond"},
    {"shockwave", "shockwave"}, {"film_burn", "film-burn"}, {"film-burn", "film-burn"}, {"glitch", "glitch"},
    {"shatter", "shatter"},   {"drip", "drip"},          {"dissolve", "dissolve"},
}};

constexpr std::string_view kThemePrefix = "theme:";

deck_model::Vec2 vector_of(std::string_view direction) {
  const auto v = tsr_model::anim::direction_vector(direction);
  return {v[0], v[1]};
}

}  // namespace

// The returned view points at a string literal in the table, so it stays valid for the whole run.
std::optional<std::string_view> engine_effect(std::string_view name) {
  for (const auto& [authored, effect] : kEffects) {
    if (authored == name) return effect;
  }
  return std::nullopt;
}

// Back, elastic and bounce have just their "out" form here. The last return serves a kind value
// outside the listed cases.
EasingName engine_easing(const Easing& easing) {
  switch (easing.kind) {
    case Easing::Kind::Linear: return {EasingName::Linear{}};
    case Easing::Kind::EaseIn: return {EasingName::CubicIn{}};
    case Easing::Kind::EaseOut: return {EasingName::CubicOut{}};
    case Easing::Kind::EaseInOut: return {EasingName::CubicInOut{}};
    case Easing::Kind::CubicBezier:
      return {EasingName::CubicBezier{easing.x1, easing.y1, easing.x2, easing.y2}};
    case Easing::Kind::Back: return {EasingName::BackOut{}};
    case Easing::Kind::Elastic: return {EasingName::ElasticOut{}};
    case Easing::Kind::Bounce: return {EasingName::BounceOut{}};
    case Easing::Kind::Spring: return {EasingName::Spring{easing.stiffness, easing.damping}};
    case Easing::Kind::Steps: return {EasingName::Steps{easing.steps}};
  }
  return {EasingName::CubicOut{}};
}

// Tells whether an authored name has no counterpart in the table and so is shown as something
// else: "wipe" gives false and an unknown "warp" gives true. The names in the first test are
// exempt, as engine's dissolve, cut and magic move cover them.
bool approximated(std::string_view name) {
  if (name.empty() || name == "none" || name == "fade" || name == "default" || name == "smart-move") return false;
  return !engine_effect(name).has_value();
}

const tsr_model::themes::ThemeProgram* theme_effect(const tsr_model::props::Props& props, std::string_view name) {
  if (!name.starts_with(kThemePrefix)) return nullptr;
  const auto* theme = tsr_model::themes::chosen(props);
  if (theme == nullptr) return nullptr;
  const auto* program = theme->transition(name.substr(kThemePrefix.size()));
  // A program without source counts as absent, which is why engine_for may dereference the source
  // without a check of its own.
  if (program == nullptr || !program->source) return nullptr;
  return program;
}

// A named direction such as "up" is returned as it stands. For "custom" or a literal vector, a
// valid "transition.direction-vector" wins; failing that, a literal vector keeps its own text and
// "custom" becomes "left".
std::string direction_setting(const Reader& read) {
  const auto direction = read("transition.direction");
  std::string text = direction ? direction->display() : std::string("left");
  const bool custom = text == "custom";
  const bool is_vector = tsr_model::anim::parse_direction_vector(text).has_value();
  if (!custom && !is_vector) return text;
  const auto vector = read("transition.direction-vector");
  const std::string vector_text = vector ? vector->display() : std::string();
  if (tsr_model::anim::parse_direction_vector(vector_text)) return vector_text;
  return custom ? std::string("left") : text;
}

Transition engine(std::string_view name, std::string_view direction, const Easing& easing, float duration) {
  Transition t;
  const auto effect = engine_effect(name);
  if (name == "smart-move") {
    t.kind = TransitionKind::MagicMove;
  } else if (name == "none") {
    t.kind = TransitionKind::Cut;
  } else if (effect) {
    // An authored "dissolve" is in the table and lands here as an effect, while "fade" and unknown
    // names reach the Dissolve kind below. Direction is set in this branch alone.
    t.kind = TransitionKind::Effect;
    t.effect = std::string(*effect);
    t.direction = vector_of(direction);
  } else {
    t.kind = TransitionKind::Dissolve;
  }
  t.easing = engine_easing(easing);
  t.duration = duration;
  return t;
}

Transition engine_for(const tsr_model::props::Props& props, std::string_view name, std::string_view direction,
                      const Easing& easing, float duration) {
  const auto* program = theme_effect(props, name);
  // A "theme:" name without a usable program also goes this way; it is not in the table, so it
  // becomes a dissolve.
  if (program == nullptr) return engine(name, direction, easing, duration);
  Transition t;
  t.kind = TransitionKind::Effect;
  t.effect = std::string(name);  // the compositor knows theme programs by their prefix
  // The render model's shared text owns its string, so the source is copied
  // once here and shared by every copy of the transition from then on.
  t.program = deck_model::SharedText(*program->source);
  t.direction = vector_of(direction);
  t.easing = engine_easing(easing);
  t.duration = duration;
  return t;
}

}  // namespace tsr_deck::transition

namespace tsr_deck {

deck_model::Transition plane_transition(const tsr_model::props::Props& props, std::uint64_t slide) {
  const auto target = tsr_model::props::Target::slide(slide);
  const transition::Reader read = [&](std::string_view key) {
    return tsr_model::resolve::effective(props, target, key, "slide").value;
  };
  const auto name_value = read("transition");
  const std::string name = name_value ? name_value->display() : std::string("fade");
  float duration = 0.6F;
  if (const auto value = read("transition.duration")) {
    // The floor turns 0 or a negative duration into 0.05; a value that is not a number keeps the
    // default 0.6.
    if (const auto seconds = value->as_f64()) duration = std::max(static_cast<float>(*seconds), 0.05F);
  }
  // std::max returns its first argument when that is NaN, because the comparison is false, so the
  // floor above does not catch it.
  if (std::isnan(duration)) duration = 0.05F;
  auto easing = tsr_model::anim::Easing::of(tsr_model::anim::Easing::Kind::EaseInOut);
  if (const auto value = read("transition.easing")) {
    // Text that does not parse as an easing leaves the ease-in-out default in place.
    if (auto parsed = tsr_model::anim::Easing::parse(value->display())) easing = *parsed;
  }
  // The direction string is a temporary that lives until this call has returned, long enough for
  // the view taken of it.
  return transition::engine_for(props, name, transition::direction_setting(read), easing, duration);
}

}  // namespace tsr_deck
