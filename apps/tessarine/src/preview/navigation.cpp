#include "tessarine/preview/navigation.hpp"

#include <algorithm>
#include <cmath>

#include "tessarine/state.hpp"
#include "tsr_blocks/editor.hpp"

namespace tessarine::preview {

namespace {

void enter_stepping(Playback& p) {
  p.build_delay.reset();
  p.playing = false;
  p.at_rest = false;
  if (!p.stepping) {
    ++p.generation;
    p.stepping = true;
  }
}

bool steps_shown(const Playback& p) { return p.builds_enabled && !p.steps.empty(); }

std::uint32_t step_count(const Playback& p) { return static_cast<std::uint32_t>(p.steps.size()); }

// min and max that ignore a NaN operand.
float min_of(float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b); }
float max_of(float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b); }

}  // namespace

void jump_to_step(Playback& p, std::uint32_t step) {
  if (!steps_shown(p)) return;
  enter_stepping(p);
  p.clock.hold(std::min(step, step_count(p)));
}

void advance(Playback& p) {
  if (!steps_shown(p)) return;
  enter_stepping(p);
  if (p.clock.step >= step_count(p)) {
    p.clock.hold(0);
  } else {
    p.clock.advance();
  }
}

void step_back(Playback& p) {
  if (!steps_shown(p)) return;
  if (p.clock.step == 0) {
    enter_stepping(p);
    p.clock.hold(step_count(p));
  } else if (p.at_rest) {
    enter_stepping(p);
    p.clock.hold(std::min(step_count(p), p.clock.step - 1));
  } else {
    enter_stepping(p);
    p.clock.retreat();
  }
}

void select_slide(state::Studio& studio, Playback& playback, tsr_blocks::Editor& editor,
                  std::int64_t index, bool with_transition) {
  const auto count = studio->deck.slides.size();
  if (count == 0) return;
  const auto target = static_cast<std::size_t>(
      std::clamp<std::int64_t>(index, 0, static_cast<std::int64_t>(count) - 1));
  if (target == studio->current && studio->current_slide() != nullptr) {
    if (!with_transition) playback.reset();
    return;
  }
  (void)studio.select_slide(editor, target);
  playback.content_transition.reset();
  playback.reset();
  playback.stop_transition();
}

float slide_width(float width, float height, float top, float timeline) {
  const float t = timeline > 0 ? timeline + 14 : 0;
  const float fit = min_of(width - 42, (height - top - 2 - t - 48) * 1920.0F / 1080.0F);
  return std::round(max_of(fit, 80));
}

}  // namespace tessarine::preview
