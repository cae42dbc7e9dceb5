// Presentation mode: the state of a show presented full screen, the input it
// counts, the render world's count of pipelines still compiling, the look's
// post-processing choices and the presenter display's layout.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "deck_model/deck.hpp"
#include "deck_runtime/camera_fx.hpp"
#include "deck_runtime/player.hpp"
#include "json_text/value.hpp"
#include "render3d/camera.hpp"

namespace deck_runtime::present {

// The look's bloom and depth-of-field choices.
struct PostProcessing {
  std::optional<float> bloom;
  bool bloom_half_resolution = false;
  bool bokeh = false;

  std::optional<render3d::Bloom> bloom_settings() const;
  render3d::DepthOfFieldMode depth_of_field_mode() const;
  friend bool operator==(const PostProcessing&, const PostProcessing&) = default;
};

// Bloom at a render quality: the look's at `Full`, at the half-resolution
// mip size at `Reduced`, none at `Low`.
std::optional<render3d::Bloom> quality_bloom(camera_fx::RenderQuality quality, const PostProcessing& post);

// The depth of field a cue camera asks for: none at `Low` or without a
// finite focus distance above 0.
std::optional<render3d::DepthOfField> depth_of_field_for(const deck_model::CameraSpec& camera,
                                                         camera_fx::RenderQuality quality,
                                                         const PostProcessing& post);

// What the presenter display reports about builds on a slide.
struct PresenterBuilds {
  std::size_t slide = 0;  // cue position
  std::uint32_t left = 0;
  bool running = false;
  friend bool operator==(const PresenterBuilds&, const PresenterBuilds&) = default;
};

struct VisibleCache {
  std::tuple<std::size_t, std::size_t, std::size_t> key{};
  std::optional<std::unordered_set<deck_model::SlideId>> slides;
};

struct Presentation {
  static constexpr const char* ecs_type_name = "deck_runtime::present::Presentation";

  std::optional<player::Player> player;
  std::optional<double> started_at;
  std::optional<std::size_t> prepared_cue;
  std::optional<std::size_t> presenter_monitor;
  deck_model::Deck deck;
  camera_fx::CameraEffects camera_effects{};
  std::optional<std::pair<std::uint64_t, deck_model::Slide>> next_override;
  std::optional<std::string> extra_notes;
  std::chrono::duration<double> planned_duration{1200.0};
  std::optional<player::Frame> last_frame;
  std::unordered_map<deck_model::SlideId, std::size_t> stack_of;
  std::unordered_set<deck_model::SlideId> screens;
  std::unordered_map<deck_model::SlideId, float> entrances;
  std::unordered_set<deck_model::SlideId> altered;
  std::unordered_map<deck_model::SlideId, deck_model::Slide> previews;
  std::optional<PresenterBuilds> presenter_builds;
  std::size_t start_cue = 0;
  std::uint64_t preview_generation = 0;
  VisibleCache visible_cache;
  PostProcessing post{};
  std::uint32_t frames_waited = 0;
  std::uint32_t ready_frames = 0;
  bool spawned = false;
  bool presenter = true;
  bool presenter_spawned = false;
  bool full_playback = false;
  bool has_scene = false;
  camera_fx::RenderQuality quality{};

  static Presentation new_(deck_model::Deck deck);
  // Opens at `cue`, at most the last cue (0 without cues).
  static Presentation starting_at(deck_model::Deck deck, std::size_t cue);

  bool is_running() const { return player.has_value(); }
  // Every placed slide stands in one stack (also with no placed slide).
  bool single_stack() const;
  bool is_screen(deck_model::SlideId id) const { return screens.contains(id); }
  // Replaces the deck slide of that id, keeping `entrances` in step; an id
  // the deck lacks changes nothing.
  void set_slide_content(const deck_model::Slide& slide);
  // Stores the slide's next-step content; raises the generation only when
  // the content changes.
  void set_preview(const deck_model::Slide& slide);
  void set_presenter_builds(std::size_t slide, std::uint32_t left, bool running) {
    presenter_builds = PresenterBuilds{slide, left, running};
  }

  // The slides shown at `cue` (the largest value: before any cue).
  std::unordered_set<deck_model::SlideId> visible_slides(std::size_t cue) const;
  // The running entrance's elapsed time, when the slide's entrance runs now.
  std::optional<float> entrance_time(deck_model::SlideId id, player::Time now) const;
  // What the surface of that slide shows now under the running effects.
  std::optional<deck_model::Slide> content(deck_model::SlideId id, std::span<const player::SlideEffect> effects,
                                           player::Time now) const;
};

// A view of the whole deck from above and in front.
player::CameraPose overview_pose(const deck_model::Deck& deck);

// Clicks and keys asking for steps, not yet consumed.
struct PresentInput {
  static constexpr const char* ecs_type_name = "deck_runtime::present::PresentInput";
  std::uint32_t next = 0;
  std::uint32_t previous = 0;
  bool suspended = false;
};

// Render pipelines still compiling, shared by the main and render worlds;
// the largest value means not counted yet.
struct PipelinesWaiting {
  static constexpr const char* ecs_type_name = "deck_runtime::present::PipelinesWaiting";
  std::shared_ptr<std::atomic<std::size_t>> count =
      std::make_shared<std::atomic<std::size_t>>(std::numeric_limits<std::size_t>::max());
  std::size_t load() const { return count->load(std::memory_order_relaxed); }
  void store(std::size_t n) const { count->store(n, std::memory_order_relaxed); }
};

// --- presenter layout

enum class PresenterTimerMode : std::uint8_t { Elapsed = 0, Remaining = 1 };

struct PresenterLayout {
  static constexpr const char* ecs_type_name = "deck_runtime::present::PresenterLayout";
  bool current = true;
  bool next = true;
  bool notes = true;
  bool clock = true;
  PresenterTimerMode timer_mode = PresenterTimerMode::Elapsed;
  bool ready_to_advance = false;
  bool show_builds_left = false;
  std::uint16_t notes_size = 24;
  std::uint16_t clock_size = 44;

  // A JSON object of the nine keys in field order.
  std::string to_json() const;
  // From a JSON object (unknown keys skipped, missing ones default) or a
  // positional array; any other value, a wrong type, an out-of-range size or
  // a repeated key fails.
  static std::expected<PresenterLayout, std::string> from_json(std::string_view text);
  static std::expected<PresenterLayout, std::string> read_json(const json_text::Value& value);
  friend bool operator==(const PresenterLayout&, const PresenterLayout&) = default;
};

}  // namespace deck_runtime::present

namespace deck_runtime::present::presenter {

// Minutes and seconds, each at least two digits: 307 -> "05:07".
std::string clock_text(std::uint64_t seconds);

// The clock line: elapsed or remaining whole seconds and the cue position.
std::string clock_line(double elapsed, bool remaining, double planned, std::size_t cue, std::size_t cues);

struct StatusLine {
  std::string text;
  std::array<float, 3> color{0.9F, 0.9F, 0.92F};  // sRGB
  friend bool operator==(const StatusLine&, const StatusLine&) = default;
};

// The status line at the player's current cue and `now`.
StatusLine status_line(const Presentation& presentation, bool builds_left, bool ready, player::Time now);

}  // namespace deck_runtime::present::presenter
