// The moving parts of a presentation that play by themselves, keyframes
// and animated SVG pictures, as the presentation's start, drive and pacer
// call them: one call at each point.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "deck_model/deck.hpp"

namespace ecs {
class World;
}
namespace tsr_blocks {
class Block;
}
namespace deck_runtime::present {
struct Presentation;
}
namespace tessarine::state {
class Studio;
}

namespace tessarine::engine {

class Engine;
struct Presenting;
struct KeyframeSpan;

// The slide spans of the keyframe tracks; slides outside the session get
// empty spans.
std::vector<KeyframeSpan> keyframe_spans(const Presenting& presenting, const state::Studio& studio);

// At the start, before the runtime's deck is made: the keyframe runtime,
// the slides' project overrides and the spans.
void start_keyframes(Presenting& presenting, Engine& engine, const state::Studio& studio,
                     std::span<const tsr_blocks::Block> blocks);
// At the start, once pictures are loaded: the SVG players and the set of
// animated pictures.
void start_svg_playback(Presenting& presenting, Engine& engine, const state::Studio& studio,
                        std::span<const tsr_blocks::Block> blocks);
// The presentation arrived at (or jumped to) its current slide: its SVG
// players restart, a new keyframe visit begins.
void motion_arrived(Presenting& presenting);
// Once per drive frame after stepping: keyframes sampled, the look
// installed when it changed, the slide's time, flags refreshed when the
// runtime re-converted a slide, the SVG players of other slides let go.
void motion_frame(ecs::World& world, Presenting& presenting,
                  deck_runtime::present::Presentation& presentation, bool transition, float dt);
// The current slide shows an animated SVG picture: its surface is written
// every frame.
bool shows_animated_svg(const Presenting& presenting);
// The SVG players advanced on the current slide's frame about to be
// written.
void motion_surface(ecs::World& world, Presenting& presenting, deck_model::Slide& frame,
                    bool transition, double dt);
// Keyframes or an animated SVG keep frames coming.
bool motion_busy(const ecs::World& world, const Presenting& presenting);
// The presentation ends: the frame images go.
void motion_end(ecs::World& world, Presenting& presenting);

}  // namespace tessarine::engine
