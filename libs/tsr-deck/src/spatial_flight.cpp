// Camera flights between the slides of a spatial deck: when one flies, its
// timing and shape, and its flat stand-in.
#include <algorithm>
#include <cmath>
#include <string>

#include "numbers.hpp"
#include "quat.hpp"
#include "text.hpp"
#include "tsr_deck/spatial.hpp"
#include "tsr_deck/transition.hpp"
#include "tsr_model/anim/easing.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/props.hpp"
#include "tsr_model/resolve.hpp"

namespace tsr_deck::spatial {
namespace {

using tsr_model::anim::Easing;
using tsr_model::props::Props;
using tsr_model::props::PropValue;
using tsr_model::props::Target;

// Reads what is stored on the slide itself, where effective below resolves the key through its
// fallbacks. The order of sources in transition depends on keeping the two apart.
std::optional<PropValue> own(const Props& props, std::uint64_t slide, std::string_view key) {
  return props.get(Target::slide(slide), key);
}

std::optional<PropValue> effective(const Props& props, std::uint64_t slide, std::string_view key) {
  return tsr_model::resolve::effective(props, Target::slide(slide), key, "slide").value;
}

// Zero, negative and very short times are raised to 0.05, while a value that is not a number stays
// unset and lets the next source decide.
std::optional<float> seconds(const std::optional<PropValue>& value) {
  const auto number = value ? value->as_f64() : std::nullopt;
  if (!number) return std::nullopt;
  return std::max(static_cast<float>(*number), 0.05F);
}

std::optional<Easing> easing_of(const std::optional<PropValue>& value) {
  if (!value) return std::nullopt;
  return Easing::parse(value->display());
}

// A theme text as a fraction of the flight, 0..0.5.
float percent_of_flight(const Props& props, std::string_view key) {
  // The text is a percentage capped at 50: "25" gives 0.25 and "80" gives 0.5. Unreadable text
  // gives 0.
  const std::string shown = tsr_model::resolve::theme(props, key);
  const auto value = numbers::parse_decimal(text::trim(shown));
  if (!value) return 0.0F;
  const auto f = static_cast<float>(*value);
  if (!std::isfinite(f)) return 0.0F;
  return std::clamp(f, 0.0F, 50.0F) / 100.0F;
}

// The nearest slide before `index` that is not skipped.
std::optional<std::size_t> previous_shown(const Props& props, Slides slides, std::size_t index) {
  for (std::size_t j = index; j-- > 0;) {
    if (!skipped(props, slides[j].key)) return j;
  }
  return std::nullopt;
}

}  // namespace

// Duration and easing are each settled by the first source that has one: the slide's own value,
// the theme's flight value, the effective value, then a constant. Effective is asked after the
// theme because a value inherited from elsewhere would otherwise hide the flight setting.
Resolved transition(const Props& props, std::uint64_t slide) {
  std::optional<std::string> name;
  if (const auto value = own(props, slide, "transition")) {
    auto shown = value->display();
    if (!shown.empty() && shown != "default") name = std::move(shown);
  }
  std::optional<float> duration = seconds(own(props, slide, "transition.duration"));
  if (!duration) {
    const std::string flight = tsr_model::resolve::theme(props, "theme.flight.duration");
    if (const auto value = numbers::parse_decimal(text::trim(flight))) {
      duration = std::max(static_cast<float>(*value), 0.05F);
    }
  }
  if (!duration) duration = seconds(effective(props, slide, "transition.duration"));
  auto easing = easing_of(own(props, slide, "transition.easing"));
  if (!easing) {
    const std::string flight = tsr_model::resolve::theme(props, "theme.flight.easing");
    if (const auto trimmed = text::trim(flight); !trimmed.empty()) easing = Easing::parse(trimmed);
  }
  if (!easing) easing = easing_of(effective(props, slide, "transition.easing"));
  if (!easing) easing = Easing::of(Easing::Kind::EaseInOut);

  Resolved out;
  out.transition = deck_model::Transition::default_();
  out.transition.easing = transition::engine_easing(*easing);
  out.transition.duration = duration.value_or(1.0F);
  out.transition.arc = flight_arc(props);
  out.transition.lift = flight_lift(props);
  out.transition.kind = deck_model::TransitionKind::CameraMove;
  // The name "none" turns the flight into a cut. Any other name leaves the kind as a camera move
  // and travels in effect, so kind alone does not tell whether a named effect was asked for.
  if (name == "none") {
    out.transition.kind = deck_model::TransitionKind::Cut;
  } else if (name) {
    out.effect = std::move(name);
  }
  return out;
}

float flight_arc(const Props& props) { return percent_of_flight(props, "theme.flight.arc"); }
float flight_lift(const Props& props) { return percent_of_flight(props, "theme.flight.lift"); }

// Compares the slide with the last one shown, passing over skipped slides. Two flat slides share
// the screen whatever their plane numbers, and a flat one never shares with a placed one. Placed
// slides on planes 0, 1, 0 with the middle one skipped give true for the last.
bool shares_plane(const Props& props, Slides slides, std::span<const std::size_t> planes, std::size_t index) {
  if (index == 0 || index >= slides.size() || index >= planes.size()) return false;
  const auto before = previous_shown(props, slides, index);
  if (!before) return false;
  const bool flat_here = is_flat(props, slides[index].key);
  const bool flat_before = is_flat(props, slides[*before].key);
  if (flat_here || flat_before) return flat_here && flat_before;
  return planes[index] == planes[*before];
}

// True when exactly one of the slide and its shown predecessor is flat, which is a change between
// screen and space.
bool crosses_screen(const Props& props, Slides slides, std::size_t index) {
  if (index == 0 || index >= slides.size()) return false;
  const auto before = previous_shown(props, slides, index);
  if (!before) return false;
  return is_flat(props, slides[index].key) != is_flat(props, slides[*before].key);
}

bool own_transition(const Props& props, Slides slides, std::span<const std::size_t> planes, std::size_t index) {
  return shares_plane(props, slides, planes, index) || crosses_screen(props, slides, index);
}

// Reduces a camera flight to one direction word. Cuts, and slides for which own_transition holds,
// have no flight between planes to reduce and give nothing.
std::optional<std::string> stand_in(const Props& props, Slides slides, std::size_t index) {
  const auto chosen = arrangement(props);
  if (!chosen.is_spatial() || index >= slides.size()) return std::nullopt;
  if (transition(props, slides[index].key).transition.kind != deck_model::TransitionKind::CameraMove) {
    return std::nullopt;
  }
  const auto numbered = planes(props, slides);
  if (own_transition(props, slides, numbered, index)) return std::nullopt;
  const float gap = spacing(props);
  // Null props and a fixed 1920 by 1080 size are passed, so the direction comes from the
  // arrangement, the spacing and the two plane numbers.
  const auto p = placement_with_props(chosen, numbered[index], nullptr, gap, 1920.0F, 1080.0F);
  const auto q = placement_with_props(chosen, numbered[index == 0 ? 0 : index - 1], nullptr, gap, 1920.0F, 1080.0F);
  // For a unit rotation the conjugate is the inverse, so the offset ends up in the earlier plane's
  // own axes. An offset of (300, -100) gives "left", (50, -100) gives "top", and a tie goes to the
  // horizontal pair. At index 0 both placements are the same, and the zero offset gives "left".
  const auto v = quat::conjugate(q.rotation).rotate(p.translation - q.translation);
  // The content moves away from the camera's travel.
  if (std::abs(v.x) >= std::abs(v.y)) return std::string(v.x < 0 ? "right" : "left");
  return std::string(v.y < 0 ? "top" : "bottom");
}

std::string fallback_message(std::string_view effect, Arrangement arrangement, std::span<const Layout> catalogue) {
  return "transition '" + std::string(effect) + "' cannot play between slides in different places (" +
         arrangement.title(catalogue) + " arrangement): the camera moves instead";
}

}  // namespace tsr_deck::spatial
