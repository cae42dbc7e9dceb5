// Path data stretched into a box, as masks and custom shapes cut it.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "deck_model/shape.hpp"

namespace tsr_deck::mask {

// SVG path data scaled so its bounding box fills W × H exactly (aspect not
// kept). With `allow_flat` a path of no extent in one direction is kept and
// placed at the middle of that axis.
std::optional<std::vector<deck_model::PathEl>> fitted_path(std::string_view text, bool allow_flat, float w,
                                                          float h);

}  // namespace tsr_deck::mask
