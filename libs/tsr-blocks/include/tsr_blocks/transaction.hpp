// One recorded edit of the block document. Applying a transaction swaps its
// blocks with the ones it replaces, so the same record applied again undoes
// it. A block kept for undo may be stored as the difference to the block that
// stands in its place: a keystroke in a large block then costs the undo
// history a few bytes instead of a copy of the block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "tsr_blocks/block.hpp"
#include "tsr_blocks/selection.hpp"

namespace tsr_blocks {

class Editor;

// A block as the history keeps it: whole, or — when `shared` — as the text
// between a common prefix and suffix of the block that will stand at its
// place when it is next put back (every other field is kept whole).
struct StoredBlock {
  Block block;
  bool shared = false;
  std::size_t prefix = 0;
  std::size_t suffix = 0;
  std::size_t base_size = 0;

  // Whole, or shared with `base` when that saves most of the text.
  static StoredBlock keep(Block block, const Block& base);
  // The block itself, given the block that stands at its place.
  Block restore(const Block& base) &&;
  // Heap bytes held (text, spans, embeds), for measuring the history.
  std::size_t heap_bytes() const;
};

struct Transaction {
  SelectionState before;
  SelectionState after;
  std::vector<StoredBlock> blocks;  // to put in place at `start` when next applied
  std::vector<std::pair<std::uint64_t, std::uint64_t>> role_pairs;
  std::size_t start = 0;
  std::size_t count = 0;  // blocks to take out at `start` when next applied
  std::uint64_t serial = 0;

  // Applies the transaction in place: forward restores `after`, backward
  // `before`; journals the change when the editor's journal is on.
  void swap(Editor& editor, Direction direction, std::uint64_t origin, std::uint64_t group);
  // Turns shared blocks back into whole ones against the given document
  // (the state in which the transaction is next applied), then performs the
  // swap on that document copy only.
  void make_whole(std::vector<Block>& document);
  std::size_t heap_bytes() const;
};

using Step = std::vector<Transaction>;

}  // namespace tsr_blocks
