// Elements turned in 3D on a laid-out slide: each such element's top-level
// layers gathered into one "flat-plane" group that carries its 3D plane
// settings, and every element map in a projected context given its frame
// (where its box is drawn on the slide, the 3D space it is depth-sorted in
// and whether it faces away), which hit testing and the handles read.
#pragma once

#include <vector>

#include "deck_model/layer.hpp"
#include "tsr_deck/framing.hpp"
#include "tsr_deck/maps.hpp"

namespace deck_model {
struct Slide;
}
namespace tsr_model::props {
class Props;
}
namespace tsr_model::deck {
struct Slide;
}

namespace tsr_deck::flat {

// The layer has flat-3D settings, or is a group with such a layer below it.
bool has_projection(const deck_model::Layer& layer);

// Wraps the layers of every element turned in 3D (or lifted to a depth on a
// slide that shows depth) in its plane; records the plane's id in the
// element map (`extra_layer`).
void elements(deck_model::Slide& slide, std::vector<ElementMap>& maps, const tsr_model::deck::Slide& view,
              const tsr_model::props::Props& props);

// Frames of the element and group maps whose layers lie in a projected
// context; none at all on a slide without a projected layer.
void map_frames(const deck_model::Slide& slide, SlideMap& map);

}  // namespace tsr_deck::flat
