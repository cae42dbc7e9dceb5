// When a recorded movie moves on: nobody clicks while a movie is recorded,
// so a driver decides for every movie frame whether to wait, click on to the
// next build or slide, or finish; slides and builds that move on by
// themselves keep their own timing. Also the movie's estimated frame count,
// which the export sheet shows before the export starts, and the
// minutes-and-seconds text of a duration.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tsr_model/props.hpp"

namespace deck_runtime::present {
struct Presentation;
}
namespace deck_runtime::slides {
struct SlideSurface;
}
namespace deck_runtime::live_sources {
struct SlideDiagnosticSnapshot;
}
namespace tessarine::engine {
struct Presenting;
}
namespace tessarine::state {
class Studio;
}
namespace tessarine::export_::plan {
struct Options;
}
namespace tessarine::export_::lengths {
struct VideoLengths;
}

namespace tessarine::export_::timing {

// The presentation at one instant, as the driver sees it.
struct PlayMoment {
  std::uint64_t builds_left = 0;
  bool entering = false;  // the slide's entrance, or a transition effect, still runs
  bool stepping = false;  // a build step plays, or an automatic build is due
  bool video = false;     // a video that plays once still plays on the slide
  bool on_last = false;
  bool auto_next = false;  // the next cue starts by itself after a delay
  bool motion = false;     // keyframe motion of the slide still plays
};

enum class Decision : std::uint8_t { Wait = 0, Advance = 1, Finish = 2 };

struct Driver {
  float elapsed = 0.0F;  // seconds waited so far for the next advance

  // Called once per movie frame with `step` = 1 / fps. The hold of a slide
  // counts from the end of its videos and motion.
  Decision decide(const PlayMoment& moment, float step, float slide_seconds, float build_seconds);
};

// How one presented slide plays in time, for the estimate.
struct SlideTiming {
  std::vector<float> steps;  // seconds of each build step
  // Every video that plays once: the step that reveals it (none: shown
  // from the start) and its playing length.
  std::vector<std::pair<std::optional<std::size_t>, float>> videos;
  bool auto_advance = false;
  float auto_seconds = 0.0F;
  float transition = 0.0F;  // seconds of the transition into the slide
  float motion = 0.0F;      // seconds of keyframe motion
  bool starts_by_itself = false;
};

std::uint64_t estimated_frames(std::span<const SlideTiming> timings, std::uint32_t fps, float slide_seconds,
                               float build_seconds);

// "1:23" for 83 s: minutes, a colon and two-digit seconds, whole seconds
// rounded; negatives and NaN count as 0.
std::string clock(double seconds);

// The moment of the presentation at `now` (seconds on the presentation's
// clock); `video` is passed in from `video_playing`.
PlayMoment moment(const deck_runtime::present::Presentation& presentation, const engine::Presenting& presenting,
                  bool video, double now);

// Whether a video that plays once still plays on the slide of `surface`.
bool video_playing(const deck_runtime::slides::SlideSurface& surface,
                   const deck_runtime::live_sources::SlideDiagnosticSnapshot& diagnostics);

}  // namespace tessarine::export_::timing

namespace tessarine::export_ {

// Scratch properties presenting just the selected slides: every other slide
// is marked skipped, every selected one not.
tsr_model::props::Props movie_props(const state::Studio& studio, std::span<const std::size_t> selection);

// The estimated frame count of a movie of the selected slides (ascending
// deck positions).
std::uint64_t movie_estimate(const state::Studio& studio, std::span<const std::size_t> selection,
                             const plan::Options& options, bool reduce_motion, const lengths::VideoLengths& lengths);

}  // namespace tessarine::export_
