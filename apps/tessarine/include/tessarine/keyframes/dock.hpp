// The keyframe dock: the strip at the bottom of a document window that shows
// the timeline. It mounts once into the chrome's dock slot, mirrors the view
// in its header every frame, rebuilds its body (ruler and key lanes) only
// when the body's fingerprint changes, and turns presses, fields and keys
// into `KeyframeCommand` messages. The curve plot (dock/curves.hpp), the
// clips bars (clips.hpp) and the modifiers sidebar (dock/modifiers.hpp)
// have their own builders.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ecs/ecs.hpp"
#include "tessarine/keyframes.hpp"
#include "tessarine/keyframes/clips.hpp"
#include "tessarine/keyframes/lanes.hpp"
#include "tsr_design/menu.hpp"
#include "tsr_model/keyframes/track.hpp"

namespace window {
struct KeyboardInput;
struct MouseWheel;
}  // namespace window
namespace ui {
struct ComputedNode;
struct UiGlobalTransform;
}  // namespace ui

namespace tessarine::keyframes::dock {

// Markers of the dock's nodes.
struct DockColumn {
  static constexpr const char* ecs_type_name = "tessarine::keyframes::dock::DockColumn";
};
struct ResizeEdge {
  static constexpr const char* ecs_type_name = "tessarine::keyframes::dock::ResizeEdge";
};
struct DockBody {
  static constexpr const char* ecs_type_name = "tessarine::keyframes::dock::DockBody";
};
struct TimelineBody {
  static constexpr const char* ecs_type_name = "tessarine::keyframes::dock::TimelineBody";
};
struct TimelineCell {
  static constexpr const char* ecs_type_name = "tessarine::keyframes::dock::TimelineCell";
};
struct ClickMark {
  static constexpr const char* ecs_type_name = "tessarine::keyframes::dock::ClickMark";
};
struct CollapseButton {
  static constexpr const char* ecs_type_name = "tessarine::keyframes::dock::CollapseButton";
};
struct CollapseGlyph {
  static constexpr const char* ecs_type_name = "tessarine::keyframes::dock::CollapseGlyph";
};
struct TabButton {
  static constexpr const char* ecs_type_name = "tessarine::keyframes::dock::TabButton";
  Tab tab = Tab::Keyframes;
};
struct PlayButton {
  static constexpr const char* ecs_type_name = "tessarine::keyframes::dock::PlayButton";
};
struct AutoKeyButton {
  static constexpr const char* ecs_type_name = "tessarine::keyframes::dock::AutoKeyButton";
};
enum class Filter : std::uint8_t { SelectedOnly, Snap };
struct FilterButton {
  static constexpr const char* ecs_type_name = "tessarine::keyframes::dock::FilterButton";
  Filter flag = Filter::SelectedOnly;
};
struct FrameField {
  static constexpr const char* ecs_type_name = "tessarine::keyframes::dock::FrameField";
};
struct SearchField {
  static constexpr const char* ecs_type_name = "tessarine::keyframes::dock::SearchField";
};
struct TimecodeReadout {
  static constexpr const char* ecs_type_name = "tessarine::keyframes::dock::TimecodeReadout";
};
struct AskBar {
  static constexpr const char* ecs_type_name = "tessarine::keyframes::dock::AskBar";
};
struct AskLabel {
  static constexpr const char* ecs_type_name = "tessarine::keyframes::dock::AskLabel";
};
struct BuildPreviewTrack {
  static constexpr const char* ecs_type_name = "tessarine::keyframes::dock::BuildPreviewTrack";
};
struct BuildPreviewKnob {
  static constexpr const char* ecs_type_name = "tessarine::keyframes::dock::BuildPreviewKnob";
};
struct PlayheadLine {
  static constexpr const char* ecs_type_name = "tessarine::keyframes::dock::PlayheadLine";
};
struct PlayheadFlag {
  static constexpr const char* ecs_type_name = "tessarine::keyframes::dock::PlayheadFlag";
};
struct LaneRow {
  static constexpr const char* ecs_type_name = "tessarine::keyframes::dock::LaneRow";
  tsr_model::props::Owner owner;
  tsr_model::keyframes::Address address = tsr_model::keyframes::Address::property("x");
};
struct LaneValue {
  static constexpr const char* ecs_type_name = "tessarine::keyframes::dock::LaneValue";
  tsr_model::props::Owner owner;
  tsr_model::keyframes::Address address = tsr_model::keyframes::Address::property("x");
};
struct KeyChip {
  static constexpr const char* ecs_type_name = "tessarine::keyframes::dock::KeyChip";
  KeySel key;
  bool selected = false;
  bool held = false;
};

namespace curves {
// The curve toolbar's group and its two toggles, shown on the Curves tab.
struct CurveEditControls {
  static constexpr const char* ecs_type_name = "tessarine::keyframes::dock::curves::CurveEditControls";
};
struct CurveToolbarButton {
  static constexpr const char* ecs_type_name = "tessarine::keyframes::dock::curves::CurveToolbarButton";
  enum Flag : std::uint8_t { Normalised, Modifiers };
  Flag flag = Normalised;
};
}  // namespace curves

// Everything the body is built from; a change rebuilds it.
struct Fingerprint {
  static constexpr const char* ecs_type_name = "tessarine::keyframes::dock::Fingerprint";
  bool open = false, collapsed = false, selected_only = false, normalized = false, rehearse = false;
  Tab tab = Tab::Keyframes;
  std::uint32_t zoom_bits = 0, scroll_bits = 0;
  std::uint32_t body_width = 0, body_height = 0;
  std::uint64_t props_revision = 0, session = 0, derived_revision = 0, slide = 0;
  std::string search;
  std::vector<KeySel> selection;
  std::optional<Lane> selected_lane;
  std::vector<std::pair<tsr_model::props::Owner, std::string>> preview;
  std::vector<std::uint64_t> selected_nodes;
  std::optional<std::pair<tsr_model::keyframes::Kind::Tag, bool>> copied;
  friend bool operator==(const Fingerprint&, const Fingerprint&) = default;
};
// The fingerprint for a body of this logical size.
Fingerprint fingerprint(const KeyframeView& view, const state::Studio& studio, float width, float height);

// Slot height: 0 closed, 41 collapsed, else the height capped at the larger
// of a third of the window and 120.
float slot_height(const KeyframeView& view, float window_height);
// The resize edge dragged by `dy` (down positive) from `height`.
float dragged_height(float height, float dy);

// Ruler tick spacing at `zoom` px per frame: (minor step, label step).
std::pair<std::uint32_t, std::uint32_t> tick_steps(float zoom);
struct Tick {
  std::uint32_t frame = 0;
  float x = 0;
  bool labelled = false;
};
std::vector<Tick> ticks(float zoom, float scroll);

// The frame under a timeline-local x: round(max(scroll + (x - 10) / zoom, 0)).
double frame_at(const KeyframeView& view, float x);
// Where frame f sits in a timeline area.
float frame_x(const KeyframeView& view, double frame);
// A window x made relative to the node's left edge, logical px.
float local_x(const ui::ComputedNode& node, const ui::UiGlobalTransform& transform, float x);
// "hh:mm:ss:ff" of the playhead at 30 frames per second.
std::string timecode(double playhead);
// The frame field's text read as a frame: none when it is not a number.
std::optional<double> typed_frame(std::string_view text);
// The view after a wheel event over the timeline.
void wheel(KeyframeView& view, float dx, float dy, bool line_units, bool command);

// The track's context menu items; `kind` is what edits of the lane get.
std::vector<tsr_design::popover::MenuItem> curve_menu(const KeyframeView& view,
                                                      const tsr_model::props::Owner& owner,
                                                      const tsr_model::keyframes::Address& address,
                                                      const tsr_model::keyframes::Kind& kind,
                                                      const tsr_model::keyframes::Track* track);
std::vector<tsr_design::popover::MenuItem> lane_menu(const lanes::Lane& lane, const KeyframeView& view,
                                                     const state::Studio& studio);
// Starts a key press gesture (selection first, as the press decides).
void press_key(KeyframeView& view, const KeySel& key, bool extend,
               std::optional<std::pair<double, float>> value, float x, float y);

// The Keys tab body under `container`; nothing without groups.
void spawn_keyframes(ecs::World& world, ecs::Entity container, const std::vector<lanes::LaneGroup>& groups,
                     const KeyframeView& view, const state::Studio& studio);
// The ruler row under `parent`; `label` none for "Frames · 30 per second".
void spawn_ruler(ecs::World& world, ecs::Entity parent, const KeyframeView& view,
                 std::optional<std::string_view> label, const std::vector<clips::Click>& schedule);

// Whether Shift is held now.
bool shift(const ecs::World& world);

// Systems of the dock's chain, in order.
void mount(ecs::World& world);
void sync_layout(ecs::World& world);
void sync_header(ecs::World& world);
void sync_build_preview(ecs::World& world);
void sync_play_icon(ecs::World& world, ecs::Local<std::optional<bool>> last);
void frame_field(ecs::World& world, ecs::Local<ecs::MessageCursor<window::KeyboardInput>> cursor);
void search_field(ecs::World& world, ecs::Local<ecs::MessageCursor<window::KeyboardInput>> cursor);
void measure(ecs::World& world);
void rebuild_body(ecs::World& world, ecs::Local<std::optional<Fingerprint>> remembered);
void update_playhead(ecs::World& world);
// The stored tracks the lane values sample, read again only when the
// property store's revision or the session changes: an idle dock samples
// decoded tracks instead of decoding them every frame.
struct ValueTracks {
  std::uint64_t revision = 0, session = 0;
  bool filled = false;
  std::vector<std::pair<Lane, std::optional<tsr_model::keyframes::Track>>> tracks;
};
void update_values(ecs::World& world, ecs::Local<ValueTracks> cache);
void scroll_timeline(ecs::World& world, ecs::Local<ecs::MessageCursor<window::MouseWheel>> cursor);
void keys(ecs::World& world, ecs::Local<ecs::MessageCursor<window::KeyboardInput>> cursor);

// Registers the command message and the dock's systems.
void build(ecs::App& app);

}  // namespace tessarine::keyframes::dock
