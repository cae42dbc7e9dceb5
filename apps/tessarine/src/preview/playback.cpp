#include "tessarine/preview/playback.hpp"

#include <algorithm>

#include "tsr_deck/steps.hpp"
#include "tsr_model/deck.hpp"

namespace tessarine::preview {

namespace {
// The shortest stay on a finished step before the next one starts.
constexpr float kStepPause = 0.5F;
}  // namespace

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

bool Playback::is_editing() const { return !transition && at_rest; }

tsr_deck::pose::BuildState Playback::state() const {
  if (at_rest) return tsr_deck::pose::BuildState::at({}, 0, 0);
  return clock.state(steps, std::nullopt);
}

std::uint64_t Playback::parts_of(std::uint64_t element) const {
  const auto it =
      std::ranges::find(parts, element, &std::pair<std::uint64_t, std::uint64_t>::first);
  return it == parts.end() ? 1 : it->second;
}

void Playback::rewind() {
  clock = tsr_deck::pose::BuildClock{};
  clock.time = 0;
  playing = false;
  if (builds_enabled) {
    at_rest = steps.empty();
    if (!steps.empty()) clock.hold(static_cast<std::uint32_t>(steps.size()));
  } else {
    at_rest = true;
  }
  video = false;
}

void Playback::restart() {
  ++generation;
  stepping = false;
  rewind();
}

void Playback::play() {
  restart();
  build_delay.reset();
  if (steps.empty()) return;
  playing = true;
  at_rest = false;
  clock.hold(0);
  clock.advance();
}

void Playback::toggle_builds() {
  builds_enabled = !builds_enabled;
  build_delay.reset();
  restart();
}

void Playback::stop_transition() {
  if (next_slide) content_transition.reset();
  transition.reset();
  next_slide.reset();
  build_delay.reset();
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
  if (changed) {
    restart();
    if (builds_enabled && build_delay && !steps.empty() &&
        tsr_model::anim::slide_starts_by_itself(steps)) {
      at_rest = false;
      clock.hold(0);
      clock.advance();
      clock.time = -*build_delay;
    }
  } else if (was_empty != now_empty) {
    restart();
  }
  clock.step = std::min<std::uint32_t>(clock.step, static_cast<std::uint32_t>(steps.size()));
}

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

bool Playback::tick(float dt) {
  if (!paused) clock.time += dt;
  if (content_transition) {
    content_transition->second += dt;
    if (transition && hold_fraction)
      content_transition->second =
          std::min(content_transition->second, *hold_fraction * transition->first.duration);
  }
  if ((animate_background || project_background) && !reduce_motion)
    background_time = frozen_background ? *frozen_background : background_time + dt;
  if (playing && step_done() && clock.time > kStepPause) {
    if (clock.step < steps.size()) {
      clock.advance();
    } else {
      restart();
    }
  }
  if (transition) {
    transition->second += dt;
    if (hold_fraction)
      transition->second =
          std::min(transition->second, *hold_fraction * transition->first.duration);
    if (transition->second >= transition->first.duration) {
      build_delay.reset();
      return true;
    }
  }
  return false;
}

bool Playback::animating() const {
  if (transition || playing) return true;
  if (at_rest || paused) return false;
  if (!step_done()) return true;
  return state().looping();
}

}  // namespace tessarine::preview
