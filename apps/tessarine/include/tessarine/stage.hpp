// The stage: the slide preview of a document window used as a work
// surface. `Stage` holds its state (zoom and pan, the cursor, keyboard
// focus); this header has the zoom presets, the wheel, pinch and
// Ctrl-scroll zoom, pan limits and the plugin that places the stage's
// systems. Lengths are logical pixels; the display scale is logical pixels
// per slide unit (slides are 1920 × 1080 units).
//
// The gesture and mode records below are what the preview's overlays read;
// the pointer fills the drag and the marquee (stage/pointer.hpp), the rulers
// the dragged guide (stage/rulers.hpp), crop mode its record
// (stage/crop.hpp), mask mode, the liquify brush and the key picker theirs
// (stage/mask.hpp, stage/liquify.hpp, stage/key_picker.hpp).
#pragma once

#include <array>
#include <chrono>
#include <memory>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "deck_interact/snap.hpp"
#include "deck_model/ids.hpp"
#include "deck_model/math.hpp"
#include "deck_model/transform.hpp"

#include "ecs/ecs.hpp"
#include "ecs/task.hpp"
#include "tessarine/code_steps.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_model/framing.hpp"
#include "tsr_model/props.hpp"
#include "ui/math.hpp"

namespace ui {
struct ComputedNode;
struct UiGlobalTransform;
}  // namespace ui

namespace tsr_model::arrange {
enum class Axis : std::uint8_t;
}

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

// One element or group taking part in a gesture, as it was at the press.
struct Item {
  std::uint64_t id = 0;
  float x = 0, y = 0;  // its offset properties
  deck_model::Transform2d frame;
  float scale = 100;    // "scale", percent
  float rotation = 0;   // "rotation", degrees
  bool keeps_ratio = false;  // pictures, media, shapes, charts and groups
  bool is_group = false;
  friend bool operator==(const Item&, const Item&) = default;
};

// What a press grabs: the whole selection, one of the eight resize handles
// (signs -1 left or top, +1 right or bottom, 0 the middle) or the rotation
// handle.
struct Grab {
  enum class Kind : std::uint8_t { Move, Resize, Rotate };
  Kind kind = Kind::Move;
  std::int8_t hx = 0;
  std::int8_t hy = 0;

  static Grab move() { return {}; }
  static Grab resize(std::int8_t x, std::int8_t y) { return {Kind::Resize, x, y}; }
  static Grab rotate() { return {Kind::Rotate, 0, 0}; }
  // "Move", "Rotate" or "Resize(hx, hy)".
  std::string debug() const;
  // The CSS cursor name that shows this grab, hovering or dragging.
  std::string_view cursor(bool dragging) const;
  friend bool operator==(const Grab&, const Grab&) = default;
};

// An element drag under way (move, resize or rotate), captured at the press.
struct Drag {
  // Set for a drag begun by the second press of a double click.
  std::optional<std::uint64_t> pressed_element;
  std::vector<Item> items;
  deck_interact::snap::SnapLines snap;
  deck_model::Vec2 start{};
  // The union of the items' bounding boxes.
  deck_model::Vec2 low{}, high{};
  deck_model::Transform2d frame;
  // The pointer travelled far enough to apply the drag; an undo group is open.
  bool moved = false;
  Grab grab;
};

// A marquee selection under way: its corners in slide units (the
// selection it adds to stays with the pointer).
struct Marquee {
  ui::Vec2 start{};
  ui::Vec2 current{};
  friend bool operator==(const Marquee&, const Marquee&) = default;
};

namespace rulers {
// A ruler guide being dragged.
struct GuideDrag {
  // Where the grabbed guide was; none for a new guide pulled from a ruler.
  std::optional<float> grabbed_at;
  float position = 0;  // slide units, where a drop would put it
  ui::Vec2 press{};    // logical window pixels, where the drag began
  tsr_model::arrange::Axis axis{};
  bool droppable = false;  // releasing now keeps the guide
  bool moved = false;
  friend bool operator==(const GuideDrag&, const GuideDrag&) = default;
};
}  // namespace rulers

