// Build-in, emphasis and build-out animations of an element and their
// grouping into click steps: the records, their timing, and reading them
// from the element's properties, its slide, the deck and the theme.
// Reading never fails: what is missing or malformed takes its default, and
// an effect that cannot apply gives no animation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tsr_model/anim/code_cue.hpp"
#include "tsr_model/anim/easing.hpp"
#include "tsr_model/props/target.hpp"
#include "tsr_model/props/value.hpp"

namespace tsr_model::props {
class Props;
}
namespace tsr_model::deck {
struct ElementKind;
}

namespace tsr_model::anim {

enum class Phase : std::uint8_t { In, Emphasis, Out };

std::string_view key(Phase phase);        // "animate-in", "emphasis", "animate-out"
std::string_view title(Phase phase);      // "Build In", "Emphasis", "Build Out"
std::string_view theme_key(Phase phase);  // "animate-in", "animate-emphasis", "animate-out"
std::string field(Phase phase, std::string_view setting);  // "animate-in.duration"
std::string_view default_effect(Phase phase);
float default_duration(Phase phase);

enum class Trigger : std::uint8_t { OnClick = 0, WithPrevious = 1, AfterPrevious = 2, AfterTransition = 3 };
enum class Letters : std::uint8_t { Rotate = 0, Jump = 1, None = 2 };

bool letter_effect(std::string_view name);
// "chart-build" 0, "chart-grow" 1, "chart-sweep" 2, "chart-reveal" 3.
std::optional<std::uint8_t> chart_build(std::string_view name);
// The stagger an effect splits into by itself: "character", "word", "item" or "none".
std::string_view natural_stagger(std::string_view name);

// Where an element sits in the theme.
struct Scope {
  std::string master;
  std::string kind;      // "h1".."h6", "paragraph", "list", ..., "chart"
  std::string category;  // "heading", "body" or "object"
  // `kind` is "heading" (with its level) or one of the other kind names.
  static Scope make(std::string master, std::string_view kind, int heading_level);
  // From a master name and an element kind; a heading level outside 1..6
  // is "h6". The two-argument form takes the level from the kind.
  static Scope new_(std::string master, const deck::ElementKind& kind, int heading_level);
  static Scope new_(std::string master, const deck::ElementKind& kind);
  // The master is the slide's effective "master", else "regular1".
  static Scope of(const props::Props& props, std::uint64_t slide, const deck::ElementKind& kind,
                  int heading_level);
  // A theme-scoped setting: the four theme keys of `key`, most specific
  // first, as deck properties, then in the chosen theme's values; each
  // expanded, the first expansion that yields a value wins.
  static std::optional<props::PropValue> value(const Scope& scope, const props::Props& props,
                                               std::string_view key);
  friend bool operator==(const Scope&, const Scope&) = default;
};

struct Anim {
  std::string effect;
  std::string direction = "left";
  std::string stagger = "none";
  std::string origin = "center";
  Easing easing = Easing::of(Easing::Kind::EaseOut);
  Letters letters = Letters::None;
  std::uint8_t letter_style = 0;
  float letter_amount = 0;
  float letter_offset = 0.3F;
  float duration = 0.4F;
  float delay = 0;
  float stagger_delay = 0.06F;
  std::uint32_t repeat = 1;
  float intensity = 1.0F;
  float distance = 120;
  float repeat_delay = 0;
  bool radial_sweep = false;
  Phase phase = Phase::In;
  Trigger trigger = Trigger::OnClick;

