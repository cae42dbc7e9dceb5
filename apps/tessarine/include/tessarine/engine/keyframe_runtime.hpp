// Keyframe playback while a deck is presented: every frame the tracks of
// the slide on screen are sampled at the time spent on it, the slide is
// converted again when the sampled values changed, the deck's look follows
// its look tracks, and the next cue's transition and automatic advance
// follow the keyframed transition properties. Time on a slide stands still
// during transitions and in the overview, and counts as 0 under reduced
// motion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "deck_model/deck.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_model/anim/build.hpp"
#include "tsr_model/keyframes/sampler.hpp"
#include "tsr_model/props.hpp"

namespace tsr_blocks {
class Block;
}
namespace tsr_model::deck {
struct Deck;
struct Slide;
}  // namespace tsr_model::deck
namespace tsr_scene {
struct Look;
}
namespace deck_runtime::present {
struct Presentation;
}
namespace tessarine::state {
class Studio;
}
namespace tessarine::engine {
class Engine;
struct PresentedSlide;
struct Presenting;
}  // namespace tessarine::engine

namespace tessarine::engine::keyframes {

// Whether any track of a slide has keys, and the largest last key frame.
struct Span {
  bool ends = false;
  std::uint32_t last_frame = 0;
  friend bool operator==(const Span&, const Span&) = default;
};

class Runtime {
 public:
  tsr_model::props::Props props;   // the base every sample starts from
  std::vector<Span> spans;         // per presented slide, transition tracks left out
  std::vector<bool> repeats;       // some such track repeats for ever
  std::vector<Span> edge_spans;    // with the slide's departure transition tracks
  std::vector<bool> edge_repeats;  // a repeating "auto-advance" or departure track
  std::vector<bool> looks;         // a "look." project track or a deck-effect track
  std::optional<std::size_t> visit;
  double seconds = 0.0;
  std::optional<std::pair<std::size_t, double>> edge;  // (slide, frame) last set
  std::size_t sampler_slide = 0;
  std::optional<tsr_model::keyframes::sample::Sampler> sampler;
  std::uint64_t conversions = 0;  // the presentation's version of the runtime
  std::uint64_t unchanged = 0;
  bool look_applied = false;
  bool reduced = false;
  bool flat = true;

  // None when nothing plays: no tracks and no theme animations, or no
  // slide with keys and no arrival transition track.
  static std::optional<Runtime> new_(const tsr_model::props::Props& props,
                                     const tsr_model::deck::Deck& deck,
                                     std::span<const PresentedSlide> presented);
  // The next update starts the slide's time at 0.
  void new_visit() { visit.reset(); }
  // Motion plays on the visited slide at `position` (always false with
  // `flag` set).
  bool motion_playing(std::size_t position, bool flag) const;
  // "keyframes visit {} · {:.2} s · {} conversions · {} frames unchanged".
  std::string describe() const;
};

// A slide converted again with sampled properties.
struct Sampled {
  deck_model::Slide slide;
  tsr_deck::SlideMap map;
  std::vector<tsr_model::anim::Step> steps;
  std::vector<float> durations;
};

// The deck is keyframed or its theme animates something.
bool animates(const tsr_model::props::Props& props);

Sampled convert_sampled(Engine& engine, const tsr_model::props::Props& props,
                        std::span<const tsr_blocks::Block> blocks,
                        const tsr_model::deck::Slide& slide);

// One presentation frame; a look to install when the sampled look changed.
std::optional<tsr_scene::Look> update(Presenting& presenting,
                                      deck_runtime::present::Presentation& presentation,
                                      Engine& engine, const state::Studio& studio,
                                      std::span<const tsr_blocks::Block> blocks, bool transition,
                                      float dt);

// The deck's look from these properties given to the presentation.
tsr_scene::Look apply_camera(deck_runtime::present::Presentation& presentation, Engine& engine,
                             const tsr_model::props::Props& props, std::size_t position,
                             const PresentedSlide& slide);

// Slides with project tracks take their values at frame 0 from the start.
void apply_project_overrides(const tsr_model::props::Props& props, Engine& engine,
                             std::span<const tsr_blocks::Block> blocks,
                             const tsr_model::deck::Deck& deck,
                             std::vector<PresentedSlide>& presented);

}  // namespace tessarine::engine::keyframes
