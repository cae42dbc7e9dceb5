// A running presentation in the engine bridge: `Presenting` exists exactly
// while a deck is presented (or recorded) next to the presentation runtime's
// `Presentation`. The window's chrome hides, and the stage takes no wheel
// input, while it is there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "deck_model/deck.hpp"
#include "tessarine/engine/keyframe_runtime.hpp"
#include "tessarine/engine/svg_playback.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_deck/pose.hpp"
#include "tsr_model/anim/build.hpp"
#include "window/input.hpp"
#include "window/window.hpp"

namespace ecs {
class World;
}
namespace tsr_app_commands::presentation {
struct PresentationOptions;
}
namespace tsr_model::props {
class Props;
}
namespace tsr_model::deck {
struct Slide;
}
namespace tsr_blocks {
class Block;
}
namespace tessarine::state {
class Studio;
}
namespace deck_runtime::present {
struct Presentation;
}
namespace tessarine::scripting::host {
struct Presented;
struct Frame;
class Session;
}

namespace tessarine::engine {

class Engine;

// One presented slide, in cue order.
struct PresentedSlide {
  deck_model::SlideId id;      // presentation id: the editor's id XOR "tsr-present"
  deck_model::Slide slide;     // unposed: every element built
  deck_model::Slide completed; // the slide once every build has run
  std::size_t index = 0;       // in the session's slide list
  tsr_deck::SlideMap map;
  std::vector<tsr_model::anim::Step> steps;
  std::vector<float> durations;  // seconds each step plays

  // `slide` posed before its first build.
  deck_model::Slide initial() const;
  // Newly sampled content; the slide keeps its id and where it sits.
  void sampled(deck_model::Slide content, tsr_deck::SlideMap content_map,
               std::vector<tsr_model::anim::Step> content_steps,
               std::vector<float> content_durations);
};

// The keyframe tracks of one presented slide: the largest last key frame
// (none without keys) and whether one repeats after its last key.
struct KeyframeSpan {
  std::optional<std::uint32_t> last_frame;
  bool repeats = false;
  friend bool operator==(const KeyframeSpan&, const KeyframeSpan&) = default;
};

// The inputs that decide the look of the current slide's frame.
struct FrameKey {
  std::optional<bool> animating;  // absent: no key yet
  float clock_time = 0.0F;
  bool procedural = false;
  float procedural_time = 0.0F;
  std::size_t position = 0;
  std::uint32_t step = 0;
  std::uint64_t generation = 0;
  bool backward = false;
  friend bool operator==(const FrameKey&, const FrameKey&) = default;
};

// What a remote screen of the presentation shows.
struct RemoteView {
  deck_model::Slide current;                // the current slide at rest
  std::optional<deck_model::Slide> next;    // its next build, or the next slide's first state
  std::optional<std::string> next_label;    // the next build's label
  std::uint64_t version = 1;                // raised each time the view changes
  std::uint32_t next_kind = 2;              // 0 next build, 1 next slide, 2 nothing follows
  std::uint32_t next_number = 0;            // next build (1-based), or next slide's number
  std::uint32_t build_count = 0;            // builds of the current slide
  // Equal in every field but the version.
  bool same_view(const RemoteView& other) const;
};

// The inputs of the last remote view.
struct RemoteViewKey {
  std::size_t position = 0;
  std::uint32_t step = 0;
  std::optional<bool> overview;
  std::size_t cursor = 0;
  friend bool operator==(const RemoteViewKey&, const RemoteViewKey&) = default;
};

// The link to the live presenting room: written by the presentation, read
// by the room (`agent::live::drive`), which writes the status and sends keys.
struct RemoteLink {
  std::optional<RemoteView> view;
  std::optional<RemoteViewKey> view_key;
  std::string status;               // the room's status line
  std::optional<window::KeyCode> key;  // a co-presenter's key press, read once
  bool request = false;             // the presenter asked for an invitation
};

struct SavedWindow {
  window::WindowMode mode = window::WindowMode::Windowed;
  window::WindowPosition position{};
};

struct Presenting {
  static constexpr const char* ecs_type_name = "tessarine::engine::Presenting";

  std::vector<PresentedSlide> slides;
  std::size_t position = 0;
  tsr_deck::pose::BuildClock clock{};
  std::vector<bool> procedural;
  bool animated = false;
  std::uint64_t generation = 0;
  FrameKey frame_key{};
  std::optional<std::pair<FrameKey, deck_model::Slide>> last_frame;
  std::optional<FrameKey> drawn_key;
  std::optional<std::size_t> shown_position;
  // Slides the presentation camera sees and the current one's neighbours,
  // kept only while several stacks of animated slides can be in view.
  std::optional<std::unordered_set<deck_model::SlideId>> visible;
  std::size_t effect_count = 0;
  float procedural_clock = 0.0F;
  bool overview = false;
  std::size_t overview_cursor = 0;
  std::optional<std::size_t> pending_jump;
  std::uint32_t forward_pending = 0;
  std::uint32_t back_pending = 0;
  bool auto_builds = true;
  bool mouse_armed = false;
  bool ended = false;
  // The presenting bar stays shown ("present-hud").
  bool hud_pinned = false;
  std::optional<double> started_at;
  std::optional<std::size_t> recording;  // the editor slide to show when it ends
  bool was_fullscreen = false;
  std::optional<SavedWindow> saved_window;
  std::optional<bool> muted;
  bool webcam = false;
  std::uint8_t frame_rate = 255;  // 255: the preference
  bool has_scene = false;
  bool drawing = true;
  std::uint32_t settle_frames = 8;
  // The frame the dispatcher started it in: a second start command in that
  // frame neither starts nor ends anything.
  std::optional<std::uint64_t> started_frame;
  // The frame pacer's memo: the player's cue and when it was first seen.
  std::optional<std::pair<std::size_t, double>> cue_seen;
  // The inputs of the last next-click preview, and its version.
  std::optional<std::pair<std::size_t, std::uint32_t>> next_click_key;
  std::uint64_t next_click_version = 0;
  RemoteLink remote;
  // Slides converted again under script property overrides keep their
  // first conversion here, by position, until the overrides are gone.
  std::map<std::size_t, PresentedSlide> unscripted;