  // The animation of one phase of an element (or group), or of one item of
  // its emphasis collection; none when it has none or it cannot apply.
  static std::optional<Anim> read_effect(const props::Props& props, std::uint64_t element, Phase phase,
                                         const std::optional<Scope>& scope, std::optional<std::uint64_t> slide,
                                         std::optional<std::uint64_t> item);
  // Build-in and build-out through `read_effect`; emphasis is the first of
  // `emphasis_animations` (anim/emphasis.hpp).
  static std::optional<Anim> read(const props::Props& props, std::uint64_t element, Phase phase);
  static std::optional<Anim> read_in(const props::Props& props, std::uint64_t element, Phase phase,
                                     const std::optional<Scope>& scope);
  static std::optional<Anim> read_on(const props::Props& props, std::uint64_t element, Phase phase,
                                     const std::optional<Scope>& scope, std::optional<std::uint64_t> slide);

  // Running time over `parts` parts (list entries, lines, words, ...).
  static float total(const Anim& anim, std::size_t parts);
  static bool repeats_forever(const Anim& anim);
  friend bool operator==(const Anim&, const Anim&) = default;
};

struct Build {
  std::optional<std::pair<std::size_t, std::size_t>> range;  // parts first..end
  Anim anim;
  std::uint64_t element = 0;
  float start = 0;  // from the start of its step; the anim's own delay is not in it

  static float duration(const Build& build, std::size_t parts);
  friend bool operator==(const Build&, const Build&) = default;
};

struct Step {
  std::optional<std::uint64_t> media;  // a media element that starts on click
  std::vector<CodeCue> cues;
  std::vector<Build> builds;

  static std::vector<std::uint64_t> elements(const Step& step);
  // `parts_of` gives the current part count of an element.
  template <class PartsOf>
  static float duration(const Step& step, PartsOf&& parts_of);
  friend bool operator==(const Step&, const Step&) = default;
};

bool starts_by_itself(const Step& step, std::size_t index);

// One item to place among the steps, with its sort key.
struct Action {
  struct Anims {
    std::optional<std::pair<std::size_t, std::size_t>> range;
    std::vector<Anim> anims;  // never empty
    std::size_t parts = 0;
  };
  std::int64_t build_order = INT64_MAX;
  std::uint8_t phase = 0;
  std::size_t position = 0;
  bool cue_or_step = false;
  std::uint64_t element = 0;
  std::variant<Anims, CodeCue, Step> payload;
};

// The build order of a `build-order` value: truncated toward zero and
// saturated; absent or not finite comes after every numbered element.
std::int64_t build_order_of(std::optional<double> value);

// What an emphasis effect animates; two entries of one element may not
// animate the same property.
std::string_view emphasis_property(std::string_view effect);
// The property target of an item of the element's emphasis collection.
inline props::Target emphasis_target(std::uint64_t element, std::uint64_t item) {
  return props::Target::item_of(props::Owner::element(element), props::Collection::Emphasis, item);
}
// Keeps the first animation of each animated property, in order.
std::vector<Anim> dedupe_emphasis(std::vector<Anim> anims);

// A build element as already read: its animations per phase.
struct ElementAnims {
  std::uint64_t id = 0;
  std::int64_t build_order = INT64_MAX;
  std::vector<std::pair<std::size_t, std::size_t>> entries;  // a list built entry by entry
  std::size_t count = 1;
  std::optional<Anim> in;
  std::vector<Anim> emphasis;
  std::optional<Anim> out;
};

// Appends the actions of the element at `position`: its phases, then its
// cues, then a media step when `media` is set.
void add_actions(std::vector<Action>& actions, const ElementAnims& element, std::size_t position,
                 std::vector<CodeCue> cues, bool media);

// Sorts the actions stably by key and groups them into click steps.
std::vector<Step> group_steps(std::vector<Action> actions);

template <class PartsOf>
float Step::duration(const Step& step, PartsOf&& parts_of) {
  float longest = 0;
  const auto take = [&](float v) {
    if (v > longest) longest = v;  // NaN never compares greater
  };
  for (const CodeCue& cue : step.cues) take(cue.offset + cue.duration);
  for (const Build& build : step.builds) take(build.start + Build::duration(build, parts_of(build.element)));
  return longest;
}

}  // namespace tsr_model::anim
