// Internal entry of the fragmented path: columns and the initial letter.
#pragma once

#include <optional>

#include "deck_text/flow.hpp"

namespace deck_text::flow {

TextLayout compose_fragmented(Fonts& fonts, const deck_model::TextBlock& block,
                              std::optional<float> width);

}  // namespace deck_text::flow
