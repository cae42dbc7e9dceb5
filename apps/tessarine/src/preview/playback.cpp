/*
 * Holds the preview's clock and decides what moves on each tick. refresh_builds loads a slide's
 * steps and restarts when the slide changes; play, preview_build and preview_scripts then choose
 * between running the steps, one build alone or the slide's scripts. tick advances whichever is
 * active along with any transition, and animating tells whether more movement is due. The flags
 * overlap, so the mode methods reset the old state before setting their own.
 */
#include "tessarine/preview/playback.hpp"

#include <algorithm>

#include "tsr_deck/steps.hpp"
#include "tsr_model/deck.hpp"

namespace tessarine::preview {

namespace {
// The shortest stay on a finished step before the next one starts.
constexpr float kStepPause = 0.5F;
// The longest the preview lingers for slide scripts that keep running.
constexpr float kScriptLinger = 30.0F;
}  // namespace

// Gives an endless build two extra passes so its preview can end. With a delay of 0.5, a duration
// of 1 and a total of 1.5, one pass is 1 and the result is 3.5.
float solo_length(const tsr_model::anim::Anim& anim, std::size_t parts) {
  const float total = tsr_model::anim::Anim::total(anim, parts);
  if (!tsr_model::anim::Anim::repeats_forever(anim)) return total;
  return total + 2.0F * std::max(total - anim.delay, anim.duration);
}

Playback Playback::fresh() {
  Playback p;
  p.at_rest = true;
  return p;
}

void Playback::carry_app_fields(const Playback& source, Playback& destination) {
  destination.animate_background = source.animate_background;
  destination.project_background = source.project_background;
  destination.reduce_motion = source.reduce_motion;
}

std::pair<bool, float> Playback::background() const {
  return {(animate_background || project_background) && !reduce_motion, background_time};
}

bool Playback::is_editing() const { return !transition && !solo && at_rest; }

// At rest the state comes from an empty step list, whatever the clock says. A solo build takes
// precedence over rest.
tsr_deck::pose::BuildState Playback::state() const {
  if (at_rest && !solo) return tsr_deck::pose::BuildState::at({}, 0, 0);
  std::optional<tsr_deck::pose::Preview> preview;
  if (solo) preview = tsr_deck::pose::Preview{solo->element, solo->phase, solo->elapsed};
  return clock.state(steps, preview);
}

std::uint64_t Playback::parts_of(std::uint64_t element) const {
  const auto it = std::ranges::find(parts, element, &std::pair<std::uint64_t, std::size_t>::first);
  return it == parts.end() ? 1 : it->second;
}

void Playback::rewind() {
  clock = tsr_deck::pose::BuildClock{};
  clock.time = 0;
  playing = false;
  solo.reset();
  // Rewinding ends on the last step, with everything built, not on the first. Without steps, or
  // with builds off, the preview is at rest instead.
  if (builds_enabled) {
    at_rest = steps.empty();
    if (!steps.empty()) clock.hold(static_cast<std::uint32_t>(steps.size()));
  } else {
    at_rest = true;
  }
  video = false;
}

// Leaves build_delay alone, because refresh_builds reads it after restarting.
void Playback::restart() {
  script_playback = ScriptPlayback{};
  scripts_preview = false;
  ++generation;
  stepping = false;
  wait_for_scripts = false;
  scripts_busy = false;
  rewind();
}

void Playback::play() {
  restart();
  build_delay.reset();
  if (steps.empty()) return;
  playing = true;
  at_rest = false;
  // restart left the clock at the last step, so it returns to 0 before the first step begins.
  clock.hold(0);
  clock.advance();
}

void Playback::toggle_builds() {
  builds_enabled = !builds_enabled;
  build_delay.reset();
  restart();
}

void Playback::stop_transition() {
  // Must read next_slide before it is cleared below. A content transition for the selected slide
  // itself survives.
  if (next_slide) content_transition.reset();
  transition.reset();
  next_slide.reset();
  build_delay.reset();
}

void Playback::preview_scripts() {
  stop_transition();
  restart();
  // These flags follow restart, which would clear them.
  scripts_preview = true;
  wait_for_scripts = true;
  script_playback = ScriptPlayback{true, 0};
}

void Playback::preview_build(std::uint64_t element, tsr_model::anim::Phase phase) {
  stop_transition();
  script_playback = ScriptPlayback{};
  scripts_preview = false;
  ++generation;
  stepping = false;
  wait_for_scripts = false;
  scripts_busy = false;
  // Only a running playback is rewound; otherwise the clock keeps its step. solo is assigned last
  // because rewind clears it.
  if (playing) rewind();
  wait_for_scripts = true;
  solo = Solo{element, phase, 0};
}

void Playback::refresh_builds(tsr_document_session::SessionId session,
                              const tsr_model::deck::Slide& slide,
                              const tsr_model::props::Props& props) {
  const BuildsKey key{session.value, slide.key, slide.index};
  const bool changed = builds_key != key;
  builds_key = key;
  auto next = tsr_deck::steps(props, slide);
  const bool was_empty = steps.empty();
  const bool now_empty = next.empty();
  steps = std::move(next);
  parts = tsr_deck::parts(props, slide);
  if (changed) {
    restart();
    if (builds_enabled && build_delay && !steps.empty() &&
        tsr_model::anim::slide_starts_by_itself(steps)) {
      at_rest = false;
      clock.hold(0);
      clock.advance();
      // Negative time is the wait: a delay of 0.5 starts at -0.5, and the step's duration counts
      // from zero.
      clock.time = -*build_delay;
    }
  } else if (was_empty != now_empty) {
    restart();
  }
  // Edits that keep the slide keep the position too, unless steps vanished: at step 5 with three
  // left, it becomes 3.
  clock.step = std::min<std::uint32_t>(clock.step, static_cast<std::uint32_t>(steps.size()));
}

// Running forward at step 2, the moving step is steps[1]; running backward at step 2, it is
// steps[2], the one being undone.
bool Playback::step_done() const {
  const auto parts = [this](std::uint64_t element) {
    return static_cast<std::size_t>(parts_of(element));
  };
  if (clock.backward()) {
    if (clock.step >= steps.size()) return true;
    return clock.time >= tsr_model::anim::Step::duration(steps[clock.step], parts);
  }
  if (clock.step == 0) return true;
  return clock.time >= tsr_model::anim::Step::duration(steps[clock.step - 1], parts);
}

// Requires solo to be set. If no build matches, the answer is false and the solo counts as over.
bool Playback::solo_moving() const {
  const std::size_t parts = parts_of(solo->element);
  for (const auto& step : steps)
    for (const auto& build : step.builds)
      if (build.element == solo->element && build.anim.phase == solo->phase &&
          solo->elapsed < solo_length(build.anim, parts))
        return true;
  return false;
}

// A solo build ends in two stages: its own motion, then, if scripts are awaited, a linger until
// they go idle or 30 seconds pass.
void Playback::tick_solo(float dt) {
  if (!solo) return;
  solo->elapsed += dt;
  if (solo_moving()) return;
  if (!wait_for_scripts) {
    solo.reset();
  } else if (!script_playback.running) {
    // The build just ended: hold it while the slide's scripts may still run.
    script_playback = ScriptPlayback{true, 0};
  } else {
    script_playback.seconds += dt;
    if (script_playback.seconds >= kScriptLinger || !scripts_busy) solo.reset();
  }
}

bool Playback::tick(float dt) {
  // Pausing stops this clock only; transitions, the background and a solo build still advance.
  if (!paused) clock.time += dt;
  if (content_transition) {
    content_transition->second += dt;
    if (transition && hold_fraction)
      content_transition->second =
          std::min(content_transition->second, *hold_fraction * transition->first.duration);
  }
  if ((animate_background || project_background) && !reduce_motion)
    background_time = frozen_background ? *frozen_background : background_time + dt;
  tick_solo(dt);
  if (scripts_preview && !solo) script_playback.seconds += dt;
  // A step lasts its own duration or the pause, whichever is longer: 0.2 seconds stays for 0.5,
  // and 2 seconds stays for 2. After the last step playback restarts, which stops it.
  if (playing && step_done() && clock.time > kStepPause) {
    if (clock.step < steps.size()) {
      clock.advance();
    } else {
      restart();
    }
  }
  if (transition) {
    transition->second += dt;
    // A fraction of 0.25 caps a two second transition at 0.5, so it stays there and never reports
    // its end.
    if (hold_fraction)
      transition->second =
          std::min(transition->second, *hold_fraction * transition->first.duration);
    // The finished transition is left in place; the true result tells the caller it is over.
    if (transition->second >= transition->first.duration) {
      build_delay.reset();
      return true;
    }
  }
  return false;
}

bool Playback::animating() const {
  if (transition || playing) return true;
  if (scripts_busy) {
    if (solo || !script_playback.frozen()) return true;
  } else if (solo) {
    return true;
  }
  if (at_rest || paused) return false;
  if (!step_done()) return true;
  // A finished step can still hold builds that loop, and these keep the preview moving.
  return state().looping();
}

}  // namespace tessarine::preview
