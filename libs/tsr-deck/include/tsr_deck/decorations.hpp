// The box decoration of one element, painted before its content in this
// order: backdrop, background fill "bg", border "frame", "outer-outline",
// code "label" and quote "bar". Decoration layers belong to no build part
// while the element builds piecewise, and to part 0 otherwise.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "tsr_deck/accumulator.hpp"
#include "tsr_deck/builder.hpp"
#include "tsr_deck/node_style.hpp"
#include "tsr_deck/slide_look.hpp"

namespace tsr_deck::layout {

// Per-corner radii from "corner-radii" unless "corner-radii.enabled" is
// false.
std::optional<std::array<float, 4>> element_radii(const decoration::ValueSource& value);

// `rect` is the element's laid-out rectangle. A fill image that is not
// loaded warns "fill image '{}' is not in the asset table" and paints the
// fill's colour when it names one.
void decorate(Acc& acc, const Built& built, const NodeRect& rect, const Props& props, const look::Look& look,
              ConvertContext& context, std::vector<LayoutWarning>& warnings);

}  // namespace tsr_deck::layout
