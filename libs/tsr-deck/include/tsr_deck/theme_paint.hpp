// Theme paints: the named shader programs a theme ships, chosen by a slide's
// "background-shader" or an element's "fill.shader" and run by the
// compositor as a procedural layer.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "deck_model/source.hpp"
#include "tsr_deck/slide_look.hpp"
#include "tsr_model/props.hpp"
#include "tsr_model/themes/theme.hpp"

namespace tsr_deck::theme_paint {

// None when no paint is chosen (no text, blank, "none" or "off"); the error
// "unknown theme paint shader '{}'" when the chosen theme lacks the name;
// else the record. Unusable colours, base, speed and parameters fall back
// silently: to the look's accent, text and background, to transparent, to
// the definition's speed, to 0. `seed`'s low 32 bits are used.
std::optional<std::expected<deck_model::Procedural, std::string>> resolve(
    const tsr_model::props::Props& props, const look::Look& look,
    const std::optional<tsr_model::props::PropValue>& paint,
    const std::optional<tsr_model::props::PropValue>& speed, std::uint64_t seed, bool still);

// The record of one definition, the fallbacks above applied.
deck_model::Procedural record(const tsr_model::props::Props& props, const look::Look& look,
                              const tsr_model::themes::ThemeShader& shader,
                              const std::optional<tsr_model::props::PropValue>& speed,
                              std::uint64_t seed, bool still);

}  // namespace tsr_deck::theme_paint
