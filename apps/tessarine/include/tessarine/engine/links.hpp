// The presentation link under a point of a slide, for clicks while
// presenting.
#pragma once

#include <optional>

#include "deck_model/deck.hpp"
#include "tessarine/platform.hpp"

namespace deck_text {
class Fonts;
}

namespace tessarine::engine::links {

// The first link, in hit order (topmost first), of a flat text layer under
// the slide point that is a presentation link; none when no hit gives one.
std::optional<platform::PresentationLink> at(const deck_model::Slide& slide, deck_model::Vec2 point,
                                             deck_text::Fonts& fonts);

}  // namespace tessarine::engine::links
