// The liquify brush: while it is on, each drag across the element becomes
// strokes in its liquify effect item's stored list, with the brush mode,
// radius and strength the item holds at that moment. Nothing is drawn while
// a stroke is captured; the warp shows when the effect renders again. The
// record (`Mode`) lives in tessarine/stage.hpp.
#pragma once

#include <cstdint>
#include <span>

#include "deck_model/transform.hpp"
#include "tessarine/stage.hpp"

namespace tsr_deck {
struct SlideMap;
}
namespace tsr_design::tooltip {
struct CursorOverride;
}
namespace tessarine::state {
class Studio;
}

namespace tessarine::stage::liquify {

// Starts painting on the element's liquify item, replacing a liquify mode
// already on; nothing when the conditions do not hold.
void begin(Stage& stage, state::Studio& studio, std::uint64_t element, std::uint64_t item);

// The document, slide and element in front are the mode's, and the item is
// still a liquify effect.
bool aligned(const Mode& mode, const state::Studio& studio);

// The stage pointer's turn every frame while the mode is on; a stroke is
// committed on the first frame after the button is released.
void pointer(Mode& mode, state::Studio& studio, bool held, bool press, bool usable, const tsr_deck::SlideMap* map,
             tsr_design::tooltip::CursorOverride& cursor, deck_model::Vec2 point);

// Turns the captured points into stored strokes.
void commit(const Mode& mode, state::Studio& studio, std::span<const deck_model::Vec2> points);

}  // namespace tessarine::stage::liquify
