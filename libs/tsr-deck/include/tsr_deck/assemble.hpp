// The deck converter's driver after the slide layout: what turns laid-out
// render slides into a playable render deck. The slide steps give each
// render slide its speaker notes and the slide-level warnings (an unknown
// transition, settings whose drawing is not built); the deck steps add the
// stable identifiers, the camera and one cue per slide that is not skipped.
// Pure: every call builds a new result from its inputs.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "deck_model/cue.hpp"
#include "deck_model/deck.hpp"
#include "tsr_model/anim/build.hpp"
#include "tsr_deck/spatial.hpp"
#include "tsr_deck/warning.hpp"

namespace tsr_model::props {
class Props;
}
namespace tsr_model::deck {
struct Deck;
struct Element;
struct Slide;
}  // namespace tsr_model::deck

namespace tsr_deck {

// The stable identifier of "tsr-slide:{id}".
deck_model::SlideId slide_id(std::uint64_t slide);
deck_model::CueId cue_id(std::uint64_t slide);
deck_model::CameraId camera_id();  // of "tsr-camera"
deck_model::DeckId deck_id();      // of "tsr-deck"

// The animation scope of an element: the slide's master and the element's
// kind and heading level.
tsr_model::anim::Scope scope(const tsr_model::props::Props& props, const tsr_model::deck::Slide& slide,
                             const tsr_model::deck::Element& element);
// True exactly for the property keys that name surface image maps (exact,
// case-sensitive).
bool surface_image_key(std::string_view key);

// The slide's own "notes", then each code element's walkthrough step notes
// as "Code step {n}: {text}", paragraphs apart.
std::string notes(const tsr_model::props::Props& props, const tsr_model::deck::Slide& slide);

// The warnings of one slide that do not come from its layout, in order: the
// unknown transition (never on a skipped slide), then the theme art that is
// not drawn. `position` is the slide's place in the authored deck.
std::vector<Warning> slide_warnings(const tsr_model::props::Props& props, const tsr_model::deck::Slide& slide,
                                    std::size_t position);
// Notes and slide warnings applied to one laid-out render slide.
void finish_slide(const tsr_model::props::Props& props, const tsr_model::deck::Slide& slide, std::size_t position,
                  deck_model::Slide& render, std::vector<Warning>& warnings);

// The one camera of a flat deck: framing the first slide with a vertical
// field of view of 30 degrees, named "Slides".
deck_model::CameraSpec slides_camera(const deck_model::Slide& first);

// One cue per slide that is not skipped: a click, or a timer of the last
// "auto-advance" seconds before it (never for the first cue); the slide's
// plane transition, reduced when `reduce_motion` is set.
std::vector<deck_model::Cue> cues(const tsr_model::props::Props& props,
                                  std::span<const tsr_model::deck::Slide> slides, deck_model::CameraId camera,
                                  bool reduce_motion);

struct Assembled {
  deck_model::Deck deck;
  std::vector<Warning> warnings;  // in slide order
};

// `laid_out` holds one render slide per authored slide, in order. A spatial
// arrangement (decided against `catalogue`) is not placed yet: the deck stays
// flat and slide 1 says so once.
Assembled assemble(const tsr_model::deck::Deck& deck, const tsr_model::props::Props& props,
                   std::vector<deck_model::Slide> laid_out, bool reduce_motion,
                   std::span<const spatial::Layout> catalogue = spatial::layouts());

}  // namespace tsr_deck
