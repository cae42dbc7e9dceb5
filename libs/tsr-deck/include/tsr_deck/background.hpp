// The backdrop of a slide, painted under every element: the look's
// background gradient, the background image (the slide's own, else the
// look's), each covering the slide in its own units, then the theme's paint
// and the animated backgrounds. Studio theme art and slide effects are not
// drawn yet; a slide that asks for them gets one warning each.
#pragma once

#include <vector>

#include "deck_model/layer.hpp"
#include "tsr_deck/builder.hpp"
#include "tsr_deck/slide_look.hpp"
#include "tsr_model/deck.hpp"

namespace tsr_deck::layout {

// The drawn scale of a w × h picture on the slide for an image mode:
// "center" 1, "fit" contains, anything else covers.
float fit_factor(const std::optional<std::string>& mode, float w, float h);

std::vector<deck_model::Layer> background_layers(const tsr_model::props::Props& props,
                                                 const tsr_model::deck::Slide& slide,
                                                 const look::Look& look,
                                                 const ConvertContext& context,
                                                 std::vector<LayoutWarning>& warnings);

}  // namespace tsr_deck::layout
