/*
 * Tracks how far a slide's builds have come and turns that into a pose for one part of one
 * element. `BuildClock` is the side that changes: it counts started steps and notes how long
 * before the current step the earlier ones began, and `state` copies this into a `BuildState`.
 * `build_pose` then reads that state, its steps and an optional preview. Step i has started when i
 * < step, and step - 1 is the current one, timed by `time`; an earlier step without a recorded age
 * counts as finished.
 */
#include "tsr_deck/pose.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace tsr_deck::pose {

namespace anim = tsr_model::anim;

void BuildClock::hold(std::uint32_t step_count) {
  ages.clear();
  step = step_count;
  time = kFinished;
  backward_ = false;
}

// Starts the next step. Afterwards `ages` has step - 1 entries, and entry i is the time between
// the start of step i and the start of the new current step. Steps started at 0, 2 and 5 leave {5,
// 3}.
void BuildClock::advance() {
  // After a retreat `time` measures the reverse run, which is no age for the step, so the step
  // counts as finished.
  if (backward_) time = kFinished;
  backward_ = false;
  const std::size_t keep = step > 0 ? step - 1 : 0;
  if (ages.size() > keep) ages.resize(keep);
  for (float& age : ages) age += time;
  if (step > 0) {
    // `hold` and `retreat` clear the ages; this fills the gap so that index i still belongs to
    // step i.
    ages.resize(keep, kFinished);
    ages.push_back(time);
  }
  ++step;
  time = 0;
}

// Steps back by one and runs `time` as the reverse clock. At step 0 there is nothing to undo and
// the clock stays as it is.
void BuildClock::retreat() {
  if (step == 0) return;
  ages.clear();
  --step;
  time = 0;
  backward_ = true;
}

// Replays the starts up to `t`, which must be in ascending order because the loop stops at the
// first later one. Starts 0, 2 and 5 with t = 6 give step 3, ages {5, 3} and time 1.
BuildClock BuildClock::seek(std::span<const float> starts, float t) {
  BuildClock clock;
  if (starts.empty() || starts.front() > t) return clock;
  clock.advance();
  float last = starts.front();
  for (std::size_t i = 1; i < starts.size(); ++i) {
    if (starts[i] > t) break;
    clock.time = starts[i] - last;
    last = starts[i];
    clock.advance();
  }
  clock.time = t - last;
  return clock;
}

BuildState BuildClock::state(std::span<const anim::Step> steps, std::optional<Preview> preview) const {
  BuildState out;
  out.steps = steps;
  out.preview = preview;
  out.step = step;
  // Backward, the clock's time goes to `reverse` and the steps still started show their finished
  // poses.
  if (backward_) {
    out.direction = 1;
    out.reverse = time;
    out.time = kFinished;
  } else {
    out.ages = ages;
    out.time = time;
  }
  return out;
}

BuildState BuildState::at(std::span<const anim::Step> steps, std::uint32_t step, float time) {
  BuildState out;
  out.steps = steps;
  out.step = step;
  out.time = time;
  return out;
}

code_motion::BuildPosition BuildState::position() const {
  code_motion::BuildPosition out;
  out.builds.reserve(steps.size());
  for (const anim::Step& s : steps) {
    auto& entries = out.builds.emplace_back();
    for (const anim::CodeCue& cue : s.cues) entries.push_back({cue.element, cue.step, cue.offset});
  }
  out.started = step;
  if (direction == 1) {
    out.backward = true;
    out.backward_time = reverse;
    out.elapsed = kFinished;
    return out;
  }
  out.elapsed = time;
  for (const float age : ages) {
    out.offsets.push_back(std::isfinite(age) ? std::optional<float>(age) : std::nullopt);
  }
  return out;
}