// The stage modes, each held while the author works on one element.
namespace crop {
// What a crop drag holds: the picture behind the window, or one of the
// window's eight handles (signs -1 left or top, +1 right or bottom, 0 the
// middle).
struct CropGrab {
  enum class Kind : std::uint8_t { Picture, Handle };
  Kind kind = Kind::Picture;
  std::int8_t hx = 0;
  std::int8_t hy = 0;
  friend bool operator==(const CropGrab&, const CropGrab&) = default;
};

// One crop under way. The edit's rectangles are in the picture layer's own
// unscaled frame (origin at its top-left corner); `transform` places that
// frame on the slide with the enclosing groups' offsets added.
struct CropMode {
  // The element's own placement properties when the crop began.
  std::vector<std::pair<std::string, tsr_model::props::PropValue>> geometry;
  std::uint64_t element = 0;
  deck_model::LayerId layer;
  tsr_model::framing::CropEdit initial;
  tsr_model::framing::CropEdit edit;
  std::optional<CropGrab> grab;
  deck_model::Vec2 press_point{};
  tsr_model::framing::CropEdit press_edit;
  deck_model::Transform2d transform;
  deck_model::Transform2d placement;
  bool apply_requested = false;
  bool cancel_requested = false;

  bool dragging() const { return grab.has_value(); }
  // The slide point of a handle of the window.
  deck_model::Vec2 handle_point(std::int8_t hx, std::int8_t hy) const;
  // Where the whole picture and the window lie on the slide.
  deck_model::Transform2d full() const;
  deck_model::Transform2d window() const;
  // What a press at the slide point would grab; tolerances in logical
  // pixels divided by `scale`.
  std::optional<CropGrab> grab_at(deck_model::Vec2 point, float scale) const;
  // An arrow-key step in slide units: pans the picture, or with `resize`
  // moves the window's right and bottom edges.
  void nudge(bool resize, float dx, float dy);
  friend bool operator==(const CropMode&, const CropMode&) = default;
};
}  // namespace crop
namespace mask {
// A shape drag under way: the press in the owner's frame, the handle's
// directions (both 0 for the whole rectangle) and the rectangle then.
struct MaskDrag {
  deck_model::Vec2 press{};
  std::int8_t hx = 0;
  std::int8_t hy = 0;
  tsr_model::framing::Rect rect;
  friend bool operator==(const MaskDrag&, const MaskDrag&) = default;
};
// Editing the mask's rectangle, in the owner's own unscaled frame.
struct ShapeEdit {
  tsr_model::framing::Mask mask;
  std::optional<MaskDrag> drag;
  tsr_model::framing::Rect initial;
  tsr_model::framing::Rect rect;
  deck_model::Transform2d frame;
  friend bool operator==(const ShapeEdit&, const ShapeEdit&) = default;
};
// Choosing another element as the owner's matte.
struct MattePick {
  std::optional<std::uint64_t> hovered;
  std::optional<std::uint64_t> picked;
  friend bool operator==(const MattePick&, const MattePick&) = default;
};
struct Mode {
  std::variant<ShapeEdit, MattePick> kind;
  std::vector<std::pair<std::string, tsr_model::props::PropValue>> geometry;
  std::uint64_t owner = 0;  // the element or group whose mask is edited
  std::uint64_t selected = 0;
  std::uint64_t slide = 0;
  std::uint64_t session = 0;
  bool apply_requested = false;
  bool cancel_requested = false;

