// The live preview's timeline: which build step of the current slide the
// preview shows, whether builds play by themselves, the previewed slide
// transition, one element's build played alone and the clock of the
// theme's animated background. The live
// preview advances it once a frame with `tick`; times are seconds of frame
// time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "deck_model/cue.hpp"
#include "tsr_deck/pose.hpp"
#include "tsr_document_session/session.hpp"
#include "tsr_model/anim/build.hpp"

namespace tsr_model::deck {
struct Slide;
}
namespace tsr_model::props {
class Props;
}

namespace tessarine::preview {

struct BuildsKey {
  std::uint64_t session = 0;
  std::uint64_t slide = 0;
  std::uint64_t position = 0;
  friend bool operator==(const BuildsKey&, const BuildsKey&) = default;
};

// How long the preview has lingered after its builds ended, for slide
// scripts that are still running.
struct ScriptPlayback {
  bool running = false;
  float seconds = 0;
  // Long enough that the slide's scripts are frozen.
  bool frozen() const { return running && seconds >= 30.0F; }
  friend bool operator==(const ScriptPlayback&, const ScriptPlayback&) = default;
};

// One element's build of one phase, previewed alone.
struct Solo {
  std::uint64_t element = 0;
  tsr_model::anim::Phase phase = tsr_model::anim::Phase::In;
  float elapsed = 0;
  friend bool operator==(const Solo&, const Solo&) = default;
};

// How long a solo build of `anim` over `parts` parts runs: a build that
// repeats forever shows two more cycles.
float solo_length(const tsr_model::anim::Anim& anim, std::size_t parts);

struct Playback {
  static constexpr const char* ecs_type_name = "tessarine::preview::Playback";

  std::optional<std::uint64_t> next_slide;
  std::optional<BuildsKey> builds_key;
  tsr_deck::pose::BuildClock clock{};
  std::vector<tsr_model::anim::Step> steps;
  std::vector<std::pair<std::uint64_t, std::size_t>> parts;
  std::optional<std::pair<deck_model::Transition, float>> transition;
  std::optional<std::pair<deck_model::SlideId, float>> content_transition;
  std::optional<float> hold_fraction;
  std::optional<float> frozen_background;
  std::optional<float> build_delay;
  ScriptPlayback script_playback;
  std::optional<Solo> solo;
  std::uint64_t generation = 0;
  float background_time = 0;
  bool builds_enabled = false;
  bool playing = false;
  bool at_rest = false;
  bool video = false;
  bool animate_background = false;
  bool project_background = false;
  bool reduce_motion = false;
  bool paused = false;
  bool stepping = false;
  // The preview shows a spatial deck in 3D.
  bool spatial_view = false;
  // A finished solo lingers while the slide's scripts are busy.
  bool wait_for_scripts = false;
  // Written each frame by whoever runs the slide's scripts.
  bool scripts_busy = false;
  // The slide's scripts play on their own clock (`script_playback`),
  // without builds.
  bool scripts_preview = false;
  // Written each frame by the editor's script preview: scripts run.
  bool scripts_active = false;

  // What a new window and the application start with: at rest.
  static Playback fresh();
  // The application's flags, carried from one window's value to the next.
  static void carry_app_fields(const Playback& source, Playback& destination);

  // Whether the background animates, and its clock.
  std::pair<bool, float> background() const;
  // The slide is shown exactly as edited.
  bool is_editing() const;
  bool has_build_controls() const { return builds_enabled && !steps.empty(); }
  tsr_deck::pose::BuildState state() const;
  std::uint64_t parts_of(std::uint64_t element) const;

  void refresh_builds(tsr_document_session::SessionId session, const tsr_model::deck::Slide& slide,
                      const tsr_model::props::Props& props);
  void play();
  void reset() { restart(); }
  void toggle_builds();
  void stop_transition();
  // Plays one element's build of one phase alone, from its start.
  void preview_build(std::uint64_t element, tsr_model::anim::Phase phase);
  void stop_solo() { solo.reset(); }
  // Plays the slide's scripts from their start on the script clock.
  void preview_scripts();
  // Advances every clock; true when the slide transition ended this frame.
  bool tick(float dt);
  bool animating() const;

 private:
  void rewind();
  void restart();
  bool step_done() const;
  bool solo_moving() const;
  void tick_solo(float dt);
};

}  // namespace tessarine::preview
