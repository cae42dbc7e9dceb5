// Stable list keys: a list (a run of consecutive list blocks) is known by the
// id of its first block. When an edit re-creates list blocks, the new lists'
// heads take back the ids of the heads they came from, and the displaced ids
// are handed on so that ids stay unique.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "tsr_blocks/block.hpp"

namespace tsr_blocks::stable_keys {

using IdPair = std::pair<std::uint64_t, std::uint64_t>;  // (id before, id after)

// Rewrites ids of new_blocks in place; returns one pair per rewritten block,
// in block order. Empty when nothing changed.
std::vector<IdPair> preserve_list_heads(std::span<const Block> old_blocks,
                                        std::span<Block> new_blocks);

}  // namespace tsr_blocks::stable_keys
