/*
 * Replaces slide transitions and build animations with calmer ones: cuts or short linear dissolves
 * between slides, and plain fades within them. The when function applies the transition rule on
 * request, and steps takes a whole list, rewrites it and returns the steps that still do
 * something.
 */
#include "tsr_deck/reduced.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tsr_deck::reduced {
namespace {

constexpr float kLongest = 0.2F;
constexpr float kShortest = 0.05F;

}  // namespace

deck_model::Transition transition(const deck_model::Transition& transition) {
  using deck_model::TransitionKind;
  // A camera move becomes a cut, and the other fields of the transition are kept.
  if (transition.kind == TransitionKind::Cut || transition.kind == TransitionKind::CameraMove) {
    auto cut = transition;
    cut.kind = TransitionKind::Cut;
    return cut;
  }
  // Starts from the defaults, so nothing but the duration carries over from the original.
  auto fade = deck_model::Transition::default_();
  fade.kind = TransitionKind::Dissolve;
  fade.easing = {deck_model::EasingName::Linear{}};
  // std::clamp would let NaN through, hence the separate test. A duration of 1.5 becomes 0.2 and 0
  // becomes 0.05.
  fade.duration = std::isnan(transition.duration) ? kShortest : std::clamp(transition.duration, kShortest, kLongest);
  return fade;
}

deck_model::Transition when(bool reduce, deck_model::Transition transition) {
  // The parameter hides the function of the same name, so the call needs its namespace.
  return reduce ? reduced::transition(transition) : transition;
}

std::vector<tsr_model::anim::Step> steps(std::vector<tsr_model::anim::Step> steps) {
  using tsr_model::anim::Phase;
  std::vector<tsr_model::anim::Step> kept;
  kept.reserve(steps.size());
  for (auto& step : steps) {
    for (auto& cue : step.cues) {
      cue.offset = 0;
      // NaN fails the comparison and takes the longest duration too.
      if (!(cue.duration <= kLongest)) cue.duration = kLongest;
    }
    std::erase_if(step.builds, [](const auto& build) { return build.anim.phase == Phase::Emphasis; });
    for (auto& build : step.builds) {
      // These builds keep their own timing, since an appear has no motion to remove.
      if (build.anim.effect == "appear") continue;
      auto& anim = build.anim;
      anim.effect = "fade";
      anim.direction.clear();
      anim.easing = tsr_model::anim::Easing::of(tsr_model::anim::Easing::Kind::Linear);
      anim.stagger = "none";
      anim.duration = kLongest;
      anim.delay = 0;
      anim.stagger_delay = 0;
      anim.repeat = 1;
      anim.repeat_delay = 0;
      anim.letter_amount = 0;
      build.start = 0;
    }
    // Removing emphasis builds can leave a step with nothing to do, and it is dropped unless it
    // carries media. The result may therefore be shorter than the input.
    if (step.cues.empty() && step.builds.empty() && !step.media) continue;
    kept.push_back(std::move(step));
  }
  return kept;
}

}  // namespace tsr_deck::reduced
