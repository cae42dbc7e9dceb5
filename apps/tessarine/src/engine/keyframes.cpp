/*
 * Produces the still state of an animated deck, with its tracks sampled at frame 0. `deck_at_zero`
 * samples the whole deck into one property store, and `poster` converts from that store, or from
 * the document's own when there is nothing to sample. Slides with project tracks then get a second
 * conversion, because one shared store cannot hold different project values for different slides.
 * An empty result from the sampling functions means the caller's properties can be used as they
 * are.
 */
#include "tessarine/engine/keyframes.hpp"

#include <algorithm>
#include <utility>

#include "tessarine/keyframes/sampling.hpp"
#include "tessarine/state.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/keyframes/sampler.hpp"
#include "tsr_model/keyframes/store.hpp"
#include "tsr_model/themes/theme.hpp"

namespace tessarine::engine::keyframes {

namespace {

using tsr_model::props::Owner;
using tsr_model::props::Props;
namespace kf = tsr_model::keyframes;
using ::tessarine::keyframes::sampling::slide_owners;

bool theme_animates(const Props& props) {
  const auto* theme = tsr_model::themes::chosen(props);
  if (theme == nullptr) return false;
  const auto* bundle = theme->bundle();
  return bundle != nullptr && !bundle->animations.empty();
}

bool has_project_track(const Props& props, std::span<const Owner> owners) {
  for (const auto& owner : owners)
    for (const auto& track : kf::playback_tracks(props, owner))
      if (track.address.is_project()) return true;
  return false;
}

}  // namespace

// Owners of all slides are collected, including those without playback, but a store is made only
// if at least one of them has some. Once one is found, the `||` spares the remaining owners the
// check.
std::optional<Props> deck_at_zero(const Props& props, const tsr_model::deck::Deck& deck) {
  if (!kf::has_any(props) && !theme_animates(props)) return std::nullopt;
  std::vector<Owner> owners;
  bool playback = false;
  for (const auto& slide : deck.slides) {
    for (const auto& owner : slide_owners(props, slide)) {
      playback = playback || kf::owner_has_playback(props, owner);
      owners.push_back(owner);
    }
  }
  if (!playback) return std::nullopt;
  return kf::sample::sampled_scoped(props, owners, std::nullopt, false, 0.0).first;
}

// Samples the slide's own owner alone, so tracks on its other owners do not take part.
std::optional<Props> final_effects_at_zero(const Props& props, std::uint64_t slide) {
  const Owner owner = Owner::slide(slide);
  if (!kf::owner_has_playback(props, owner)) return std::nullopt;
  return kf::sample::sampled(props, std::span(&owner, 1), 0.0).first;
}

tsr_deck::Converted poster(Engine& engine, const state::Studio& studio,
                           std::span<const tsr_blocks::Block> blocks, bool editing, bool flat) {
  const auto& props = studio->props;
  const auto& deck = studio->deck;
  const auto sampled = deck_at_zero(props, deck);
  // Only the document's own store has a revision that tells its changes.
  auto converted = engine.convert_deck_as(deck, blocks, sampled ? *sampled : props, editing,
                                          engine.reduce_motion(), flat,
                                          sampled ? std::nullopt : std::optional(studio->id.value));
  // A flat conversion keeps the deck-wide sample and skips the pass per slide.
  if (!sampled || flat) return converted;
  for (const auto& slide : deck.slides) {
    const auto owners = slide_owners(props, slide);
    if (!has_project_track(props, owners)) continue;
    // The converted slide is reached through its map, since its id differs from the document's
    // slide key. A slide without a map or a converted counterpart is passed over.
    const auto map = std::find_if(converted.maps.begin(), converted.maps.end(),
                                  [&](const auto& m) { return m.slide == slide.key; });
    if (map == converted.maps.end()) continue;
    auto shown = std::find_if(converted.deck.slides.begin(), converted.deck.slides.end(),
                              [&](const auto& s) { return s.id == map->render_slide; });
    if (shown == converted.deck.slides.end()) continue;
    // Sampling starts again from the document's properties with this slide's owners only, not from
    // the deck-wide sample.
    const auto own = kf::sample::sampled(props, owners, 0.0).first;
    auto again = engine.convert_slide(slide, blocks, own, false).slide;
    // What the deck's assembly decided for the slide stays: its identity
    // and where it sits.
    again.id = shown->id;
    again.placement = shown->placement;
    again.edge = shown->edge;
    again.fade = shown->fade;
    again.shadows = shown->shadows;
    again.screen = shown->screen;
    *shown = std::move(again);
  }
  return converted;
}

}  // namespace tessarine::engine::keyframes
