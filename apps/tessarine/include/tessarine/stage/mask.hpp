// Mask mode: the author drags an element's (or group's) mask rectangle and
// its handles on the stage, or clicks another element to use as its matte.
// Nothing reaches the document before the mode is applied; the matte
// elements that matter to the selection are outlined with dashes. The mode
// record (`Mode`, `ShapeEdit`, `MattePick`) lives in tessarine/stage.hpp.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "deck_model/transform.hpp"
#include "ecs/ecs.hpp"
#include "tessarine/stage.hpp"
#include "tsr_document_session/session.hpp"

namespace deck_model {
struct Slide;
}
namespace tsr_deck {
struct SlideMap;
}
namespace tsr_design::tooltip {
struct CursorOverride;
}
namespace tessarine::state {
class Studio;
}

namespace tessarine::stage::mask {

// The grab radius of the handles, in display pixels.
inline constexpr float kHandlePixels = 8.0f;

// The mask rectangle of a shape edit placed on the slide: its centre
// through the frame, its size, the frame's scale, skew and rotation.
deck_model::Transform2d placement(const ShapeEdit& edit);

// The stage pointer's turn while a mask mode is on. `map` is the displayed
// slide's up-to-date map, or none; `point` in slide units, `scale` display
// pixels per slide unit.
void pointer(Mode& mode, bool held, bool press, bool over, const tsr_deck::SlideMap* map,
             tsr_design::tooltip::CursorOverride& cursor, deck_model::Vec2 point, float scale);

// The four edge edits ("mask.left" …) that make the stored mask fill the
// rectangle; 0 removes a key unless keyframes are recorded.
std::vector<tsr_document_session::PropEdit> edge_edits(const state::Studio& studio, std::uint64_t owner,
                                                       const ShapeEdit& edit);

// Ends the mode, applying it or not, with its status sentence.
void finish(std::optional<Mode>& slot, state::Studio& studio, tsr_design::tooltip::CursorOverride& cursor,
            bool apply);

// Shows the owner's matte at the dragged rectangle in the preview slide.
void preview(deck_model::Slide& slide, const Mode& mode);

// Marks every node of the mask overlay.
struct MaskOutline {
  static constexpr const char* ecs_type_name = "tessarine::stage::mask::MaskOutline";
};

struct HandleState {
  ecs::MessageCursor<tsr_app_commands::command::Command> cursor;
};
struct OverlayKey {
  ecs::Entity node{};
  std::vector<std::array<deck_model::Vec2, 4>> quads;
  std::vector<deck_model::Vec2> handles;
  bool shape = false;
  bool dark = false;
  friend bool operator==(const OverlayKey&, const OverlayKey&) = default;
};
struct OverlayState {
  std::optional<OverlayKey> drawn;
};

// EditMask, PickMatte, MaskApply, MaskKey and MaskCancel, Return and
// Escape, and the changes that end a mask mode.
void handle(ecs::World& world, ecs::Local<HandleState> state);
// The dashed outlines of mattes, and during a shape edit the rectangle with
// its eight handles.
void overlay(ecs::World& world, ecs::Local<OverlayState> state);

}  // namespace tessarine::stage::mask
