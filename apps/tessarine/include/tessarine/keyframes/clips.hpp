// The current slide's build steps laid out on the dock's frame axis as
// clicks: each starts where the previous one ended plus a two-second pause.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ecs/ecs.hpp"
#include "tsr_model/anim/build.hpp"

namespace tsr_document_session {
struct SessionState;
}
namespace tessarine::state {
class Studio;
}

namespace tessarine::keyframes {
struct KeyframeView;
}

namespace tessarine::keyframes::dock::clips {

struct Click {
  std::string label;  // "Click {n} · {first two element names}"
  std::size_t index = 0;
  std::uint32_t start = 0;
  std::uint32_t frames = 0;
  friend bool operator==(const Click&, const Click&) = default;
};

// The current slide's clicks; empty without a current slide.
std::vector<Click> schedule(const state::Studio& studio);
std::vector<Click> scheduled_clicks(const tsr_document_session::SessionState& session,
                                    std::span<const tsr_model::anim::Step> steps,
                                    const std::function<std::size_t(std::uint64_t)>& parts);
// The first matching count, else 1.
std::size_t parts_of(std::span<const std::pair<std::uint64_t, std::size_t>> parts,
                     std::uint64_t element);

// One timed thing that happens to one element: a build, a code cue or a
// video start, in frames.
struct Clip {
  std::string label;
  double start = 0;
  double length = 0;
  std::uint64_t click = 0;  // 1-based
  std::uint8_t trigger = 0;  // 0 click, 1 with, 2 after, 3 after transition
  // Offset and duration in seconds from the click's start; a negative or
  // NaN duration is 0.
  static Clip new_(const Click& click, std::uint8_t trigger, std::string label, double offset, double duration);
  friend bool operator==(const Clip&, const Clip&) = default;
};
// "Click", "With", "After", "Arrival"; "On click", ...; the icon names.
std::string_view short_name(std::uint8_t trigger);
std::string_view long_name(std::uint8_t trigger);
std::string_view icon_name(std::uint8_t trigger);
// "frames {}–{}", or "frame {}" for a clip of length 0.
std::string frame_text(const Clip& clip);

// Every element's clips, steps walked with their clicks.
std::map<std::uint64_t, std::vector<Clip>> element_clips(std::span<const tsr_model::anim::Step> steps,
                                                         std::span<const Click> clicks,
                                                         const std::function<std::size_t(std::uint64_t)>& parts);
// The row's clips in sub-rows that never overlap at `zoom`.
std::vector<std::vector<Clip>> pack(std::vector<Clip> clips, float zoom);
// max(R × 24 + 14 with keys, 24).
float row_height(std::size_t sub_rows, bool keys);
// A bar's width, max(zoom × length, 14), and whether the short trigger name
// fits beside the icon in it.
float bar_width(float zoom, double length);
bool shows_name(float width, std::uint8_t trigger);

struct ElementLane {
  std::string name;
  std::vector<Clip> clips;
  std::uint64_t element = 0;
  std::size_t index = 0;
  std::map<std::uint32_t, std::vector<std::string>> keys;
};
std::vector<ElementLane> element_lanes(const state::Studio& studio);

struct ClipRows {
  static constexpr const char* ecs_type_name = "tessarine::keyframes::dock::clips::ClipRows";
};
struct ClipBar {
  static constexpr const char* ecs_type_name = "tessarine::keyframes::dock::clips::ClipBar";
  std::uint64_t element = 0;
  double start = 0, length = 0;
  std::uint64_t accent = 0;
  std::uint8_t trigger = 0;
};
struct ClipKey {
  static constexpr const char* ecs_type_name = "tessarine::keyframes::dock::clips::ClipKey";
};

// Fills the dock body with the Clips tab.
void spawn(ecs::World& world, ecs::Entity body, const KeyframeView& view, const state::Studio& studio);
// A wheel event over the rows: false when it travels on to the timeline
// (horizontal, a modifier held, nothing to scroll); otherwise the view's
// `clip_scroll` and `y` take the new position within 0..range.
bool scroll_rows(KeyframeView& view, float dx, float dy, bool line_units, bool modifiers, float range, float& y);
// Lights the bars whose clips have started while rehearsing.
void sync_bars(ecs::World& world);

}  // namespace tessarine::keyframes::dock::clips
