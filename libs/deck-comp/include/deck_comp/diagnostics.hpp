// Effects the compositor cannot draw as authored: a walk over the effects
// of a slide, its layers and the deck's cue transitions by the rules the
// compositor draws them with. It changes nothing that is drawn (an unknown
// effect is still skipped, an unknown cue transition still dissolves, a
// parameter that is not a finite number still takes its default); it only
// lists the cases, for the preflight and the issues list.
#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "deck_model/deck.hpp"
#include "deck_model/effect.hpp"
#include "deck_model/ids.hpp"
#include "deck_model/shared_text.hpp"

namespace deck_comp::diagnostics {

namespace reason {
// Neither a catalogue effect nor a transition.
struct Unknown {
  friend bool operator==(const Unknown&, const Unknown&) = default;
};
// A known effect where the compositor does not draw it.
struct NotHere {
  friend bool operator==(const NotHere&, const NotHere&) = default;
};
// A numeric parameter holding something that is no number, or a number
// that is not finite.
struct Parameter {
  std::string name;
  bool not_a_number = false;
  friend bool operator==(const Parameter&, const Parameter&) = default;
};
// A cue's theme transition program fails to compile.
struct TransitionProgram {
  deck_model::SharedText message;
  friend bool operator==(const TransitionProgram&, const TransitionProgram&) = default;
};
// A layer or slide effect's theme filter program fails to compile.
struct FilterProgram {
  deck_model::SharedText message;
  friend bool operator==(const FilterProgram&, const FilterProgram&) = default;
};
// Only the desktop renderer draws the effect, and the target is the web.
struct DesktopOnly {
  friend bool operator==(const DesktopOnly&, const DesktopOnly&) = default;
};
}  // namespace reason

using EffectIssueReason =
    std::variant<reason::Unknown, reason::NotHere, reason::Parameter, reason::TransitionProgram,
                 reason::FilterProgram, reason::DesktopOnly>;

struct EffectIssue {
  std::string effect;  // as authored; a cue's transition name
  EffectIssueReason reason;
  deck_model::SlideId slide;
  std::optional<deck_model::LayerId> layer;       // none for slide effects and cues
  std::optional<deck_model::EffectId> effect_id;  // none for cues
  std::optional<deck_model::CueId> cue;           // only for cues

  // The sentence the issues list shows for it.
  std::string message() const;
  friend bool operator==(const EffectIssue&, const EffectIssue&) = default;
};

using Issues = std::vector<EffectIssue>;

// The six parameters of a transition effect that must be numbers.
inline constexpr std::string_view transition_params[] = {"progress",   "linear", "directionX",
                                                         "directionY", "time",   "open"};

// Which template a theme program is linked with.
enum class ProgramKind : std::uint8_t { Filter, Transition };
// Links a theme program of that kind; the error message when it fails,
// none when it links.
using ProgramCheck = std::function<std::optional<deck_model::SharedText>(
    ProgramKind, const deck_model::SharedText&)>;
// The compositor's own check through its cache of linked theme programs
// (`theme_shader::linked_filter`, `theme_shader::linked_transition`).
const ProgramCheck& theme_programs();

// Appends one issue with the effect's name and id.
void issue(deck_model::SlideId slide, std::optional<deck_model::LayerId> layer,
           const deck_model::EffectInstance& effect, EffectIssueReason reason, Issues& issues);
// For each name: absent is fine, a finite number is fine, another number
// gives a parameter issue, a value that is no number one with
// `not_a_number`.
void scalars(deck_model::SlideId slide, std::optional<deck_model::LayerId> layer,
             const deck_model::EffectInstance& effect, std::span<const std::string_view> names,
             Issues& issues);
// The issues of one effect instance.
void check(deck_model::SlideId slide, std::optional<deck_model::LayerId> layer,
           const deck_model::EffectInstance& effect, bool transition_allowed, bool not_here,
           bool web_target, Issues& issues, const ProgramCheck& programs = theme_programs());
// The effects of a list of layers and, recursively, of their children.
void layers(deck_model::SlideId slide, std::span<const deck_model::Layer> list, bool inside_group,
            bool web_target, Issues& issues, const ProgramCheck& programs = theme_programs());
// The slide's own effects (where no transition is drawn), then its layers.
void slide_effect_issues(const deck_model::Slide& slide, bool web_target, Issues& issues,
                         const ProgramCheck& programs = theme_programs());
// The effect transitions of the deck's cues: a theme program that does not
// link, or a name the transition table does not know.
void cue_effect_issues(const deck_model::Deck& deck, Issues& issues,
                       const ProgramCheck& programs = theme_programs());

}  // namespace deck_comp::diagnostics
