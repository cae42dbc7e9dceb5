// What a press on the stage grabs and selects: the selection frame's
// handles, the marquee's catch and the double-click rule. Points are in
// slide units; "scale" is logical pixels per slide unit, so tolerances stay
// the same on screen at any zoom.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "deck_model/transform.hpp"
#include "tessarine/stage.hpp"
#include "tsr_model/anim/build.hpp"
#include "ui/math.hpp"

namespace tsr_deck {
struct ElementMap;
}

namespace tessarine::stage {

// Where handles sit from a pointer's distance to the selection frame.
inline constexpr float kGrabRadius = 7.0f;  // a press this close grabs a handle

// Handles sit where `handle_point` and `rotate_point` (stage/preview3d.hpp)
// put them.
// The rotation handle first, then the corners, then the edges; being inside
// the frame is no grab (moving comes from the hit test).
std::optional<Grab> grab_at(const deck_model::Transform2d& frame, deck_model::Vec2 point,
                            float scale);

// The axis-aligned box around the frame's four corners: minimum, maximum.
std::pair<deck_model::Vec2, deck_model::Vec2> bounds(const deck_model::Transform2d& frame);

// The ids of the entries whose bounds touch or overlap the rectangle the
// two corners span, in map order.
std::vector<std::uint64_t> in_marquee(std::span<const tsr_deck::ElementMap> entries,
                                      deck_model::Vec2 a, deck_model::Vec2 b);

// The first click of a possible double click.
struct Click {
  std::uint64_t element = 0;
  double time = 0;  // seconds of the real-time clock
  ui::Vec2 cursor{};  // logical pixels
  friend bool operator==(const Click&, const Click&) = default;
};
inline constexpr double kDoubleClickSeconds = 0.4;
inline constexpr float kDoubleClickPixels = 4.0f;
// A press on the same element within 0.4 s and 4 logical pixels (both
// strictly) of the first click.
bool is_double_click(const std::optional<Click>& last, std::uint64_t element, double now,
                     ui::Vec2 cursor);

// A press travels this many logical pixels (strictly more) before it drags.
inline constexpr float kDragThreshold = 3.0f;
bool travelled(deck_model::Vec2 start, deck_model::Vec2 point, float scale);

}  // namespace tessarine::stage

namespace tsr_deck {
struct SlideMap;
}
namespace tsr_document_session {
struct SessionState;
}
namespace tsr_blocks {
class Editor;
}
namespace tessarine::state {
class Studio;
}

namespace tessarine::stage {

// The element's own number for the key, else the deck's "element." default
// for it, else `fallback`.
float el_num(const tsr_document_session::SessionState& session, std::uint64_t id,
             std::string_view key, float fallback);
// Sets "x" and "y" together, rounded to whole units; 0 removes the
// element's own value unless the deck has a default for that key.
void write_offset(tsr_document_session::SessionState& session, std::uint64_t id, float x, float y);

// The drag of the current selection grabbed at `point`; none without a
// selection frame.
std::optional<Drag> begin_drag(const tsr_document_session::SessionState& session,
                               const tsr_deck::SlideMap& map,
                               std::span<const std::uint64_t> selected, deck_model::Vec2 point,
                               Grab grab, bool guides_shown);
// Writes the drag's properties for the pointer at `point`, computed from
// what the drag captured; answers the snap guides to show.
std::vector<deck_interact::snap::Guide> apply(const Drag& drag,
                                              tsr_document_session::SessionState& session,
                                              bool shift, bool option, bool snapping,
                                              deck_model::Vec2 point, float scale);

// Makes these elements the stage selection through the editor, the current
// element first when it is among them; an empty list leaves only the
// current element, or nothing.
void select_ids(state::Studio& studio, tsr_blocks::Editor& editor,
                std::span<const std::uint64_t> ids);

// This frame's pointer: the scripted pointer when there is one, else the
// primary window's cursor (the remembered one while a gesture is under way
// and the cursor left the window) and the left button; `press` is the
// button's down edge.
struct Input {
  std::optional<ui::Vec2> cursor;
  bool pressed = false;
  bool press = false;
  bool shift = false;
  bool option = false;
};
Input read_input(ecs::World& world, const Stage& stage, bool was_pressed);

// A solo build preview the pointer has seen: which build, and the stage
// selection when it was noticed.
struct SoloWatch {
  std::uint64_t element = 0;
  tsr_model::anim::Phase phase = tsr_model::anim::Phase::In;
  std::vector<std::uint64_t> selection;
};

// The pointer's memory between frames.
struct PointerState {
  // (session id, current slide key, editor revision) of the gestures' start.
  std::optional<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>> key;
  std::optional<Click> last_click;
  // The selection a marquee under way adds to.
  std::vector<std::uint64_t> marquee_base;
  bool panning = false;
  ui::Vec2 pan_from{};
  bool was_pressed = false;
  std::optional<SoloWatch> solo_watch;
};

// Turns the primary button and the cursor (or a scripted pointer) into
// stage gestures: drags, the marquee, click and Shift-click selection,
// double clicks and the space-bar pan.
void pointer(ecs::World& world, ecs::Local<PointerState> state);

}  // namespace tessarine::stage
