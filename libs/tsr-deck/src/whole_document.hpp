// What a slide's stages read of the whole document: its slides, their
// count, the list markers of every block. While `convert` runs over a deck
// they are worked out once for all its slides; worked out again for each
// slide, they made a long deck's conversion quadratic in its length. Outside
// a pass (one slide converted alone) each reader works them out itself.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tsr_blocks {
class Block;
}
namespace tsr_model::deck {
struct Deck;
}

namespace tsr_deck::whole_document {

// Makes the answers below shared for exactly these blocks until it ends.
// Passes nest: the inner one holds while it lasts.
class Pass {
 public:
  explicit Pass(std::span<const tsr_blocks::Block> blocks);
  ~Pass();
  Pass(const Pass&) = delete;
  Pass& operator=(const Pass&) = delete;

  struct State;

 private:
  std::unique_ptr<State> state_;
  State* outer_ = nullptr;
};

// The slides of these blocks, shared when a pass over them is running.
std::shared_ptr<const tsr_model::deck::Deck> slides(std::span<const tsr_blocks::Block> blocks);
// The running pass's slides of exactly these blocks, or null: for readers
// that, alone, need only a part of the document.
const tsr_model::deck::Deck* pass_slides(std::span<const tsr_blocks::Block> blocks);
// Every block's list marker, as `tsr_blocks::structure::block_markers`.
std::shared_ptr<const std::vector<std::string>> block_markers(
    std::span<const tsr_blocks::Block> blocks);
// One more than the separators after the first block.
std::size_t slide_count(std::span<const tsr_blocks::Block> blocks);

}  // namespace tsr_deck::whole_document
