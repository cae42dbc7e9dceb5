// Which element of a slide the theme art treats as its title.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "tsr_model/deck.hpp"

namespace tsr_deck::theme_art {

// On the masters "title1" and "title2": the heading of level 1 or 2 with
// the smallest level, the first on ties. Nothing on any other master.
std::optional<std::uint64_t> primary_title(const tsr_model::deck::Slide& slide, std::string_view master);

}  // namespace tsr_deck::theme_art