  // Keyframes and animated SVG pictures.
  std::optional<keyframes::Runtime> keyframes;               // absent: the deck plays no keyframes
  std::vector<KeyframeSpan> keyframe_spans;                  // one per slide
  std::optional<std::pair<std::size_t, double>> slide_time;  // seconds on the current slide
  std::uint64_t keyframes_version = 0;
  std::set<deck_model::AssetId> animated_svgs;
  std::vector<bool> shows_animated_svg;  // one per slide
  svg_playback::SvgPlayback svg_playback;
  // Keyframe motion plays on the current slide.
  bool motion_playing() const;
  std::optional<std::string> describe_keyframes() const;

  std::size_t count() const { return slides.size(); }
  bool on_last() const { return position + 1 >= slides.size(); }
  deck_model::SlideId slide_id() const;
  // The editor's number of slide i (1-based); i + 1 past the end.
  std::size_t slide_number(std::size_t i) const;
  // (builds done, build count) of the current slide; (0, 0) out of range.
  std::pair<std::uint32_t, std::uint32_t> builds() const;
  // The cue that presents the editor's slide at `index` in the session's
  // slide list; none when the show leaves it out.
  std::optional<std::size_t> cue_for_slide(std::size_t index) const;
  // The step last started still plays.
  bool step_playing() const;
  void toggle_overview();
  // The override when set; else whether the current slide is silent (past
  // the end, no layers, or no unmuted video, groups included).
  bool audio_muted() const;
  // Every presented slide as complete, in order, under overview ids.
  std::vector<deck_model::Slide> overview_slides() const;
  void refresh_flags();
  // The presented slides as the script session is made from them.
  std::vector<scripting::host::Presented> presented() const;
};

// Hides the editor while presenting: a full-window black node.
struct PresentBackdrop {
  static constexpr const char* ecs_type_name = "tessarine::engine::PresentBackdrop";
};

// The presentation id of an editor slide id (and of overview tiles).
deck_model::SlideId presentation_id(deck_model::SlideId editor);
deck_model::SlideId overview_id(deck_model::SlideId presented);

// A slide's build steps as presented, and the seconds each one plays.
std::pair<std::vector<tsr_model::anim::Step>, std::vector<float>> presented_steps(
    const tsr_model::props::Props& props, const tsr_model::deck::Slide& slide, bool reduce_motion);

// Starts presenting the active document from its editor slide `start`:
// false (nothing changed) when no slide is presentable.
bool start_presentation(ecs::World& world, std::size_t start,
                        const tsr_app_commands::presentation::PresentationOptions* options);
// Starts a silent, windowless recording run of the show: 2 nothing to
// record, 1 started and some slide has sound, 0 started silent.
int start_recording(ecs::World& world, std::size_t start);

// Makes slide `index` the current one (the runtime's player arrived there).
void arrive_at(Presenting& presenting, std::size_t index);

// The presenter's line for the next click at build `step`: "Next click:
// build {} of {}", the step's code cues and its other builds' count.
std::string next_click_label(const tsr_model::props::Props& props, std::span<const tsr_model::anim::Step> steps,
                             std::uint32_t step);
// Draws the scripts' writes onto a copy of presented slide k before it is
// shown; empty while no scripts run.
using ScriptedSlide = std::function<void(std::size_t, deck_model::Slide&)>;

// Refreshes the runtime's next-click slide and label when the position or
// the step changed.
void next_click(Presenting& presenting, deck_runtime::present::Presentation& presentation,
                const tsr_model::props::Props& props, const ScriptedSlide& scripted = {});

// Refreshes the remote view when the position, the step or the overview
// changed (always when forced); an unchanged view keeps its version.
void remote_view(Presenting& presenting, const deck_runtime::present::Presentation& presentation, bool force,
                 const ScriptedSlide& scripted = {});

// The 16:9 viewport of a W x H window, centred.
struct Letterbox {
  std::uint32_t x = 0, y = 0, width = 1, height = 1;
  friend bool operator==(const Letterbox&, const Letterbox&) = default;
};
Letterbox letterbox(std::uint32_t width, std::uint32_t height);

// Scripts while presenting. `script_cue` and `script_position` map between
// presented positions and the session's cues. `script_frame` lends the
// session the cues around the current one (and the one just left when the
// presenter moved forward). `update_script_properties` converts slides
// again whose script property overrides changed, or brings back their first
// conversion; true when a slide changed.
std::optional<std::size_t> script_cue(const scripting::host::Session& session, const Presenting& presenting,
                                      std::size_t position);
std::optional<std::size_t> script_position(const scripting::host::Session& session, const Presenting& presenting,
                                           std::size_t cue);
scripting::host::Frame script_frame(const Presenting& presenting, const scripting::host::Session& session,
                                    std::optional<std::size_t> left, double now, float dt);
bool update_script_properties(Presenting& presenting, scripting::host::Session& session, Engine& engine,
                              const state::Studio& studio, std::span<const tsr_blocks::Block> blocks);

// Systems: keys, clicks and stepping, then the frame of the current slide;
// the presentation camera's order, clear colour and letterboxed viewport
// (none while recording).
void present_drive(ecs::World& world);
void present_camera(ecs::World& world);
// Asks for frames while something moves, then 8 more, then none.
void present_frames(ecs::World& world);

}  // namespace tessarine::engine
