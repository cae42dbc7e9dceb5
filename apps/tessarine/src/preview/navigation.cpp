/*
 * Moves the preview between slides and build steps, and starts and draws the transitions that go
 * with a slide change. Step moves steer only the playback clock and flags. Slide moves go through
 * select_slide, which clears the old playback before start_transition_at stores a directional push
 * or the slide's own transition with zero elapsed time. Playback::tick then advances that time,
 * and transition_frame turns it into the slide to draw. Starting a transition clears the pending
 * delay and the next-slide mark, so callers set those afterwards.
 */
#include "tessarine/preview/navigation.hpp"

#include <algorithm>
#include <cmath>

#include "deck_runtime/player.hpp"
#include "deck_runtime/transitions.hpp"
#include "tessarine/scripting/host.hpp"
#include "tessarine/state.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_deck/spatial.hpp"
#include "tsr_deck/transition.hpp"

namespace tessarine::preview {

namespace {

// Hands the clock to manual control: automatic play and any pending build delay are dropped, so
// neither moves the clock later. The generation rises only on entering stepping, so a run of
// manual steps shares one number until a restart clears the flag.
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

// Positions run from 0, nothing built, to the step count, everything built. With three steps a
// request for 9 holds at 3.
void jump_to_step(Playback& p, std::uint32_t step) {
  if (!steps_shown(p)) return;
  enter_stepping(p);
  p.clock.hold(std::min(step, step_count(p)));
}

void advance(Playback& p) {
  if (!steps_shown(p)) return;
  enter_stepping(p);
  // Stepping past the end wraps round: with three steps, position 3 goes to 0 instead of 4.
  if (p.clock.step >= step_count(p)) {
    p.clock.hold(0);
  } else {
    p.clock.advance();
  }
}

void step_back(Playback& p) {
  if (!steps_shown(p)) return;
  // Zero is handled first because the step is unsigned and subtracting one from it would wrap to a
  // huge number.
  if (p.clock.step == 0) {
    enter_stepping(p);
    p.clock.hold(step_count(p));
  } else if (p.at_rest) {
    // at_rest has to be tested before this call, which clears it. From rest the clock is held at
    // the lower step directly instead of running backward to it.
    enter_stepping(p);
    p.clock.hold(std::min(step_count(p), p.clock.step - 1));
  } else {
    enter_stepping(p);
    p.clock.retreat();
  }
}

void select_slide(state::Studio& studio, Playback& playback, tsr_blocks::Editor& editor,
                  std::int64_t index, bool with_transition) {
  // An empty deck must leave here, since the clamp below would get an upper bound of -1 under a
  // lower bound of 0. Otherwise out-of-range requests land on an end: in five slides, -1 gives 0
  // and 12 gives 4.
  const auto count = studio->deck.slides.size();
  if (count == 0) return;
  const auto target = static_cast<std::size_t>(
      std::clamp<std::int64_t>(index, 0, static_cast<std::int64_t>(count) - 1));
  // Choosing the current slide again selects nothing: it resets playback, or with a transition
  // requested leaves playback as it is. If there is no current slide object, the full selection
  // still runs.
  if (target == studio->current && studio->current_slide() != nullptr) {
    if (!with_transition) playback.reset();
    return;
  }
  (void)studio.select_slide(editor, target);
  // Cleared by hand because stop_transition drops the content transition only while next_slide is
  // set.
  playback.content_transition.reset();
  playback.reset();
  playback.stop_transition();
  if (!with_transition) return;
  // The delay is written after this call because start_transition_at clears it. A 0.5 second
  // transition leaves a delay of 0.5, from which refresh_builds starts the clock at -0.5; no
  // transition leaves 0, which still counts as set.
  start_transition_at(studio, playback, studio->current, false);
  // The builds wait for the slide to arrive.
  playback.build_delay = playback.transition ? playback.transition->first.duration : 0.0F;
}

void goto_slide(state::Studio& studio, Playback& playback, tsr_blocks::Editor& editor,
                std::int64_t index, bool with_transition) {
  select_slide(studio, playback, editor, index, with_transition);
}

bool animates(const deck_model::Transition& transition) {
  return deck_model::is_content(transition.kind) && transition.duration > 0;
}

// Leaves an earlier transition in place when the slide's own does not animate, so callers clear it
// first. The content transition is keyed by slide id, letting transition_frame ignore it for other
// slides.
void start_content_transition(const state::Studio& studio, Playback& playback, std::size_t index) {
  const auto& slides = studio->deck.slides;
  const bool valid = index < slides.size();
  if (!playback.reduce_motion)
    playback.content_transition =
        valid ? std::optional(std::pair{tsr_deck::slide_id(slides[index].key), 0.0F})
              : std::nullopt;
  auto own = tsr_deck::plane_transition(studio->props, valid ? slides[index].key : 0);
  if (animates(own)) playback.transition = std::pair{std::move(own), 0.0F};
}

void start_transition_at(const state::Studio& studio, Playback& playback, std::size_t index,
                         bool spatial) {
  playback.stop_transition();
  const auto& slides = studio->deck.slides;
  const auto direction = tsr_deck::spatial::stand_in(studio->props, slides, index);
  if (!direction || index >= slides.size()) {
    start_content_transition(studio, playback, index);
    return;
  }
  const auto flight = tsr_deck::spatial::transition(studio->props, slides[index].key);
  // Camera flights in the preview come with its 3D view; a spatial move
  // plays as the flat push until then.
  (void)spatial;
  auto push = tsr_deck::transition::engine(
      "push", *direction, tsr_model::anim::Easing::of(tsr_model::anim::Easing::Kind::EaseInOut),
      flight.transition.duration);
  // The push combines two sources: its length comes from the spatial transition, while its easing
  // is replaced by that of the slide's plane transition.
  push.easing = tsr_deck::plane_transition(studio->props, slides[index].key).easing;
  playback.transition = std::pair{std::move(push), 0.0F};
}

void preview_next_transition(const state::Studio& studio, Playback& playback) {
  const std::size_t next = studio->current + 1;
  if (next >= studio->deck.slides.size()) return;
  start_transition_at(studio, playback, next, false);
  // A slide without an animated transition still gets a 0.35 second entry, so the preview has
  // something to time and finish.
  if (!playback.transition)
    playback.transition = std::pair{
        tsr_deck::transition::engine(
            "none", "", tsr_model::anim::Easing::of(tsr_model::anim::Easing::Kind::Linear), 0.35F),
        0.0F};
  // Set last, since start_transition_at clears it. While it is set, stop_transition also discards
  // the content transition.
  playback.next_slide = next;
}

void play_slide(state::Studio& studio, Playback& playback, bool with_transition) {
  playback.stop_transition();
  // A slide without builds plays its scripts on their own clock.
  const auto* slide = studio->current_slide();
  if (playback.steps.empty() && slide != nullptr && !scripting::host::slide_scripts(studio->props, *slide).empty()) {
    playback.preview_scripts();
  } else {
    playback.play();
  }
  // Starts last because preview_scripts would stop it. Unlike select_slide, no build delay is set,
  // so the builds run alongside the transition.
  if (with_transition) start_transition_at(studio, playback, studio->current, false);
}

void step_project_slide(state::Studio& studio, Playback& playback, tsr_blocks::Editor& editor,
                        std::int64_t step) {
  const std::size_t old = studio->current;
  select_slide(studio, playback, editor, static_cast<std::int64_t>(old) + step, false);
  const std::size_t now = studio->current;
  // At either end of the deck the clamped move changes nothing, so no transition starts.
  if (now == old) return;
  playback.transition.reset();
  if (playback.reduce_motion) return;
  const auto& props = studio->props;
  const auto& slides = studio->deck.slides;
  if (tsr_deck::spatial::arrangement(props).is_spatial()) {
    const auto planes = tsr_deck::spatial::planes(props, slides);
    const auto plane = [&](std::size_t i) {
      return i < planes.size() ? std::optional(planes[i]) : std::nullopt;
    };
    const auto flat = [&](std::size_t i) {
      return i < slides.size() && tsr_deck::spatial::is_flat(props, slides[i].key);
    };
    // Slides are apart when just one has a plane or when their planes differ; two slides without
    // planes count as together. If either slide is flat, the content transition below still plays.
    const bool apart = plane(old).has_value() != plane(now).has_value() ||
                       (plane(old) && plane(now) && *plane(old) != *plane(now));
    // Between planes the camera flies (the flight comes with the 3D view).
    if (apart && !flat(old) && !flat(now)) return;
  }
  start_content_transition(studio, playback, now);
}

deck_model::Slide transition_frame(const Playback& playback, deck_model::Slide from,
                                   deck_model::Slide to) {
  if (playback.content_transition && playback.content_transition->first == to.id &&
      !playback.reduce_motion)
    to.apply_scene_entrances(playback.content_transition->second);
  if (!playback.transition) return to;
  const auto& [transition, elapsed] = *playback.transition;
  // A zero duration counts as finished and shows the target at once. NaN is replaced before use
  // because clamp would let it through. For example, 0.2 of 0.8 seconds gives 0.25.
  float progress = transition.duration > 0 ? elapsed / transition.duration : 1.0F;
  progress = std::isnan(progress) ? 0.0F : std::clamp(progress, 0.0F, 1.0F);
  if (progress < 1 && animates(transition))
    return deck_runtime::player::transition_frame(
        transition, from, to, deck_runtime::player::ease(transition.easing, progress), progress,
        elapsed);
  return to;
}

// Fits a 16:9 slide into the space left, never narrower than 80. With width 1000, height 600, top
// 50 and timeline 40, the height leaves 446, which allows 792.9 against 958 from the width, so the
// result is 793. A hidden timeline takes no gap either.
float slide_width(float width, float height, float top, float timeline) {
  const float t = timeline > 0 ? timeline + 14 : 0;
  const float fit = min_of(width - 42, (height - top - 2 - t - 48) * 1920.0F / 1080.0F);
  return std::round(max_of(fit, 80));
}

}  // namespace tessarine::preview
