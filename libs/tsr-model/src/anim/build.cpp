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

float Anim::total(const Anim& anim, std::size_t parts) {
  if (letter_effect(anim.effect)) {
    const float pass = anim.letter_offset + anim.duration;
    const float more = anim.repeat > 1 ? static_cast<float>(anim.repeat - 1) : 0.0F;
    return anim.delay + pass + more * (anim.repeat_delay + pass);
  }
  const float spread = anim.stagger == "none" || parts == 0
                           ? 0.0F
                           : anim.stagger_delay * static_cast<float>(parts - 1);
  return spread + anim.delay + anim.duration * static_cast<float>(std::max<std::uint32_t>(anim.repeat, 1));
}

bool Anim::repeats_forever(const Anim& anim) { return anim.phase == Phase::Emphasis && anim.repeat == 0; }

float Build::duration(const Build& build, std::size_t parts) {
  if (build.range) {
    parts = build.range->second > build.range->first ? build.range->second - build.range->first : 0;
  }
  return Anim::total(build.anim, parts);
}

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
  if (first.trigger == Trigger::AfterTransition) return step.cues.empty();
  if (first.trigger == Trigger::WithPrevious && first.phase == Phase::In) {
    return std::ranges::all_of(step.cues, [](const CodeCue& c) { return c.trigger != walkthrough::Trigger::Click; });
  }
  return false;
}

std::int64_t build_order_of(std::optional<double> value) {
  constexpr auto top = std::numeric_limits<std::int64_t>::max();
  constexpr auto bottom = std::numeric_limits<std::int64_t>::min();
  if (!value || !std::isfinite(*value)) return top;
  const double v = std::trunc(*value);
  if (v >= 9223372036854775807.0) return top;
  if (v <= -9223372036854775808.0) return bottom;
  return static_cast<std::int64_t>(v);
}

std::vector<Step> group_steps(std::vector<Action> actions) {
  std::ranges::stable_sort(actions, [](const Action& a, const Action& b) {
    return std::tie(a.build_order, a.phase, a.position, a.cue_or_step) <
           std::tie(b.build_order, b.phase, b.position, b.cue_or_step);
  });
  std::vector<Step> steps;
  float previous_start = 0;
  float previous_end = 0;
  for (Action& action : actions) {
    if (Step* ready = std::get_if<Step>(&action.payload)) {
      steps.push_back(std::move(*ready));
      previous_start = previous_end = 0;
    } else if (CodeCue* cue = std::get_if<CodeCue>(&action.payload)) {
      float base = 0;
      if (cue->trigger == walkthrough::Trigger::Click || steps.empty()) {
        steps.emplace_back();
      } else {
        base = cue->trigger == walkthrough::Trigger::WithPrevious ? previous_start : previous_end;
      }
      cue->offset += base;
      previous_start = cue->offset;
      previous_end = cue->offset + cue->duration;
      steps.back().cues.push_back(std::move(*cue));
    } else {
      auto& entry = std::get<Action::Anims>(action.payload);
      if (entry.anims.empty()) continue;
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
      previous_end = base + span;
    }
  }
  return steps;
}

}  // namespace tsr_model::anim
