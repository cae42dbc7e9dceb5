/*
 * Paces a presentation that is played out as a movie, and predicts how many frames it will take.
 * For the live run, moment gathers the state of the current slide into a PlayMoment and
 * Driver::decide turns that into Wait, Advance or Finish, with elapsed as the state kept between
 * calls. For the prediction, movie_estimate collects a SlideTiming per cue and estimated_frames
 * adds them up. Both paths apply the same holds after builds and slides, so a change to the pacing
 * in one needs the matching change in the other.
 */
#include "tessarine/export/timing.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <variant>

#include "deck_runtime/live_sources.hpp"
#include "deck_runtime/present.hpp"
#include "deck_runtime/slides.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/export/lengths.hpp"
#include "tessarine/export/plan.hpp"
#include "tessarine/keyframes/sampling.hpp"
#include "tessarine/state.hpp"
#include "tsr_deck/convert.hpp"
#include "tsr_deck/media.hpp"
#include "tsr_model/anim/build.hpp"

namespace tessarine::export_::timing {

namespace {

// Holds are compared with a little slack, so 60 steps of 1/30 s reach 2 s.
constexpr float kTolerance = 0.0001F;

bool reached(float elapsed, float hold) { return elapsed + kTolerance >= hold; }

// The slide's first build plays by itself and has not started yet.
bool auto_build_due(const engine::Presenting& presenting) {
  // The range test has to stay ahead of the indexing below; a position past the last slide counts
  // as nothing due.
  if (!presenting.auto_builds || presenting.clock.step != 0 || presenting.position >= presenting.slides.size())
    return false;
  const auto& steps = presenting.slides[presenting.position].steps;
  return !steps.empty() && tsr_model::anim::starts_by_itself(steps.front(), 0);
}

void once_video_layers(const std::vector<deck_model::Layer>& layers, std::set<deck_model::LayerId>& out) {
  for (const auto& layer : layers) {
    // Tested before descending, so a hidden or fully transparent group drops its whole subtree.
    // The negated comparison also treats a NaN opacity as hidden.
    if (!layer.visible || !(layer.opacity > 0.0F)) continue;
    if (const auto* children = layer.kind.children()) {
      once_video_layers(*children, out);
      continue;
    }
    const auto* source = std::get_if<deck_model::LayerKind::Source>(&layer.kind.value);
    if (source == nullptr) continue;
    const auto* video = std::get_if<deck_model::SourceRef::Video>(&source->source.value);
    // Whatever is collected here can hold a slide until it finishes, so other playback modes and
    // poster-only videos are left out.
    if (video != nullptr && video->playback == deck_model::VideoPlayback::Once && !video->poster_only)
      out.insert(layer.id);
  }
}

}  // namespace

// Takes the length of the step just played. With a build hold of 1 s and steps of 0.25 s, three
// calls wait and the fourth advances.
Decision Driver::decide(const PlayMoment& moment, float step, float slide_seconds, float build_seconds) {
  // Resetting here makes a hold count from the end of the entrance or build, not from its start.
  if (moment.entering || moment.stepping) {
    elapsed = 0.0F;
    return Decision::Wait;
  }
  // Videos and motion hold the slide only once its builds are done; while builds are left, the
  // next one comes after its usual hold.
  if (moment.builds_left == 0 && (moment.video || moment.motion) && !moment.auto_next) {
    elapsed = 0.0F;
    return Decision::Wait;
  }
  elapsed += step;
  Decision decision = Decision::Wait;
  if (moment.builds_left > 0) {
    if (reached(elapsed, build_seconds)) decision = Decision::Advance;
  } else if (moment.on_last) {
    if (reached(elapsed, slide_seconds)) decision = Decision::Finish;
  } else if (reached(elapsed, slide_seconds) && !moment.auto_next) {
    // With auto_next no Advance is given, however long the hold has run: the next cue has a timer
    // of its own.
    decision = Decision::Advance;
  }
  if (decision != Decision::Wait) elapsed = 0.0F;
  return decision;
}

// Adds up seconds and rounds once at the end, so rounding errors don't pile up per slide. Two
// plain slides held 3 s each, the second with a 1 s transition, make 7 s, or 210 frames at 30 fps.
std::uint64_t estimated_frames(std::span<const SlideTiming> timings, std::uint32_t fps, float slide_seconds,
                               float build_seconds) {
  if (timings.empty()) return 0;
  double total = 0.0;
  const double build = build_seconds;
  for (std::size_t n = 0; n < timings.size(); ++n) {
    const SlideTiming& t = timings[n];
    if (n > 0) total += t.transition;
    // The timer alone sets the length of such a slide, whatever its builds or videos take. The
    // last slide has nothing to advance to and is timed by its content.
    if (n + 1 < timings.size() && t.auto_advance) {
      total += t.auto_seconds;
      continue;
    }
    std::vector<double> starts;
    starts.reserve(t.steps.size());
    double end = 0.0;
    for (std::size_t i = 0; i < t.steps.size(); ++i) {
      // With a build hold of 1 s and steps of 0.5 s and 2 s, the steps run from 1 to 1.5 and from
      // 2.5 to 4.5; if the first starts by itself, from 0 to 0.5 and from 1.5 to 3.5.
      const double start = i == 0 ? (t.starts_by_itself ? 0.0 : build) : end + build;
      starts.push_back(start);
      end = start + t.steps[i];
    }
    for (const auto& [step, length] : t.videos) {
      if (step && *step >= t.steps.size()) continue;
      // A video shown from the start plays while the slide enters.
      const double start = step ? starts[*step] : -static_cast<double>(t.transition);
      // A 5 s video under a 1 s transition ends 4 s after the entrance. The slide hold begins
      // after whichever ends last.
      end = std::max(end, start + length);
    }
    end = std::max(end, static_cast<double>(t.motion));
    total += end + slide_seconds;
  }
  const double frames = std::round(total * fps);
  return frames > 0.0 ? static_cast<std::uint64_t>(frames) : 0;
}

// Rounds before splitting, so 59.6 gives 1:00 and not 0:60. Minutes don't roll over into hours:
// 3725 gives 62:05.
std::string clock(double seconds) {
  if (std::isnan(seconds) || seconds < 0.0) seconds = 0.0;
  const auto whole = static_cast<std::uint64_t>(std::llround(seconds));
  const std::uint64_t rest = whole % 60;
  return std::to_string(whole / 60) + ":" + (rest < 10 ? "0" : "") + std::to_string(rest);
}

PlayMoment moment(const deck_runtime::present::Presentation& presentation, const engine::Presenting& presenting,
                  bool video, double now) {
  PlayMoment m;
  const std::size_t position = presenting.position;
  const auto cue_at = [&](std::size_t index) -> const deck_model::Cue* {
    if (presentation.player) return presentation.player->cue(index);
    return index < presentation.deck.cues.size() ? &presentation.deck.cues[index] : nullptr;
  };
  if (const deck_model::Cue* cue = cue_at(position))
    m.entering = presentation.entrance_time(cue->slide, now).has_value();
  if (presentation.last_frame && presentation.last_frame->transitioning) m.entering = true;
  const auto [done, total] = presenting.builds();
  // Guards the unsigned subtraction, which would wrap to a huge count if done exceeded total.
  m.builds_left = total > done ? total - done : 0;
  // A build about to start by itself counts as already stepping, so decide runs no build hold
  // ahead of it.
  m.stepping = presenting.step_playing() || auto_build_due(presenting);
  m.on_last = presenting.on_last();
  if (const deck_model::Cue* next = cue_at(position + 1))
    m.auto_next = std::holds_alternative<deck_model::CueTrigger::Timer>(next->trigger.value);
  m.motion = presenting.motion_playing();
  m.video = video;
  return m;
}

bool video_playing(const deck_runtime::slides::SlideSurface& surface,
                   const deck_runtime::live_sources::SlideDiagnosticSnapshot& diagnostics) {
  std::set<deck_model::LayerId> layers;
  once_video_layers(surface.slide.layers, layers);
  if (layers.empty()) return false;
  using Kind = deck_runtime::live_sources::SourceState::Kind;
  return std::ranges::any_of(diagnostics.sources, [&](const deck_runtime::live_sources::SourceStatus& status) {
    return status.slide == surface.slide.id && layers.contains(status.layer) && status.state.kind == Kind::Showing &&
           !status.finished;
  });
}

}  // namespace tessarine::export_::timing

