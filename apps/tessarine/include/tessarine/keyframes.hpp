// The keyframe timeline's window state: what the keyframe dock of the front
// document window shows and edits (open and collapsed, tab, playhead,
// playback and rehearsal, zoom and scroll, the key selection and the two
// clipboards), the key record and the tab ids, and the plugin whose systems
// keep the view and the session's keyframe context in step with the
// document. The view is editor-side only; tracks live in the property store.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ecs/ecs.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_document_session/session.hpp"
#include "tsr_model/keyframes/address.hpp"
#include "tsr_model/keyframes/edit.hpp"
#include "tsr_model/keyframes/track.hpp"

namespace tessarine::state {
class Studio;
}
namespace tessarine::layout {
struct Chrome;
}

namespace tessarine::keyframes {

// The timeline's last frame.
inline constexpr double kLastFrame = 18000.0;

// The dock's pages, in order.
enum class Tab : std::uint8_t { Keyframes, Curves, Clips };
// "keyframes", "curves", "clips".
std::string_view id(Tab tab);
// The ids above; nothing for any other text.
std::optional<Tab> tab_from_id(std::string_view text);
// "Keyframes", "Curves", "Clips".
std::string_view label(Tab tab);

// Addresses by variant, then by their fields in declaration order.
std::strong_ordering compare(const tsr_model::keyframes::Address& a,
                             const tsr_model::keyframes::Address& b);

using Lane = std::pair<tsr_model::props::Owner, tsr_model::keyframes::Address>;
bool lane_less(const Lane& a, const Lane& b);
struct LaneLess {
  bool operator()(const Lane& a, const Lane& b) const { return lane_less(a, b); }
};

// One key of one track; ordered by owner, address, then frame.
struct KeySel {
  tsr_model::props::Owner owner;
  tsr_model::keyframes::Address address = tsr_model::keyframes::Address::property("x");
  std::uint32_t frame = 0;

  // "KeySel { owner: Slide(1), address: p:x, frame: 30 }".
  std::string debug() const;
  friend bool operator==(const KeySel&, const KeySel&) = default;
  friend std::strong_ordering operator<=>(const KeySel& a, const KeySel& b);
};

// Tracks as a drag would leave them; shown and sampled, never stored.
struct DragPreview {
  std::vector<std::pair<tsr_model::props::Owner, tsr_model::keyframes::Track>> tracks;
  friend bool operator==(const DragPreview&, const DragPreview&) = default;
};

namespace dock::gesture {

// A point in logical window pixels.
using Point = std::array<float, 2>;

// The one pointer gesture under way in a window's dock.
struct Gesture {
  struct LanePress {
    std::optional<Lane> lane;
    Point start{};
    double frame = 0;
    bool extend = false;
    friend bool operator==(const LanePress&, const LanePress&) = default;
  };
  struct BoxSelect {
    Point start{};
    Point current{};
    std::set<KeySel> base;
    std::set<KeySel> before;
    friend bool operator==(const BoxSelect&, const BoxSelect&) = default;
  };
  struct KeyPress {
    // The plotted value and value units per vertical pixel of a numeric
    // curve point.
    std::optional<std::pair<double, float>> value;
    KeySel key;
    Point start{};
    bool collapse = false;
    friend bool operator==(const KeyPress&, const KeyPress&) = default;
  };
  struct HandleDrag {
    KeySel key;
    Point start{};
    std::pair<double, double> offset{};
    float value_per_px = 0;
    bool outgoing = true;
    friend bool operator==(const HandleDrag&, const HandleDrag&) = default;
  };
  std::variant<LanePress, BoxSelect, KeyPress, HandleDrag> value;
  friend bool operator==(const Gesture&, const Gesture&) = default;
};

}  // namespace dock::gesture

struct KeyframeView {
  static constexpr const char* ecs_type_name = "tessarine::keyframes::KeyframeView";

  std::optional<dock::gesture::Gesture> gesture;

  std::optional<std::int64_t> drag_delta;
  std::optional<std::pair<tsr_document_session::SessionId, std::uint64_t>> bound;
  std::optional<Lane> selected_lane;
  std::optional<tsr_model::keyframes::edit::Clip> clip;
  std::optional<tsr_model::keyframes::Track> copied_track;
  std::string search;
  std::vector<std::uint32_t> shown_frames;
  std::optional<DragPreview> preview;
  double playhead = 0;  // fractional only while playing
  std::set<KeySel> selection;
  std::uint64_t pruned_at = 0;
  float height = 260;
  float zoom = 6;
  float scroll = 0;
  float clip_scroll = 0;
  float width = 800;
  bool open = false;
  bool auto_key = false;
  bool collapsed = false;
  bool playing = false;
  bool snap = false;
  tsr_model::keyframes::TransitionScope side = tsr_model::keyframes::TransitionScope::Arrival;
  bool selected_only = false;
  bool normalized = false;
  bool modifiers = false;
  bool rehearse = false;
  Tab tab = Tab::Keyframes;

  // The playhead as a whole frame: rounded half away from zero, clamped to
  // 0..18000.
  std::uint32_t frame() const;
  void go_to(double x);
  void stop();
  bool shows_keys() const { return open && !collapsed && tab != Tab::Clips; }
  bool shows_modifiers() const { return open && !collapsed && tab == Tab::Curves && modifiers; }
  // With extend the key's membership flips; without, it is the selection.
  // Either way its lane becomes the selected lane.
  void select(const KeySel& key, bool extend);
};

// A playhead value as a whole frame, as `KeyframeView::frame` reads it.
std::uint32_t whole_frame(double x);

// Carried across windows: the key and track clipboards.
void carry(const KeyframeView& outgoing, KeyframeView& incoming);
// "keyframes on · frame {}" for a background window with the dock open.
std::optional<std::string> describe_kept(const KeyframeView& view);

// Resets the transient state when the front session or its slide changed.
void bind_slide(KeyframeView& view, state::Studio& studio);
// Drops selected keys and a selected lane whose tracks are gone.
void prune(KeyframeView& view, const state::Studio& studio);
// Where playback ends: the last key of the current slide, or the end of the
// last click while rehearsing, whichever is later.
std::optional<std::uint32_t> end_frame(const state::Studio& studio, const KeyframeView& view);
// Why the deck cannot be shared for playback in the cloud viewer; none when
// it can.
std::optional<std::string> sharing_blocked(const state::Studio& studio);
// The dock's lines of the state dump.
std::vector<std::string> describe(const KeyframeView& view, const state::Studio& studio);

// The session's keyframe context as the view asks for it; `project` is the
// window's Project Settings sheet being open.
void sync_context_of(KeyframeView& view, state::Studio& studio, bool project_sheet);
// One playback step of `seconds`; true while still playing (a redraw is due).
bool tick_by(KeyframeView& view, const state::Studio& studio, double seconds);

namespace dock {
// A sampled value as the dock writes it: numbers to at most two decimals,
// colours as hex, "On"/"Off", texts (or "(empty)"), "Inherit".
std::string sample_text(const tsr_model::keyframes::sample::Sample& sample);
}  // namespace dock

// Systems.
void toggles(ecs::World& world,
             ecs::Local<ecs::MessageCursor<tsr_app_commands::command::Command>> cursor);
void sync_context(ecs::World& world);
void tick(ecs::World& world);

class KeyframePlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "tessarine::keyframes::KeyframePlugin"; }
};

}  // namespace tessarine::keyframes
