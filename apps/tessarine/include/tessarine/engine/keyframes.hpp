// The deck posed at keyframe time zero: what exports, cover pictures, the
// version history and other stills of a deck show. Every keyframed value
// takes its first frame; a slide's project tracks (look, final effects)
// hold on that slide only.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "tessarine/engine.hpp"
#include "tsr_model/props.hpp"

namespace tsr_model::deck {
struct Deck;
struct Slide;
}  // namespace tsr_model::deck

namespace tessarine::engine::keyframes {

// The store with the tracks of every slide's owners sampled at frame 0;
// none when nothing in the deck is keyframed (nor animated by its theme).
std::optional<tsr_model::props::Props> deck_at_zero(const tsr_model::props::Props& props,
                                                    const tsr_model::deck::Deck& deck);
// The store with that slide's own tracks sampled at frame 0; none when the
// slide has no playback tracks.
std::optional<tsr_model::props::Props> final_effects_at_zero(const tsr_model::props::Props& props,
                                                             std::uint64_t slide);
// The whole deck converted at keyframe time zero, with the caller's flags.
tsr_deck::Converted poster(Engine& engine, const state::Studio& studio,
                           std::span<const tsr_blocks::Block> blocks, bool editing, bool flat);

}  // namespace tessarine::engine::keyframes
