/*
 * Makes the slide preview stand at the build state that belongs to the keyframe playhead, and
 * describes that state in words. The click schedule from the dock's clips is turned into start
 * times, and a BuildClock is sought to the playhead among them. apply() runs apply_to() on a copy
 * of the preview's Playback and stores it only if something relevant changed. The paused flag on
 * Playback marks that rehearsal is holding the clock, which is how the preview is released once
 * rehearsal ends.
 */
#include "tessarine/keyframes/rehearsal.hpp"

#include <cmath>
#include <cstdio>
#include <string>

#include "tessarine/keyframes.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/state.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_model/keyframes/store.hpp"

namespace tessarine::keyframes::rehearsal {

namespace kf = tsr_model::keyframes;
using tsr_deck::pose::BuildClock;

std::vector<float> click_seconds(std::span<const dock::clips::Click> clicks) {
  std::vector<float> out;
  out.reserve(clicks.size());
  for (const auto& c : clicks) out.push_back(static_cast<float>(kf::frames_to_seconds(c.start)));
  return out;
}

namespace {

BuildClock clock_over(std::span<const dock::clips::Click> clicks, std::size_t steps, double frame) {
  auto times = click_seconds(clicks);
  // The schedule may hold more clicks than the preview has steps. With 4 clicks and 3 steps only
  // the first three times are used, which keeps the clock within the preview's steps.
  if (times.size() > steps) times.resize(steps);
  return BuildClock::seek(times, static_cast<float>(kf::frames_to_seconds(frame)));
}

// Takes the last click in the list as the one that ends the schedule: a start of 60 and a length
// of 30 frames give 90.
std::optional<std::uint32_t> end_of(std::span<const dock::clips::Click> clicks) {
  if (clicks.empty()) return std::nullopt;
  return clicks.back().start + clicks.back().frames;
}

}  // namespace

BuildClock clock_at(const state::Studio& studio, std::size_t steps, double frame) {
  return clock_over(dock::clips::schedule(studio), steps, frame);
}

std::optional<std::uint32_t> end_frame(const state::Studio& studio) {
  return end_of(dock::clips::schedule(studio));
}

std::string describe(const state::Studio& studio, const KeyframeView& view) {
  const auto clicks = dock::clips::schedule(studio);
  if (clicks.empty()) return "keyframes rehearsal on \u00b7 no builds";
  // The click count stands in for the step count, so nothing is cut off and the text covers the
  // whole schedule.
  const auto clock = clock_over(clicks, clicks.size(), view.playhead);
  std::string starts;
  for (std::size_t i = 0; i < clicks.size(); ++i)
    starts += (i ? " " : "") + std::to_string(clicks[i].start);
  const std::uint32_t s = clock.step;
  std::string state;
  // The step counts the clicks already begun, so the current one is clicks[s - 1]. Zero has to be
  // handled first or that index would wrap around.
  if (s == 0) {
    state = "nothing built yet";
  } else if (kf::seconds_to_frames(clock.time) >= static_cast<double>(clicks[s - 1].frames)) {
    state = "click " + std::to_string(s) + " finished";
  } else {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", static_cast<double>(clock.time));
    state = "click " + std::to_string(s) + " playing, " + seconds + " s in";
  }
  // end_of is empty only for an empty list, which has already returned above, so it can be
  // dereferenced here.
  return "keyframes rehearsal on \u00b7 clicks at " + starts + " \u00b7 " + std::to_string(s) +
         " of " + std::to_string(clicks.size()) + " played \u00b7 " + state + " \u00b7 ends at " +
         std::to_string(*end_of(clicks));
}

void apply_to(const KeyframeView& view, const state::Studio& studio, preview::Playback& playback) {
  const auto count = playback.steps.size();
  // The landed preview keeps its rehearsal flag as `paused`: a clock the
  // rehearsal stands still is not advanced by the preview itself.
  if (view.open && view.rehearse && count != 0) {
    // Rehearsal gives way to a transition, a solo, normal playing or a scripts preview. Clearing
    // paused lets their clock run; the next idle pass takes hold again.
    const bool idle =
        !playback.transition && !playback.solo && !playback.playing && !playback.scripts_preview;
    if (!idle) {
      playback.paused = false;
      return;
    }
    const auto clock = clock_at(studio, count, view.playhead);
    // The playback is left alone when it already stands at the right clock, so that apply() sees
    // no difference while the playhead rests. A clock that runs backward is written again on each
    // pass.
    if (!playback.paused || playback.is_editing() || playback.clock.step != clock.step ||
        playback.clock.time != clock.time || clock.backward()) {
      playback.paused = true;
      playback.at_rest = false;
      playback.clock = clock;
    }
    return;
  }
  // Since paused is cleared along with the reset, leaving rehearsal resets the preview once and
  // not on every update.
  if (playback.paused) {
    playback.paused = false;
    playback.reset();
  }
}

void apply(ecs::World& world) {
  const auto* playback = world.get_resource<preview::Playback>();
  const auto* view = world.get_resource<KeyframeView>();
  const auto entity = tsr_document_session::document::active_document_entity(world);
  const auto* studio =
      entity && world.is_alive(*entity) ? world.get<state::Studio>(*entity) : nullptr;
  if (playback == nullptr || view == nullptr || studio == nullptr) return;
  // Work on a copy so that the preview is marked changed only when it is.
  preview::Playback next = *playback;
  apply_to(*view, *studio, next);
  // Only these four fields are compared. A change that apply_to() makes to any other field alone
  // would not reach the resource, so a new field set there must be added here too.
  if (next.paused == playback->paused && next.at_rest == playback->at_rest &&
      next.clock == playback->clock && next.generation == playback->generation)
    return;
  if (auto mut = world.resource_mut<preview::Playback>()) mut->get() = std::move(next);
}

}  // namespace tessarine::keyframes::rehearsal
