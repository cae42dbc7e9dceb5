// The publication manifest: the render deck a cloud viewer plays and the
// media files it fetches, as the JSON value a publish request carries. The
// value's objects keep their keys in ascending order, so its text lists
// every object's keys alphabetically.
#pragma once

#include <cstdint>
#include <expected>
#include <set>
#include <string>
#include <vector>

#include "deck_model/deck.hpp"
#include "deck_model/ids.hpp"
#include "deck_model/json.hpp"
#include "deck_model/json_tree.hpp"
#include "deck_model/layer.hpp"

namespace tessarine::publication {

struct Media {
  deck_model::AssetId id;
  std::string digest;
  std::string kind;
  void write_json(deck_model::JsonWriter& w) const;
};

struct Manifest {
  std::uint32_t version = 0;
  deck_model::Deck deck;
  std::vector<Media> assets;
  void write_json(deck_model::JsonWriter& w) const;
  deck_model::JsonTree to_json() const;
};

inline constexpr std::string_view kLiveSourceRefusal =
    "Live capture and website layers cannot be published. Replace them with recorded media.";

// The assets the published deck needs: effect inputs, studio panoramas,
// surface maps, pictures, videos and their posters. Fails with
// `kLiveSourceRefusal` at the first live or website source.
std::expected<std::set<deck_model::AssetId>, std::string> playback_assets(
    const deck_model::Deck& deck);
// The layer part of the walk.
std::expected<void, std::string> visit(const std::vector<deck_model::Layer>& layers,
                                       std::set<deck_model::AssetId>& assets);

}  // namespace tessarine::publication
