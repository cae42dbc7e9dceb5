/*
 * Turns the animation settings of elements into an ordered list of steps. For one element at a
 * time, add_actions flattens entrance, emphasis, exit, code cues and media into Action records.
 * group_steps then sorts the collected records, opens a new step at each click, and gives every
 * build and cue an offset inside its step. Both group_steps and Build::duration get their lengths
 * from Anim::total, so a timing change there moves whatever follows. The remaining functions are
 * lookup tables from phases and effect names to setting keys, defaults and affected properties.
 */
#include "tsr_model/anim/build.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

namespace tsr_model::anim {

std::string_view key(Phase phase) {
  switch (phase) {
    case Phase::In: return "animate-in";
    case Phase::Emphasis: return "emphasis";
    case Phase::Out: return "animate-out";
  }
  return "animate-in";
}

std::string_view title(Phase phase) {
  switch (phase) {
    case Phase::In: return "Build In";
    case Phase::Emphasis: return "Emphasis";
    case Phase::Out: return "Build Out";
  }
  return "Build In";
}

// Theme values keep emphasis under "animate-emphasis", while the element's own key is "emphasis".
// The other two phases use the same key in both places.
std::string_view theme_key(Phase phase) {
  return phase == Phase::Emphasis ? std::string_view("animate-emphasis") : key(phase);
}

std::string field(Phase phase, std::string_view setting) {
  std::string out(key(phase));
  out += '.';
  out += setting;
  return out;
}

std::string_view default_effect(Phase phase) { return phase == Phase::Emphasis ? "pulse" : "fade"; }

float default_duration(Phase phase) { return phase == Phase::Emphasis ? 0.8F : 0.4F; }

bool letter_effect(std::string_view name) { return name == "jump-letters" || name == "rotate-letters"; }

// The result doubles as a flag and an index: nullopt means no chart effect, and read_effect uses
// the number to pick the default delay between chart parts.
std::optional<std::uint8_t> chart_build(std::string_view name) {
  if (name == "chart-build") return 0;
  if (name == "chart-grow") return 1;
  if (name == "chart-sweep") return 2;
  if (name == "chart-reveal") return 3;
  return std::nullopt;
}

// The unit an effect splits its target into when the settings name none. read_effect asks for it
// unless the element itself says "none".
std::string_view natural_stagger(std::string_view n) {
  if (n == "scramble" || n == "text-pop" || n == "text-wave" || n == "letter-cascade" || n == "text-typewriter") {
    return "character";
  }
  if (n == "word-rise" || n == "text-focus" || n == "text-fly-in" || n == "highlight-sweep") return "word";
  if (chart_build(n)) return "item";
  return "none";
}

Scope Scope::make(std::string master, std::string_view kind, int heading_level) {
  Scope scope{std::move(master), std::string(kind), "object"};
  if (kind == "heading") {
    // A level outside 1 to 6 falls back to 6, so level 0 gives the kind "h6".
    const int level = heading_level >= 1 && heading_level <= 6 ? heading_level : 6;
    scope.kind = "h" + std::to_string(level);
    scope.category = "heading";
  } else if (kind == "paragraph" || kind == "list" || kind == "quote" || kind == "code" || kind == "table") {
    scope.category = "body";
  }
  return scope;
}

float Anim::total(const Anim& anim, std::size_t parts) {
  if (letter_effect(anim.effect)) {
    // Letter effects ignore parts, since one pass already covers the spread of the letters. With
    // offset 0.3, duration 0.8, repeat 2, repeat delay 0.5 and no delay, a pass is 1.1 and the
    // total is 1.1 + 1.6 = 2.7.
    const float pass = anim.letter_offset + anim.duration;
    const float more = anim.repeat > 1 ? static_cast<float>(anim.repeat - 1) : 0.0F;
    return anim.delay + pass + more * (anim.repeat_delay + pass);
  }
  // Zero parts must be caught first, because parts - 1 is unsigned and would wrap to a huge
  // number. Four parts at 0.06 spread over 0.18, as the first one starts at once.
  const float spread = anim.stagger == "none" || parts == 0
                           ? 0.0F
                           : anim.stagger_delay * static_cast<float>(parts - 1);
  // A repeat of 0 counts as one pass, so an endless emphasis still has a finite length for the
  // actions that follow it.
  return spread + anim.delay + anim.duration * static_cast<float>(std::max<std::uint32_t>(anim.repeat, 1));
}

bool Anim::repeats_forever(const Anim& anim) { return anim.phase == Phase::Emphasis && anim.repeat == 0; }

float Build::duration(const Build& build, std::size_t parts) {
  if (build.range) {
    // The range is half open and replaces the caller's count: {2, 5} gives 3 parts, and an empty
    // or reversed range gives 0 instead of wrapping.
    parts = build.range->second > build.range->first ? build.range->second - build.range->first : 0;
  }
  return Anim::total(build.anim, parts);
}

// An element with several builds or cues in the step is listed once for each of them, so callers
// that need a set must remove duplicates.
std::vector<std::uint64_t> Step::elements(const Step& step) {
  std::vector<std::uint64_t> out;
  if (step.media) out.push_back(*step.media);
  for (const CodeCue& cue : step.cues) out.push_back(cue.element);
  for (const Build& build : step.builds) out.push_back(build.element);
  return out;
}

bool starts_by_itself(const Step& step, std::size_t index) {
  if (index == 0 || step.media || step.builds.empty()) return false;
  const Anim& first = step.builds.front().anim;
  // An after-transition build needs a step free of cues, while a with-previous entrance tolerates
  // cues as long as none waits for a click.
  if (first.trigger == Trigger::AfterTransition) return step.cues.empty();
  if (first.trigger == Trigger::WithPrevious && first.phase == Phase::In) {
    return std::ranges::all_of(step.cues, [](const CodeCue& c) { return c.trigger != walkthrough::Trigger::Click; });
  }
  return false;
}

std::int64_t build_order_of(std::optional<double> value) {
  constexpr auto top = std::numeric_limits<std::int64_t>::max();
  constexpr auto bottom = std::numeric_limits<std::int64_t>::min();
  // Unset and non-finite orders become the largest value, which makes group_steps sort them last.
  if (!value || !std::isfinite(*value)) return top;
  const double v = std::trunc(*value);
  // Casting a double outside the int64 range is undefined, so both ends are cut off first. The
  // upper literal rounds to 2^63 as a double, hence the >= test.
  if (v >= 9223372036854775807.0) return top;
  if (v <= -9223372036854775808.0) return bottom;
  return static_cast<std::int64_t>(v);
}

// Two effects with the same label are treated as rivals by dedupe_emphasis and emphasis_conflict.
// Unlisted names share "Highlight", so they also exclude one another.
std::string_view emphasis_property(std::string_view e) {
  if (e == "spin" || e == "wiggle") return "Rotation";
  if (e == "glow") return "Glow";
  if (e == "fire") return "Fire";
  if (e == "pulse" || e == "heartbeat" || e == "rubber-band") return "Scale";
  if (e == "shake") return "Horizontal position";
  if (e == "bounce") return "Vertical position";
  if (e == "flash") return "Opacity";
  if (e == "color-shift") return "Color";
  if (e == "jump-letters" || e == "rotate-letters") return "Letter motion";
  return "Highlight";
}

// The earliest effect on a property wins: pulse, spin, heartbeat keeps pulse and spin, because
// heartbeat is also "Scale".
std::vector<Anim> dedupe_emphasis(std::vector<Anim> anims) {
  std::vector<Anim> kept;
  std::vector<std::string_view> taken;
  for (Anim& anim : anims) {
    // The label is a view of a string literal, not of the effect name, so it stays valid after
    // anim is moved away.
    const auto property = emphasis_property(anim.effect);
    if (std::ranges::find(taken, property) != taken.end()) continue;
    taken.push_back(property);
    kept.push_back(std::move(anim));
  }
  return kept;
}

// The phase numbers 0, 1 and 2 put entrance before emphasis before exit at the same build order.
// Cues and media use phase 0 with the cue flag set, so they sort behind the element's entrance.
void add_actions(std::vector<Action>& actions, const ElementAnims& element, std::size_t position,
                 std::vector<CodeCue> cues, bool media) {
  const auto push = [&](std::uint8_t phase, Action::Anims anims) {
    actions.push_back(Action{element.build_order, phase, position, false, element.id, std::move(anims)});
  };
  if (element.in) {
    // Each entry gets its own action with its range, except for "appear", which brings in the
    // whole element with a single action.
    if (!element.entries.empty() && element.in->effect != "appear") {
      bool first = true;
      for (const auto& range : element.entries) {
        Anim anim = *element.in;
        if (!first) anim.trigger = Trigger::OnClick;  // each later entry waits for its own click
        first = false;
        const std::size_t parts = range.second > range.first ? range.second - range.first : 0;
        push(0, Action::Anims{range, {std::move(anim)}, parts});
      }
    } else {
      push(0, Action::Anims{std::nullopt, {*element.in}, element.count});
    }
  }
  if (!element.emphasis.empty()) push(1, Action::Anims{std::nullopt, element.emphasis, element.count});
  if (element.out) push(2, Action::Anims{std::nullopt, {*element.out}, element.count});
  for (CodeCue& cue : cues) {
    actions.push_back(Action{element.build_order, 0, position, true, element.id, std::move(cue)});
  }
  if (media) {
    // Media travels as a finished Step, which group_steps appends unchanged whatever came before
    // it.
    Step step;
    step.media = element.id;
    actions.push_back(Action{element.build_order, 0, position, true, element.id, std::move(step)});
  }
}

std::vector<Step> group_steps(std::vector<Action> actions) {
  // The sort must be stable: the entries of one list share all four keys and rely on insertion
  // order to stay in sequence.
  std::ranges::stable_sort(actions, [](const Action& a, const Action& b) {
    return std::tie(a.build_order, a.phase, a.position, a.cue_or_step) <
           std::tie(b.build_order, b.phase, b.position, b.cue_or_step);
  });
  std::vector<Step> steps;
  // Both times are measured from the start of the current step and describe the last action placed
  // in it.
  float previous_start = 0;
  float previous_end = 0;
  for (Action& action : actions) {
    if (Step* ready = std::get_if<Step>(&action.payload)) {
      steps.push_back(std::move(*ready));
      // A following build or cue that does not wait for a click joins this media step at offset 0.
      previous_start = previous_end = 0;
    } else if (CodeCue* cue = std::get_if<CodeCue>(&action.payload)) {
      float base = 0;
      // The first action opens a step whatever its trigger is, since steps.back() needs one to
      // exist.
      if (cue->trigger == walkthrough::Trigger::Click || steps.empty()) {
        steps.emplace_back();
      } else {
        base = cue->trigger == walkthrough::Trigger::WithPrevious ? previous_start : previous_end;
      }
      // The cue's own offset is added to the base: after an action ending at 0.5, an
      // after-previous cue with offset 0.2 starts at 0.7.
      cue->offset += base;
      previous_start = cue->offset;
      previous_end = cue->offset + cue->duration;
      steps.back().cues.push_back(std::move(*cue));
    } else {
      auto& entry = std::get<Action::Anims>(action.payload);
      if (entry.anims.empty()) continue;
      // The first animation's trigger speaks for the whole group, and all of its animations share
      // one base.
      const Trigger trigger = entry.anims.front().trigger;
      float base = 0;
      if (trigger == Trigger::OnClick || steps.empty()) {
        steps.emplace_back();
      } else {
        base = trigger == Trigger::WithPrevious ? previous_start : previous_end;
      }
      float span = 0;
      for (const Anim& anim : entry.anims) {
        const float t = Anim::total(anim, entry.parts);
        if (t > span) span = t;  // NaN never compares greater
      }
      for (Anim& anim : entry.anims) {
        steps.back().builds.push_back(Build{entry.range, std::move(anim), action.element, base});
      }
      previous_start = base;
      // The longest animation sets the end, delay included. With base 0.4 and lengths 0.3 and 0.6,
      // the next after-previous action starts at 1.0.
      previous_end = base + span;
    }
  }
  return steps;
}

}  // namespace tsr_model::anim
