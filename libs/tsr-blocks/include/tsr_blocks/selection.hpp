// Selection state and bookmarks. A selection state is what an edit restores
// afterwards; a bookmark names the caret's and anchor's blocks by id, so the
// selection keeps its place while the block list is replaced underneath it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "tsr_blocks/block.hpp"

namespace tsr_blocks {

class Editor;

struct SelectionState {
  std::optional<Position> anchor;
  Position cursor;
  // The caret stands on a style boundary: text typed there does not continue
  // the spans that end at it.
  bool style_mark = false;
  friend bool operator==(const SelectionState&, const SelectionState&) = default;
};

}  // namespace tsr_blocks

namespace tsr_blocks::selection {

struct Endpoint {
  std::uint64_t block = 0;         // block id
  std::size_t fallback_index = 0;  // where to look when the id is gone
  std::size_t offset = 0;
  friend bool operator==(const Endpoint&, const Endpoint&) = default;
};

struct SelectionBookmark {
  Endpoint cursor;
  std::optional<Endpoint> anchor;

  static SelectionBookmark capture(const Editor& editor);
  // Caret and anchor in the editor's current blocks, clamped and snapped.
  std::pair<Position, std::optional<Position>> resolve(const Editor& editor) const;
  // Sets caret and anchor directly; reveals nothing and leaves the style mark
  // and the selection serial alone.
  void restore(Editor& editor) const;

  friend bool operator==(const SelectionBookmark&, const SelectionBookmark&) = default;
};

}  // namespace tsr_blocks::selection
