// The stage: the slide preview of a document window used as a work
// surface. `Stage` holds its state (zoom and pan, the cursor, keyboard
// focus); this header has the zoom presets, the wheel, pinch and
// Ctrl-scroll zoom, pan limits and the plugin that places the stage's
// systems. Lengths are logical pixels; the display scale is logical pixels
// per slide unit (slides are 1920 × 1080 units).
//
// Gestures and stage modes (drag, marquee, guides, crop, mask, liquify,
// key picker) are not part of this build.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "ecs/ecs.hpp"
#include "tsr_app_commands/command.hpp"
#include "ui/math.hpp"

namespace ui {
struct ComputedNode;
struct UiGlobalTransform;
}  // namespace ui

namespace tessarine::stage {

using Instant = std::chrono::steady_clock::time_point;

// The twelve zoom levels, ascending.
inline constexpr float kPresets[] = {0.1f, 0.25f, 0.33f, 0.5f, 0.67f, 0.75f,
                                     1.0f, 1.25f, 1.5f,  2.0f, 3.0f,  4.0f};
inline constexpr float kMinZoom = 0.1f;
inline constexpr float kMaxZoom = 4.0f;
inline constexpr auto kZoomSettle = std::chrono::milliseconds(180);

// A pointer a step script drives instead of the mouse.
struct ScriptedPointer {
  ui::Vec2 position{};
  bool pressed = false;
  bool shift = false;
  bool option = false;
  friend bool operator==(const ScriptedPointer&, const ScriptedPointer&) = default;
};

struct Stage {
  static constexpr const char* ecs_type_name = "tessarine::stage::Stage";

  // Absent: fit the whole slide into the preview area.
  std::optional<float> zoom;
  // The slide centre's offset from the preview area's centre while zoomed.
  ui::Vec2 pan{};
  // The same offset in fit mode, written by the preview layout.
  ui::Vec2 fit_offset{};
  // The display scale in use, written by the preview layout.
  float scale = 0.25f;
  std::optional<Instant> zoom_settle;
  std::optional<ui::Vec2> cursor;
  std::optional<ScriptedPointer> scripted_pointer;
  bool focused = false;
  bool crop_requested = false;
  std::optional<ecs::Entity> text_view;

  bool zoomed() const { return zoom.has_value(); }
  // `zoom_settle` while it lies after `now`.
  std::optional<Instant> pending_zoom(Instant now) const;
  void fit(Instant now);
  // One preset in (direction > 0) or out about the preview centre; false
  // when there is no further preset.
  bool step(int direction, Instant now);
  // Actual size about the preview centre.
  void zoom_100(Instant now);
  // To a scale, keeping the slide point under `point` (relative to the
  // preview area's centre) where it is.
  void zoom_to(Instant now, float target, ui::Vec2 point);
  // Keeps `pan` within reach of the bounds (slide units) for a slide and
  // preview area of these sizes; true when it moved.
  bool clamp_pan(ui::Rect bounds, ui::Vec2 slide_size, ui::Vec2 area_size);
  // The given point, else the cursor while a gesture is under way (none can
  // be yet).
  std::optional<ui::Vec2> gesture_pointer(std::optional<ui::Vec2> given) const { return given; }
  // The state dump's gesture line: "stage gesture none" while no gesture
  // is under way, which is always until the stage's gestures exist.
  std::string describe_gesture() const { return "stage gesture none"; }
};

// The state dump's line for a kept stage: "stage zoom 1.5" while zoomed.
std::optional<std::string> describe_kept(const Stage& stage);

// Zoom timing: the frame clock while time is stepped by hand, else the
// wall clock.
struct ZoomClock {
  static Instant now(const ecs::World& world);
};

// A laid-out node's rectangle in logical pixels.
ui::Rect logical_rect(const ui::ComputedNode& node, const ui::UiGlobalTransform& transform);

// A trackpad pinch: the magnification of this event (0.1 is 10 % larger).
struct PinchGesture {
  static constexpr const char* ecs_type_name = "tessarine::stage::PinchGesture";
  float delta = 0;
};

// Stage phase systems, chained in this order.
void track_cursor(ecs::World& world);
void wheel(ecs::World& world);
void focus(ecs::World& world);
// The stage's systems: the control panel's mount (BeforePanels) and its
// sync systems with the preview layout (Chrome); the stage chain (Stage
// phase); `Stage` itself and the pinch message.
class StagePlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "tessarine::stage::StagePlugin"; }
};

}  // namespace tessarine::stage