  bool dragging() const {
    const auto* shape = std::get_if<ShapeEdit>(&kind);
    return shape != nullptr && shape->drag.has_value();
  }
  // A handle's slide point during a shape edit.
  std::optional<deck_model::Vec2> handle_point(std::int8_t hx, std::int8_t hy) const;
  friend bool operator==(const Mode&, const Mode&) = default;
};
}  // namespace mask
namespace liquify {
// Painting liquify strokes on one element's liquify effect item.
struct Mode {
  // The element's placement size at the press that began the stroke.
  deck_model::Vec2 size{};
  // The stroke being captured, in the element's UV space.
  std::optional<std::vector<deck_model::Vec2>> stroke;
  std::uint64_t session = 0;
  std::uint64_t slide = 0;
  std::uint64_t element = 0;
  std::uint64_t item = 0;
  friend bool operator==(const Mode&, const Mode&) = default;
};
}  // namespace liquify
namespace key_picker {
// The sampled colour of one request: red, green, blue bytes, or none.
using Sample = std::optional<std::array<std::uint8_t, 3>>;
// Picking a keying colour from the stage for a picture or video element.
struct Mode {
  std::uint64_t session = 0;
  std::uint64_t slide = 0;
  std::uint64_t revision = 0;
  std::uint64_t element = 0;
  std::uint64_t item = 0;
  deck_model::LayerId layer;
  // The sample request in flight (shared so the stage stays copyable).
  std::shared_ptr<ecs::Receiver<Sample>> reply;
  // A click waiting to become a sample request, in slide units.
  std::optional<deck_model::Vec2> click;
  bool cancel = false;
};
}  // namespace key_picker
namespace code {
using CodeRect = std::array<float, 4>;  // x, y, width, height in slide units
// A code walkthrough gesture on the stage.
struct CodeDrag {
  // Dragging one end of an arrow mark: `end` is its destination ("to").
  struct Arrow {
    std::uint64_t mark = 0;
    deck_model::Vec2 origin{};
    deck_model::Vec2 current{};
    bool end = false;
    friend bool operator==(const Arrow&, const Arrow&) = default;
  };
  // Selecting code by dragging across tokens.
  struct Select {
    deck_model::Vec2 start{};
    deck_model::Vec2 current{};
    friend bool operator==(const Select&, const Select&) = default;
  };
  // Moving a label; `slot` is the placement it snaps to, none when free.
  struct Label {
    std::vector<std::pair<std::string, CodeRect>> slots;
    std::uint64_t mark = 0;
    deck_model::Vec2 press{};
    CodeRect initial{};
    CodeRect anchor{};
    CodeRect current{};
    std::optional<std::string> slot;
    float unit = 0;
    friend bool operator==(const Label&, const Label&) = default;
  };
  std::variant<Arrow, Select, Label> kind;
  friend bool operator==(const CodeDrag&, const CodeDrag&) = default;
};
// The last click on a code label, to tell a double click.
struct LabelClick {
  bool set = false;
  std::uint64_t mark = 0;
  double time = 0;  // seconds of the stage clock
  friend bool operator==(const LabelClick&, const LabelClick&) = default;
};
}  // namespace code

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
  // The open on-stage text draft's view.
  std::optional<ecs::Entity> text_view;

  // Gestures.
  std::optional<Drag> drag;
  std::optional<Marquee> marquee;
  // The snap lines shown during a drag.
  std::vector<deck_interact::snap::Guide> guides;
  std::optional<rulers::GuideDrag> guide_drag;

  // Modes; at most one is entered at a time.
  std::optional<crop::CropMode> crop;
  std::optional<mask::Mode> mask;
  std::optional<liquify::Mode> liquify;
  std::optional<key_picker::Mode> key_picker;
  // Where a code arrow waiting for its destination would point now.
  std::optional<code_steps::Aiming> code_aim;
  std::optional<code::CodeDrag> code_drag;
  code::LabelClick label_click;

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
  // The given point, else the cursor while a gesture is under way.
  std::optional<ui::Vec2> gesture_pointer(std::optional<ui::Vec2> given) const {
    if (given || !(drag || marquee || guide_drag || (crop && crop->dragging()) ||
                   (mask && mask->dragging())))
      return given;
    return cursor;
  }
  // The state dump's gesture line: "stage gesture " and the drag ("drag
  // Move · moved"), "marquee", the dragged guide ("guide Horizontal at 540"),
  // "crop drag", "mask drag" or "none".
  std::string describe_gesture() const;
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
