#pragma once

#include <vector>

#include "deck_model/ids.hpp"

namespace deck_model {

struct Layer;

// Appends the pictures the layers draw, each once: image layers, video
// posters, effect inputs and 3D surface maps, inside groups too. Whoever
// loads pictures for a slide asks this, so every loader agrees on the set.
void drawn_pictures(const std::vector<Layer>& layers, std::vector<AssetId>& out);

}  // namespace deck_model