namespace {

// Time since step i began, for i < step. Ages stop at the start of the current step, so `time` is
// added on top.
float age_of(const BuildState& s, std::size_t i) {
  if (i + 1 == s.step) return s.time;
  return s.time + (i < s.ages.size() ? s.ages[i] : kFinished);
}

bool covers(const anim::Build& b, std::uint32_t part) {
  return !b.range || (b.range->first <= part && part < b.range->second);
}

// In and out builds count the part from the start of their range, emphasis from part 0. With a
// range from 3 and a delay of 0.1, part 5 waits 0.2 for an entrance but 0.5 for an emphasis.
float stagger_term(const anim::Build& b, std::uint32_t part) {
  if (b.anim.stagger == "none") return 0;
  const std::size_t first = b.anim.phase == anim::Phase::Emphasis || !b.range ? 0 : b.range->first;
  const float position = static_cast<float>(part >= first ? part - first : 0);
  return b.anim.stagger_delay * position;
}

// How long one part's animation runs after its delay.
float part_duration(const anim::Anim& a) { return anim::Anim::total(a, 1) - a.delay; }

// Before the start the pose is left alone (nothing); past the end it is
// final.
std::optional<anim::Pose> in_out_pose(const anim::Build& b, float local) {
  if (local < 0) return std::nullopt;
  // Called for in and out builds; emphasis is sampled elsewhere, since here anything but an
  // entrance ends hidden.
  if (local >= part_duration(b.anim)) {
    return b.anim.phase == anim::Phase::In ? anim::Pose::rest() : anim::Pose::hidden();
  }
  return anim::sample(b.anim, local);
}

}  // namespace

bool BuildState::looping() const {
  const std::size_t n = std::min<std::size_t>(steps.size(), step);
  for (std::size_t i = 0; i < n; ++i) {
    // A step without a finite age has no point in a cycle to show, so its endless animations don't
    // count as running.
    if (!std::isfinite(age_of(*this, i))) continue;
    for (const anim::Build& b : steps[i].builds) {
      if (anim::Anim::repeats_forever(b.anim)) return true;
    }
  }
  return false;
}

std::vector<anim::Pose> PartPose::poses() const {
  std::vector<anim::Pose> out;
  out.reserve(emphasis.size() + 1);
  out.push_back(pose);
  out.insert(out.end(), emphasis.begin(), emphasis.end());
  return out;
}

bool is_identity(const anim::Pose& p) { return p == anim::Pose::rest(); }

PartPose build_pose(const BuildState& state, std::uint64_t element, std::uint32_t part) {
  PartPose out;
  if (state.preview) {
    const Preview& pv = *state.preview;
    if (pv.element != element) return out;
    for (const anim::Step& step : state.steps) {
      for (const anim::Build& b : step.builds) {
        if (b.element != element || b.anim.phase != pv.phase) continue;
        const float local = pv.time - b.anim.delay - stagger_term(b, part);
        if (pv.phase == anim::Phase::Emphasis) {
          anim::Pose p = anim::sample(b.anim, pv.time);
          if (!is_identity(p)) out.emphasis.push_back(p);
          continue;
        }
        if (local < 0) {
          out.pose = pv.phase == anim::Phase::In ? anim::Pose::hidden() : anim::Pose::rest();
        } else {
          // `local` is not negative here, so the optional holds a value.
          out.pose = *in_out_pose(b, local);
        }
        return out;
      }
    }
    return out;
  }
  bool has_in = false;
  for (const anim::Step& step : state.steps) {
    for (const anim::Build& b : step.builds) {
      if (b.element == element && b.anim.phase == anim::Phase::In) has_in = true;
    }
  }
  // An entrance anywhere, even in a step still to come, means the element starts out hidden.
  out.pose = has_in ? anim::Pose::hidden() : anim::Pose::rest();
  const std::size_t n = std::min<std::size_t>(state.steps.size(), state.step);
  // Steps apply in order, so a later in or out build replaces the pose an earlier one left.
  for (std::size_t i = 0; i < n; ++i) {
    const bool current = i + 1 == state.step;
    for (const anim::Build& b : state.steps[i].builds) {
      if (b.element != element || !covers(b, part)) continue;
      const float stagger = stagger_term(b, part);
      if (b.anim.phase == anim::Phase::Emphasis) {
        float time = state.time;
        if (!current) {
          // An emphasis from an earlier step has ended unless it repeats forever; an endless one
          // carries on with its step's own age.
          if (!anim::Anim::repeats_forever(b.anim)) continue;
          time = age_of(state, i);
        }
        const anim::Pose p = anim::sample(b.anim, time - b.start - b.anim.delay - stagger);
        if (!is_identity(p)) out.emphasis.push_back(p);
        continue;
      }
      if (!current) {
        out.pose = b.anim.phase == anim::Phase::In ? anim::Pose::rest() : anim::Pose::hidden();
        continue;
      }
      // A build that hasn't begun gives no pose, which keeps the one from earlier steps. At time
      // 1.5, with start 0.5, delay 0.2 and stagger 0.3, the build is 0.5 in.
      if (auto p = in_out_pose(b, state.time - b.start - b.anim.delay - stagger)) out.pose = *p;
    }
  }
  return out;
}

}  // namespace tsr_deck::pose
