// Slide transitions: the authored choice of a slide (a name, a direction, an
// easing and a duration) turned into the render model's transition that the
// compositor and the player execute. Pure functions; they read no clock and
// keep no state. Reduced motion is in reduced.hpp.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "deck_model/cue.hpp"
#include "tsr_model/anim/easing.hpp"
#include "tsr_model/props/value.hpp"

namespace tsr_model::props {
class Props;
}
namespace tsr_model::themes {
struct ThemeProgram;
}

namespace tsr_deck::transition {

// Reads one effective property of the slide whose transition is made.
using Reader = std::function<std::optional<tsr_model::props::PropValue>(std::string_view key)>;

// The compositor's shader name for an authored name ("move" → "cover"); none
// for a name outside the vocabulary. Exact comparison.
std::optional<std::string_view> engine_effect(std::string_view name);
deck_model::EasingName engine_easing(const tsr_model::anim::Easing& easing);
// True for a name the slide cannot play as authored and dissolves instead:
// neither empty, "none", "fade", "default", "smart-move" nor an engine effect.
bool approximated(std::string_view name);
// The chosen theme's transition program for a "theme:" name, when the theme
// has one of that name.
const tsr_model::themes::ThemeProgram* theme_effect(const tsr_model::props::Props& props, std::string_view name);

// The direction text to use: "transition.direction" ("left" when unset),
// replaced by a valid "transition.direction-vector" for "custom" or a
// direction that is itself a vector text.
std::string direction_setting(const Reader& read);

// A plain transition (never a theme program).
deck_model::Transition engine(std::string_view name, std::string_view direction,
                              const tsr_model::anim::Easing& easing, float duration);
// `engine`, or the chosen theme's program for a "theme:" name it has.
deck_model::Transition engine_for(const tsr_model::props::Props& props, std::string_view name,
                                  std::string_view direction, const tsr_model::anim::Easing& easing,
                                  float duration);

}  // namespace tsr_deck::transition

namespace tsr_deck {

// The transition a slide plays when no camera flight takes its place, from
// its effective "transition", "transition.duration", "transition.easing" and
// direction settings.
deck_model::Transition plane_transition(const tsr_model::props::Props& props, std::uint64_t slide);

}  // namespace tsr_deck
