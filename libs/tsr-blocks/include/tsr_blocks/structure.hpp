// List structure derived from a block list: nesting levels, the marker shown
// in front of each block, which blocks a closed toggle hides, and the subtree
// of a block. The document has no explicit tree; nesting follows from each
// block's indent and the kinds before it. Every view has one entry per block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tsr_blocks/block.hpp"

namespace tsr_blocks {

inline constexpr std::uint8_t kMaxListLevel = 4;

// The list level (0 to 4) of every block.
std::vector<std::uint8_t> list_levels(std::span<const Block> blocks);

// The block at index and the blocks nested under it, [start, end); empty at
// the end for an index past the last block.
std::pair<std::size_t, std::size_t> subtree_range(std::span<const Block> blocks, std::size_t index);

}  // namespace tsr_blocks

namespace tsr_blocks::structure {

// The label of one numbered item, always ending in "."; a counter of 0 is
// labelled as 1, Roman falls back to decimal from 4000.
std::string label(Numbering numbering, std::uint64_t counter);

// The marker of every block: a number label, "•", "☑"/"☐" or "▾"/"▸"; empty
// for blocks without one.
std::vector<std::string> block_markers(std::span<const Block> blocks);

// True for every block collapsed inside a closed toggle.
std::vector<bool> hidden_blocks(std::span<const Block> blocks);

}  // namespace tsr_blocks::structure
