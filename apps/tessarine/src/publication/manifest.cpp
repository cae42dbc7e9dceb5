/*
 * Writes a publication's manifest and its media entries as JSON, and gathers the ids of the assets
 * a deck needs for playback. playback_assets goes through the slides and hands each slide's layers
 * to visit, which calls itself for groups. Both add to one set, so an asset used twice is listed
 * once. The walk stops at the first source that can't be published, and the caller gets the
 * refusal text instead of a partial set.
 */
#include <type_traits>
#include <variant>

#include "tessarine/publication.hpp"

namespace tessarine::publication {

namespace {

using deck_model::AssetId;

void effect_inputs(const std::vector<deck_model::EffectInstance>& effects,
                   std::set<AssetId>& assets) {
  for (const auto& effect : effects)
    for (const auto& [name, asset] : effect.inputs) assets.insert(asset);
}

}  // namespace

void Media::write_json(deck_model::JsonWriter& w) const {
  w.begin_object();
  w.field("id", id);
  w.field("digest", digest);
  w.field("kind", kind);
  w.end_object();
}

void Manifest::write_json(deck_model::JsonWriter& w) const {
  w.begin_object();
  w.field("version", version);
  w.field("deck", deck);
  w.field("assets", assets);
  w.end_object();
}

deck_model::JsonTree Manifest::to_json() const { return deck_model::to_json_tree(*this); }

// Adds to the caller's set as it goes, so after a refusal the set holds whatever was found up to
// that point; playback_assets drops it.
std::expected<void, std::string> visit(const std::vector<deck_model::Layer>& layers,
                                       std::set<AssetId>& assets) {
  for (const auto& layer : layers) {
    // Surface images and effects are gathered before the kind is looked at, so a group's own
    // effects count as well as those of its children.
    for (const auto& asset : layer.surface_images()) assets.insert(asset);
    effect_inputs(layer.effects, assets);
    if (const auto* image = std::get_if<deck_model::LayerKind::Image>(&layer.kind.value)) {
      assets.insert(image->asset);
    } else if (const auto* group = std::get_if<deck_model::LayerKind::Group>(&layer.kind.value)) {
      if (auto walked = visit(group->layers, assets); !walked) return walked;
    } else if (const auto* source = std::get_if<deck_model::LayerKind::Source>(&layer.kind.value)) {
      const auto& value = source->source.value;
      if (const auto* video = std::get_if<deck_model::SourceRef::Video>(&value)) {
        assets.insert(video->asset);
        if (video->poster) assets.insert(*video->poster);
      } else if (!std::holds_alternative<deck_model::SourceRef::TestPattern>(value)) {
        // Video and the test pattern, which needs no asset, are the accepted sources. Any other
        // kind, including one added later, is refused until it gets a branch here.
        return std::unexpected(std::string(kLiveSourceRefusal));
      }
    }
  }
  return {};
}

std::expected<std::set<AssetId>, std::string> playback_assets(const deck_model::Deck& deck) {
  std::set<AssetId> assets;
  for (const auto& slide : deck.slides) {
    effect_inputs(slide.effects, assets);
    // The panorama belongs to the slide rather than to a layer, so visit can't find it.
    if (slide.surface_studio && slide.surface_studio->reflections.panorama)
      assets.insert(*slide.surface_studio->reflections.panorama);
    if (auto walked = visit(slide.layers, assets); !walked)
      return std::unexpected(std::move(walked.error()));
  }
  return assets;
}

}  // namespace tessarine::publication
