// Moving the editor's live preview between slides and build steps, and the
// preview slide's width.
#pragma once

#include <cstddef>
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
// the first); with a transition the preview plays the move into it and the
// builds wait for it to end.
void select_slide(state::Studio& studio, Playback& playback, tsr_blocks::Editor& editor,
                  std::int64_t index, bool with_transition);
void goto_slide(state::Studio& studio, Playback& playback, tsr_blocks::Editor& editor,
                std::int64_t index, bool with_transition);

// Whether a transition blends the two slides' pictures over some time.
bool animates(const deck_model::Transition& transition);
// The move into the slide at `index`: a flat push in the direction a
// spatial deck's flight stands for, else the slide's own transition (with
// its scene entrances, unless motion is reduced).
void start_transition_at(const state::Studio& studio, Playback& playback, std::size_t index,
                         bool spatial);
void start_content_transition(const state::Studio& studio, Playback& playback, std::size_t index);
// The move into the next slide, which the preview shows for its length
// (0.35 s when the slide has no transition of its own).
void preview_next_transition(const state::Studio& studio, Playback& playback);
// Plays the current slide's builds from the start, with its transition when
// asked; a slide without builds but with scripts plays its scripts.
void play_slide(state::Studio& studio, Playback& playback, bool with_transition);
// One slide on (+1) or back (-1) as a presentation would: the slide's own
// transition and scene entrances, none under reduced motion, none between
// planes of a spatial deck (the camera's move).
void step_project_slide(state::Studio& studio, Playback& playback, tsr_blocks::Editor& editor,
                        std::int64_t step);
// One frame of the running transition from `from` to `to`.
deck_model::Slide transition_frame(const Playback& playback, deck_model::Slide from,
                                   deck_model::Slide to);

// The preview slide's width in logical pixels: 16:9 within the stage, 42 px
// of margin across, the timeline row's height and 14 px kept below it,
// never narrower than 80 px.
float slide_width(float width, float height, float top, float timeline);

}  // namespace tessarine::preview
