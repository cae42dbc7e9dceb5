/*
 * Finds the index at which a new block could go when the caret sits on a separator with an empty
 * stretch beside it, and gives nothing otherwise.
 */
#include "tessarine/editor/empty_slide.hpp"

namespace tessarine::editor::empty_slide {

std::optional<std::size_t> insertion_at(const tsr_blocks::Editor& editor) {
  const auto& blocks = editor.blocks();
  const tsr_blocks::Position caret = editor.cursor();
  if (caret.block >= blocks.size() || editor.selection()) return std::nullopt;
  const auto& block = blocks[caret.block];
  if (!block.is_separator()) return std::nullopt;
  if (caret.offset == 0 && caret.block == editor.first_editable_block()) return caret.block;
  const bool last = caret.block + 1 == blocks.size();
  // With three blocks and the caret ending block 2, the result is 3, an append.
  if (caret.offset == block.text.size() && (last || blocks[caret.block + 1].is_separator()))
    return caret.block + 1;
  return std::nullopt;
}

}  // namespace tessarine::editor::empty_slide
