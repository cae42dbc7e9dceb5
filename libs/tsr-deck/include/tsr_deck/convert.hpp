// The deck converter: the authored document (the derived slides and their
// elements, the block list and the property store) into the render deck
// that the compositor and the player draw, with one slide map per slide and
// the conversion warnings. Each slide is laid out, given its speaker notes
// and its slide-level warnings; the deck gets stable identifiers, its
// cameras and one cue per slide that is not skipped. A spatial deck places
// every slide on its plane with a camera of its own, shows its flat slides
// on screen and flies the camera between places. Pure: nothing is kept
// between calls but what the caller keeps in a `SlideCache`, and problems
// become warnings next to a complete result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "deck_model/cue.hpp"
#include "deck_model/deck.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_deck/scene.hpp"
#include "tsr_deck/spatial.hpp"
#include "tsr_model/anim/build.hpp"
#include "tsr_model/props/value.hpp"

namespace tsr_blocks {
class Block;
}
namespace tsr_model::props {
class Props;
}
namespace tsr_model::deck {
struct Deck;
struct Element;
struct Slide;
}  // namespace tsr_model::deck
namespace tsr_deck::layout {
struct ConvertContext;
}

namespace tsr_deck {

struct ConvertedSlide {
  deck_model::Slide slide;
  SlideMap map;
  std::vector<Warning> warnings;  // in the order the stages made them
};

struct Converted {
  deck_model::Deck deck;
  std::vector<SlideMap> maps;     // one per authored slide, skipped ones too
  std::vector<Warning> warnings;  // in slide order
  scene::Dressing dressing;       // empty unless the deck is spatial
};

// One slide: its layout, then its notes and slide-level warnings. The
// engine bridge calls it alone for the slide being edited.
ConvertedSlide convert_slide(const tsr_model::deck::Slide& slide, std::span<const tsr_blocks::Block> blocks,
                             const tsr_model::props::Props& props, layout::ConvertContext& context);
// The whole deck.
Converted convert(const tsr_model::deck::Deck& deck, std::span<const tsr_blocks::Block> blocks,
                  const tsr_model::props::Props& props, layout::ConvertContext& context);

// Converted slides kept from one conversion of a deck for the next: a
// slide whose own blocks (its separator too) and slide record are as
// before, in a document whose outline (each block's id, kind, indent and
// whether it is a separator, and the whole of its headings and code, which
// other slides read) is as before, is copied instead of converted again.
// Everything else a conversion reads (the properties, pictures, fonts,
// flags) must stand behind `context_key`, with the property store's
// revision: any change of either converts every slide again.
class SlideCache {
 public:
  SlideCache();
  ~SlideCache();
  SlideCache(SlideCache&&) noexcept;
  SlideCache& operator=(SlideCache&&) noexcept;

  // Slides of the last conversion copied from the cache, and converted.
  std::size_t kept() const;
  std::size_t made() const;

  struct State;

 private:
  friend Converted convert(const tsr_model::deck::Deck&, std::span<const tsr_blocks::Block>,
                           const tsr_model::props::Props&, layout::ConvertContext&, SlideCache&, std::uint64_t);
  std::unique_ptr<State> state_;
};
// The whole deck, its unchanged slides from `cache`, which then holds this
// conversion's slides.
Converted convert(const tsr_model::deck::Deck& deck, std::span<const tsr_blocks::Block> blocks,
                  const tsr_model::props::Props& props, layout::ConvertContext& context, SlideCache& cache,
                  std::uint64_t context_key);

// The deck's own steps over converted slides (one per authored slide, in
// order): identifiers, the cameras and the cues; in a spatial deck the
// placement of every slide, its finish and the dressing.
Converted assemble(const tsr_model::deck::Deck& deck, const tsr_model::props::Props& props,
                   std::vector<ConvertedSlide> slides, bool reduce_motion);

deck_model::CueId cue_id(std::uint64_t slide);  // of "tsr-cue:{id}"
deck_model::CameraId camera_id();               // of "tsr-camera"
deck_model::DeckId deck_id();                   // of "tsr-deck"

// The animation scope of an element: the slide's master and the element's
// kind and heading level.
tsr_model::anim::Scope scope(const tsr_model::props::Props& props, const tsr_model::deck::Slide& slide,
                             const tsr_model::deck::Element& element);
// True exactly for the property keys that name surface image maps (exact,
// case-sensitive).
bool surface_image_key(std::string_view key);

// The effective style value of an element or group. A group: its own stored
// value (theme expressions expanded), else what its "style" text says. An
// element: the layout's element value, else, with its slide, the theme's
// value for the slide's master and the element's kind.
std::optional<tsr_model::props::PropValue> element_style_value(const tsr_model::props::Props& props,
                                                               const tsr_model::deck::Slide* slide,
                                                               std::uint64_t id, std::string_view key);

// The slide's own "notes", then each code element's walkthrough step notes
// as "Code step {n}: {text}", paragraphs apart.
std::string notes(const tsr_model::props::Props& props, const tsr_model::deck::Slide& slide);

// The warnings of one slide that its layout does not make: an unknown
// transition, never on a skipped slide; in a spatial deck also a named
// effect that a camera flight replaces. `blocks` tell which slide comes
// before this one.
std::vector<Warning> slide_warnings(const tsr_model::props::Props& props, const tsr_model::deck::Slide& slide,
                                    std::span<const tsr_blocks::Block> blocks = {});
// Notes and slide warnings applied to one laid-out slide.
void finish_slide(const tsr_model::props::Props& props, const tsr_model::deck::Slide& slide,
                  ConvertedSlide& converted, std::span<const tsr_blocks::Block> blocks = {});

// The one camera of a flat deck: framing the first slide with a vertical
// field of view of 30 degrees, named "Slides".
deck_model::CameraSpec slides_camera(const deck_model::Slide& first);

// One cue per slide that is not skipped: a click, or a timer of the last
// "auto-advance" seconds before it (never for the first cue); the slide's
// plane transition, reduced when `reduce_motion` is set.
std::vector<deck_model::Cue> cues(const tsr_model::props::Props& props,
                                  std::span<const tsr_model::deck::Slide> slides, deck_model::CameraId camera,
                                  bool reduce_motion);

// How the deck's cues play in time, one entry per cue, for a movie export.
struct CueTiming {
  bool auto_ = false;  // advances to the next cue by itself after `delay`
  float delay = 0.0F;  // seconds
  std::size_t slide = 0;  // the authored slide's position
  float transition_duration = 0.0F;  // after the reduced-motion substitution
  friend bool operator==(const CueTiming&, const CueTiming&) = default;
};
// A slide's "auto-advance" is written when the next cue is made, so a slide
// followed only by skipped slides never advances by itself.
std::vector<CueTiming> cue_timings(const tsr_model::deck::Deck& deck, const tsr_model::props::Props& props,
                                   bool reduce_motion);

}  // namespace tsr_deck
