// Moving the editor's live preview between slides and build steps, and the
// preview slide's width.
#pragma once

#include <cstdint>

#include "tessarine/preview/playback.hpp"

namespace tsr_blocks {
class Editor;
}
namespace tessarine::state {
class Studio;
}

namespace tessarine::preview {

// Steps by hand: that many steps fully built (clamped to the slide's steps).
void jump_to_step(Playback& playback, std::uint32_t step);
// The next step plays; from everything built back to nothing built.
void advance(Playback& playback);
// The step plays backward; from nothing built round to everything built.
void step_back(Playback& playback);

// Selects the slide at the index clamped to the deck (a negative index is
// the first). Transitions into the selected slide are not built yet: a
// transition request only keeps the current slide's preview as it is.
void select_slide(state::Studio& studio, Playback& playback, tsr_blocks::Editor& editor,
                  std::int64_t index, bool with_transition);

// The preview slide's width in logical pixels: 16:9 within the stage, 42 px
// of margin across, the timeline row's height and 14 px kept below it,
// never narrower than 80 px.
float slide_width(float width, float height, float top, float timeline);

}  // namespace tessarine::preview
