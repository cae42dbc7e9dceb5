// The converter's theme art stage: the `Art` record of one converted slide
// (frames and line metrics read back from its layers) and the ornament's
// layers appended on top, then the title mounted onto a studio stage.
#pragma once

#include <span>

#include "tsr_deck/builder.hpp"
#include "tsr_deck/convert.hpp"

namespace tsr_deck {

void add_theme_art(ConvertedSlide& converted, const tsr_model::deck::Slide& slide,
                   std::span<const tsr_blocks::Block> blocks, const tsr_model::props::Props& props,
                   layout::ConvertContext& context);

}  // namespace tsr_deck
