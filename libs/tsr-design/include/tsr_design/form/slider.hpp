// Sliders and scrub handles: a press on a slider's track and the moves of
// that pointer set the value under it; dragging a scrub handle (a row
// label, a number field's label) steps the value every 3 px. Escape in a
// slider's entry field cancels the typed number.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "ecs/ecs.hpp"
#include "tsr_design/form/controls.hpp"
#include "tsr_design/form/spec.hpp"
#include "ui/editable.hpp"
#include "ui/focus.hpp"
#include "ui/picking.hpp"
#include "window/input.hpp"

namespace tsr_design::form {

struct SliderDrag {
  std::optional<spec::FormScope> scope{};
  ui::PointerId pointer{};
  field::FieldId key{};
  double min = 0, max = 0, step = 0;
  // Logical window px, measured when the drag began.
  float left = 0, width = 0;
  spec::FormEdit edit(float x) const;
};

struct SliderGesture {
  static constexpr std::string_view ecs_type_name = "tsr_design::form::SliderGesture";
  std::optional<SliderDrag> drag{};
  std::vector<spec::FormEdit> pending{};
};

struct Scrub {
  static constexpr std::string_view ecs_type_name = "tsr_design::form::Scrub";
  // Only during a drag that began on a mixed value: the steps already sent.
  std::optional<double> last_step{};
  field::FieldId key{};
  double min = 0, max = 0, step = 0;
  double start = 0;
};

// The press handler of a slider track (primary button only).
void slider_press(ecs::Trigger<ui::Pointer<ui::Press>>& trigger, ecs::World& world);
// The system: sends the queued press edits, then one edit per move of the
// dragging pointer until its primary button is released.
void track_slider(ecs::World& world, ecs::Local<ecs::MessageCursor<ui::PointerInput>> cursor);

// Makes `entity` a scrub handle.
void scrub_handle(ecs::World& world, ecs::Entity entity, Scrub scrub);
// The scrub a row's label gets: number and slider rows, stepper presets.
std::optional<Scrub> scrub_for(const spec::RowSpec& row);
// What one drag event of a handle sends: a `FormEdit`, a `FormStep` or
// nothing; updates `last_step` of a mixed drag.
struct ScrubSend {
  std::optional<double> value{};  // a FormEdit of this number
  std::optional<double> delta{};  // a FormStep of this amount
};
ScrubSend scrub_drag(Scrub& scrub, float distance_x, bool shift);
// The value a drag starts from.
void scrub_start(Scrub& scrub, const spec::Shown& shown);

// Observer on a slider's entry field: Escape restores it and leaves it.
void cancel_slider_on_escape(ecs::Trigger<ui::FocusedInput<window::KeyboardInput>>& trigger, ecs::World& world);
// Drops the field's queued keystrokes and shows `last` again.
void reset_slider_field(ecs::World& world, ecs::Entity entity, std::optional<double> last);

}  // namespace tsr_design::form
