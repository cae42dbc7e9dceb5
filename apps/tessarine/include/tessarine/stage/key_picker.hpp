// The key picker: the author clicks the green screen of a picture or video
// on the stage and the colour under the pointer, read from the shown media
// frame, becomes the colour keyer's "key". While picking, the preview shows
// the media without its effects. The record (`Mode`) lives in
// tessarine/stage.hpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "deck_model/transform.hpp"
#include "ecs/ecs.hpp"
#include "tessarine/stage.hpp"
#include "tsr_model/deck.hpp"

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

namespace tessarine::stage::key_picker {

// Pictures and videos (not webcams, windows, screens, web pages or models).
bool supports(const tsr_model::deck::ElementKind& kind);

// The mode still belongs to the document, slide, text revision, element
// and keyer item in front.
bool aligned(const Mode& mode, const state::Studio& studio);

// The stage pointer's turn while picking: the crosshair over the element
// and a click remembered for the handler. `press` and `map` only when the
// point is usable.
void pointer(Mode& mode, bool press, const tsr_deck::SlideMap* map,
             tsr_design::tooltip::CursorOverride& cursor, deck_model::Vec2 point);

// The shown media without its effects.
void preview(deck_model::Slide& slide, const Mode& mode);

// "#" and the three bytes as upper-case hexadecimal pairs.
std::string key_text(std::uint8_t r, std::uint8_t g, std::uint8_t b);

struct HandleState {
  ecs::MessageCursor<tsr_app_commands::command::Command> cursor;
};
// PickKeyColor, the sample requests and their answers, Escape and the
// changes that end the picker.
void handle(ecs::World& world, ecs::Local<HandleState> state);

}  // namespace tessarine::stage::key_picker
