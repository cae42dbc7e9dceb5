// Small engine routines for the editor's views: the editor look of
// window-capture sources, live slide thumbnails and the test that every
// visible slide surface has its composited image.
#pragma once

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "deck_model/deck.hpp"
#include "deck_model/layer.hpp"
#include "ecs/ecs.hpp"
#include "render3d/assets.hpp"

namespace tsr_deck {
struct SlideMap;
}
namespace tsr_model::props {
class Props;
}

namespace tessarine::engine {

// Window captures are still in the editor and greyed (saturation -45)
// unless their element sets "live-in-editor" in the "appWindow" scope;
// groups are searched too.
void preview_windows(std::vector<deck_model::Layer>& layers, const tsr_deck::SlideMap& map,
                     const tsr_model::props::Props& store);

// The render-target image of each slide's live thumbnail, by slide id, so a
// thumbnail drawn again at the same size reuses its image.
struct ThumbnailImages {
  static constexpr const char* ecs_type_name = "tessarine::engine::ThumbnailImages";
  std::unordered_map<deck_model::SlideId, render3d::Handle<render3d::Image>> images;
};

// Spawns one live thumbnail of the slide under `parent`: a node `width`
// logical px wide at 16:9, showing a slide surface at width x scale / 1920.
ecs::Entity thumbnail(ecs::World& world, ecs::Entity parent, const deck_model::Slide& slide,
                      float width, float scale);

// True when every one of these entities that has a slide surface shows a
// complete composite of its current image, made for the surface's slide
// size and density, with no density change pending.
bool surfaces_settled(ecs::World& world, std::span<const ecs::Entity> visible);

}  // namespace tessarine::engine
