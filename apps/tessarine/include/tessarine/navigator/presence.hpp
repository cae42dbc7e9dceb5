// Presence dots on navigator rows: one small dot per collaborator whose
// presence reports the row's slide, in that collaborator's colour, at most
// three a row.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "ecs/ecs.hpp"

namespace tessarine::navigator {

// What a row needs of one collaborator's presence.
struct PeerPresence {
  std::optional<std::uint64_t> slide;  // the id of the slide it is on
  std::uint8_t colour = 0;             // its colour index
};

// A row's dots as last made.
struct PeerDots {
  std::vector<std::uint8_t> colours;
  bool dark = false;
  ecs::Entity container{};
};
using PeerDotMap = std::unordered_map<ecs::Entity, PeerDots, ecs::EntityHash>;

// Colour indices by slide id, in peer order, at most three a slide; peers
// without a slide show nowhere.
std::map<std::uint64_t, std::vector<std::uint8_t>> dots_by_slide(std::span<const PeerPresence> peers);

// The collaborators present in the document in front (its collaboration
// state's peers).
std::vector<PeerPresence> front_peers(ecs::World& world);

// Brings every row's dots in line with the peers; respawns a row's dots
// only when its colours or the theme changed.
void sync_peer_dots(ecs::World& world, std::span<const PeerPresence> peers, PeerDotMap& dots);
// The system: the front document's peers.
void peer_dots(ecs::World& world, ecs::Local<PeerDotMap> dots);

}  // namespace tessarine::navigator
