// One document slide into one render slide: the slide's settings and layout
// frame, the arrangement of its elements (shrunk when it overflows and the
// slide autoscales), then layers in paint order: backdrop, every element's
// decoration, content and finishing, and the furniture on top. Beside the
// render slide come the slide map (element and group entries with their
// build parts) and the warnings. A pure function of its inputs; problems
// become warnings, never failures.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "deck_model/deck.hpp"
#include "tsr_blocks/block.hpp"
#include "tsr_deck/arrange.hpp"
#include "tsr_deck/builder.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_deck/slide_look.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/props.hpp"

namespace tsr_deck::layout {

struct SlideOptions {
  // Render without depth: text layers lose their effects and blend mode.
  bool flat = false;
};

struct LaidOutSlide {
  deck_model::Slide slide;
  SlideMap map;
  std::vector<Warning> warnings;
};

// The layout frame and scale a slide's settings give: alignment and column
// count, padding with the insets, gaps (0 to 800; the column gap 60 without
// a number), and the vertical distribution code.
struct SlideFrame {
  Frame frame;
  float layout_scale = 1.0F;
};
SlideFrame slide_frame(const Props& props, const tsr_model::deck::Slide& slide, const look::Look& look);

// The slide's setting, else its master's or the deck's, as a number clamped
// to 0 ... 800.
std::optional<float> master_gap(const Props& props, std::uint64_t slide_id, std::string_view master,
                                std::string_view key);

// Built elements in the slide's stacking order; elements outside the group
// tree first, in the order they came.
void paint_order(std::vector<Built>& built, const Props& props, const tsr_model::deck::Slide& slide);

LaidOutSlide slide(const tsr_model::deck::Slide& slide, std::span<const tsr_blocks::Block> blocks, const Props& props,
                   ConvertContext& context, SlideOptions options = {});

}  // namespace tsr_deck::layout