namespace tessarine::export_ {

// Sets skip on every slide, true or false, so the selection overrides a slide's own setting. The
// selection must be in ascending order for the binary search.
tsr_model::props::Props movie_props(const state::Studio& studio, std::span<const std::size_t> selection) {
  tsr_model::props::Props props = studio->props.scratch();
  const auto& slides = studio->deck.slides;
  for (std::size_t i = 0; i < slides.size(); ++i) {
    const bool chosen = std::ranges::binary_search(selection, i);
    (void)props.set(tsr_model::props::Target::slide(slides[i].key), "skip", tsr_model::props::PropValue::boolean(!chosen));
  }
  return props;
}

std::uint64_t movie_estimate(const state::Studio& studio, std::span<const std::size_t> selection,
                             const plan::Options& options, bool reduce_motion, const lengths::VideoLengths& lengths) {
  const tsr_model::props::Props props = movie_props(studio, selection);
  const auto& slides = studio->deck.slides;
  std::vector<timing::SlideTiming> timings;
  for (const tsr_deck::CueTiming& cue : tsr_deck::cue_timings(studio->deck, props, reduce_motion)) {
    if (cue.slide >= slides.size()) continue;
    const auto& slide = slides[cue.slide];
    timing::SlideTiming t;
    auto [steps, durations] = engine::presented_steps(props, slide, reduce_motion);
    t.steps = std::move(durations);
    t.starts_by_itself = tsr_model::anim::slide_starts_by_itself(steps);
    t.motion = keyframes::sampling::motion_seconds(props, slide);
    for (const auto& [element, path] : tsr_deck::media::once_videos(props, slide.elements)) {
      // A video of unknown length is left out, which makes the estimate shorter rather than
      // failing it.
      const auto length = tsr_deck::media::video_range(props, element).length(lengths.seconds(path));
      if (!length) continue;
      std::optional<std::size_t> reveal;
      for (std::size_t i = 0; i < steps.size() && !reveal; ++i) {
        const auto& step = steps[i];
        const bool shows = step.media == element || std::ranges::any_of(step.builds, [&](const auto& b) {
                             return b.element == element && b.anim.phase == tsr_model::anim::Phase::In;
                           });
        // The first step that plays the video or builds it in. If none does, reveal stays empty
        // and the video counts as shown from the start.
        if (shows) reveal = i;
      }
      t.videos.emplace_back(reveal, static_cast<float>(*length));
    }
    t.auto_advance = cue.auto_;
    t.auto_seconds = cue.delay;
    t.transition = cue.transition_duration;
    timings.push_back(std::move(t));
  }
  return timing::estimated_frames(timings, options.movie_fps, options.movie_slide_seconds,
                                  options.movie_build_seconds);
}

}  // namespace tessarine::export_
