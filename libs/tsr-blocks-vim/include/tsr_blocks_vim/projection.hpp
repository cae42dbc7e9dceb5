// The vim projection: the editable blocks of a block editor laid out as one
// string of lines for the modal engine, with the offset where each block
// starts and the embed placeholders that move and delete as one character.
// It converts offsets back to block positions and recognises operations
// over whole blocks, so that kinds, styles and embeds survive them. A
// projection is a snapshot: it is built from the editor and never edited.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tsr_blocks/editor.hpp"
#include "vim/engine.hpp"

namespace tsr_blocks_vim {

// A half-open range of block indexes.
using BlockRange = std::pair<std::size_t, std::size_t>;

class Projection {
 public:
  explicit Projection(const tsr_blocks::Editor& editor);

  const std::string& text() const { return text_; }
  // One start per block of the editor; 0 before the first editable block.
  const std::vector<std::size_t>& block_starts() const { return starts_; }
  const std::vector<vim::Range>& atomic() const { return atomic_; }
  std::size_t first_editable() const { return first_; }
  std::uint64_t revision() const { return revision_; }

  // The block index must be below the number of blocks.
  std::size_t offset(std::size_t block, std::size_t offset) const;
  tsr_blocks::Position position(std::size_t offset) const;
  std::size_t grapheme_boundary(std::size_t offset) const;
  vim::View view(std::optional<std::uint64_t> version, std::size_t cursor,
                 std::optional<vim::Visual> visual) const;
  // The blocks whose texts exactly cover start..end.
  std::optional<BlockRange> whole_blocks(std::size_t start, std::size_t end, bool past_end) const;
  // The blocks a pending linewise operator covers exactly.
  std::optional<BlockRange> line_operator(const vim::PendingOperator& pending, std::size_t count,
                                          const vim::View& view) const;
  // Copies (ids cleared) of the blocks whose text a linewise yank is.
  std::optional<std::vector<tsr_blocks::Block>> yanked_blocks(const tsr_blocks::Editor& editor,
                                                              std::size_t start,
                                                              std::string_view yanked) const;

 private:
  std::string text_;
  std::vector<std::size_t> starts_;
  std::vector<vim::Range> atomic_;
  std::vector<std::size_t> line_starts_;
  std::size_t first_ = 0;
  std::uint64_t revision_ = 0;
};

}  // namespace tsr_blocks_vim
