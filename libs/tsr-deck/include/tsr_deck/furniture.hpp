// What a slide paints over its content and the checks that close its
// layout: headers, footers and the slide number; the code master's check;
// the CSS declarations nothing renders.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "deck_model/layer.hpp"
#include "tsr_blocks/block.hpp"
#include "tsr_deck/builder.hpp"
#include "tsr_deck/slide_look.hpp"
#include "tsr_model/deck.hpp"

namespace deck_text {
class Fonts;
}

namespace tsr_deck::layout {

// "{position}" becomes `position` (from 1) and "{total}" the total, which
// is asked for only when the text needs it.
std::string fill_placeholders(std::string_view text, std::size_t position, const std::function<std::size_t()>& total);

// "header-left", "header-right", "footer-left", "footer-right" in that
// order, the footers hidden by the slide's "number"; the right footer shows
// "{position}" as "slide-number" when the deck numbers its slides.
std::vector<deck_model::Layer> furniture_layers(const tsr_model::props::Props& props,
                                                const tsr_model::deck::Slide& slide,
                                                std::span<const tsr_blocks::Block> blocks, const look::Look& look,
                                                deck_text::Fonts& fonts, std::vector<LayoutWarning>& warnings);

// "the code master has no code block" on a code master without one.
void code_master_check(const tsr_model::deck::Slide& slide, const look::Look& look,
                       std::vector<LayoutWarning>& warnings);
// "CSS property '{}' is not rendered" for each declaration of an element's
// own style that nothing draws.
void css_warnings(const tsr_model::props::Props& props, const tsr_model::deck::Slide& slide,
                  std::vector<LayoutWarning>& warnings);

}  // namespace tsr_deck::layout
