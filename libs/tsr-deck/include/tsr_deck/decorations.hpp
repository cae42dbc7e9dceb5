// The box decoration of one element, painted before its content in this
// order: backdrop, background fill "bg", border "frame", "outer-outline",
// code "label" and quote "bar". Decoration layers belong to no build part
// while the element builds piecewise, and to part 0 otherwise.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <vector>

#include "tsr_deck/accumulator.hpp"
#include "tsr_deck/builder.hpp"
#include "tsr_deck/node_style.hpp"
#include "tsr_deck/slide_look.hpp"

namespace deck_text {
class Fonts;
}

namespace tsr_deck::layout {

// Per-corner radii from "corner-radii" unless "corner-radii.enabled" is
// false.
std::optional<std::array<float, 4>> element_radii(const decoration::ValueSource& value);

// `rect` is the element's laid-out rectangle. A fill image that is not
// loaded warns "fill image '{}' is not in the asset table" and paints the
// fill's colour when it names one.
void decorate(Acc& acc, const Built& built, const NodeRect& rect, const Props& props,
              const look::Look& look, ConvertContext& context,
              std::vector<LayoutWarning>& warnings);

// The hanging quote marks: "mark" ending its gap before the first glyph of
// the first line, "close-mark" starting its gap after the last line's text,
// both on the line's baseline (a larger mark sits 0.7 of the size
// difference lower).
void quote_marks(Acc& acc, const Built& built, const std::map<flexgrid::NodeId, NodeRect>& rects,
                 deck_text::Fonts& fonts);

}  // namespace tsr_deck::layout
