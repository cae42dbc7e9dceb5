// Code chains: one piece of code continued over consecutive slides, each
// slide holding a code element with the same "key" and the slides joined by
// magic moves. The chain collects the code of every walkthrough state of its
// members in slide order, so the code can move from slide to slide like the
// states of one walkthrough.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tsr_blocks/block.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/props.hpp"
#include "tsr_model/walkthrough/model.hpp"

namespace tsr_deck::layout::code {

struct Chain {
  std::vector<std::string> texts;  // one per walkthrough state of every member; no U+FFFC
  std::size_t start = 0;           // the laid-out element's first state in `texts`
  std::uint8_t level = 0;          // mark margin: 0 none, 1 marks, 2 a wide mark
  friend bool operator==(const Chain&, const Chain&) = default;
};

// A mark that needs the wide mark margin: an arrow without a target or
// text, a left bracket, a badge.
bool wide_mark(const tsr_model::walkthrough::Mark& mark);

// None without a key (blank counts as none), under reduced motion, when the
// slide is not among the shown slides, or when no neighbour chains.
std::optional<Chain> chain(const tsr_model::props::Props& props,
                           std::span<const tsr_blocks::Block> blocks, std::uint64_t slide_id,
                           const tsr_model::deck::Element& element, bool reduce_motion);

}  // namespace tsr_deck::layout::code
