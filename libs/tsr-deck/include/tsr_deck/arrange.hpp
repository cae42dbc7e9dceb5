// The arrangement of one slide: its flow of elements and groups grouped
// into a frame with header, columns, a centred row or a plain stack, free
// elements in full-slide wrappers, laid out at 1920 x 1080 with text leaves
// measured by the text engine; then every node's rectangle, how far the
// content reaches past the vertical safe area, and the auto-fit texts that
// overflow their boxes. `arrange` shrinks those texts until they fit.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tsr_blocks/block.hpp"
#include "tsr_deck/builder.hpp"
#include "tsr_deck/columns.hpp"
#include "tsr_deck/node_style.hpp"
#include "tsr_deck/slide_look.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/props.hpp"

namespace tsr_deck::layout {

struct Frame {
  // "two_column", "three_column", "four_column", "horizontal"; anything
  // else stacks the items.
  std::string alignment;
  std::vector<ColumnWidth> columns;   // entry i for column i
  std::optional<float> element_gap;   // 36 in the frame, 30 in a column
  float pad_left = 0.0F, pad_right = 0.0F, pad_top = 0.0F, pad_bottom = 0.0F;
  float column_gap = 60.0F;
  bool safe = false;
  std::uint8_t justify = 2;       // 2 start, 3 end, 4 centre, 7 space evenly
  std::uint8_t title_master = 0;  // default block alignment of the frame's items
};

inline constexpr float kNoOverflow = std::numeric_limits<float>::lowest();

struct Arranged {
  std::vector<Built> built;
  std::vector<BuiltContainer> containers;
  std::vector<LayoutWarning> warnings;
  std::map<flexgrid::NodeId, NodeRect> rects;
  std::map<std::uint64_t, float> overflowing;  // auto-fit element id -> box width
  float overflow = kNoOverflow;                // at most 0.5: the slide fits
};

// One pass with the given fitted boxes.
Arranged arrange_at(const tsr_model::deck::Slide& slide, std::span<const tsr_blocks::Block> blocks,
                    const tsr_model::props::Props& props, const look::Look& look, const Frame& frame,
                    ConvertContext& context, float layout_scale, const FittedBoxes& fitted);
// Pass 0, then, when auto-fit texts overflow, seven bisection passes on
// their text scales and a final one.
Arranged arrange(const tsr_model::deck::Slide& slide, std::span<const tsr_blocks::Block> blocks,
                 const tsr_model::props::Props& props, const look::Look& look, const Frame& frame,
                 ConvertContext& context, float layout_scale);

// The anchor of the k-th of n items (k from 1) for a distribution code.
float stack_anchor(std::uint8_t justify, std::size_t k, std::size_t n);
// How far a box reaches above `top` or below 1080 - `bottom`.
float box_overflow(const NodeRect& rect, float top, float bottom);
// Content wider or taller than the box by more than 0.5.
bool content_overflows(const flexgrid::Layout& layout);
// The column of an item: its own value raised to 0 and truncated, else its
// body position modulo `count`; at most count - 1.
std::size_t column_index(std::optional<double> column, std::size_t position, std::size_t count);

}  // namespace tsr_deck::layout
