// Gradient texts: CSS-like linear, radial and conic gradients and their
// repeating forms, read into a render-model gradient. The one reader of such
// text; anything outside the grammar is simply no gradient.
#pragma once

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "deck_model/color.hpp"
#include "deck_model/shape.hpp"

namespace tsr_deck::gradient {

// "linear-gradient(to right, #FF3B30, #007AFF 80%)" and the like; 2 to 6
// stops. `corner_radius` is always 0.
std::optional<deck_model::Gradient> parse(std::string_view text);
// One comma-separated argument read as a colour stop: one entry, or two for
// a stop with two positions (a hard band).
std::optional<std::vector<std::pair<deck_model::Color, std::optional<float>>>> stop(
    std::string_view text, deck_model::GradientKind kind);
// An angle that carries a unit, or exactly "0".
std::optional<float> degrees(std::string_view text);
// "25%" as 0.25.
std::optional<float> percent(std::string_view text);
bool is_conic(deck_model::GradientKind kind);

}  // namespace tsr_deck::gradient
