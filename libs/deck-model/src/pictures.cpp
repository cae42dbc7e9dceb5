#include "deck_model/pictures.hpp"

#include <algorithm>
#include <variant>

#include "deck_model/layer.hpp"

namespace deck_model {

void drawn_pictures(const std::vector<Layer>& layers, std::vector<AssetId>& out) {
  const auto add = [&](AssetId asset) {
    if (std::find(out.begin(), out.end(), asset) == out.end()) out.push_back(asset);
  };
  for (const auto& layer : layers) {
    if (const auto* image = std::get_if<LayerKind::Image>(&layer.kind.value)) add(image->asset);
    if (const auto* source = std::get_if<LayerKind::Source>(&layer.kind.value))
      if (const auto* video = std::get_if<SourceRef::Video>(&source->source.value); video && video->poster)
        add(*video->poster);
    for (const auto& effect : layer.effects)
      for (const auto& [name, asset] : effect.inputs) add(asset);
    for (const auto asset : layer.surface_images()) add(asset);
    if (const auto* children = layer.kind.children()) drawn_pictures(*children, out);
  }
}

}  // namespace deck_model
