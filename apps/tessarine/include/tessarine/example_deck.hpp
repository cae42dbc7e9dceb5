// A small deck written as blocks, built in so the program has something real
// to show before it can open documents: its structure (slides, list levels,
// markers and number labels) is printed by the program at start.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "tsr_blocks/block.hpp"

namespace tessarine::example {

// Two slides: a title slide, then headings, a numbered list with nested
// levels, a bullet list and a table.
std::vector<tsr_blocks::Block> example_deck();

// One line per block: its slide, its list level, its marker (a bullet or a
// number label) and its text; an embedded table is summarised.
std::string structure_listing(std::span<const tsr_blocks::Block> blocks);

}  // namespace tessarine::example
