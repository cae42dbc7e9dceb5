/*
 * Keeps answers about the whole document for the length of one pass, separately on each thread. A
 * Pass puts its state in a thread-local pointer and restores the earlier one when it ends. Each
 * reader first asks pass_of whether its blocks are those of the running pass; if so it fills the
 * cached answer on first use, and if not it works out an unshared one.
 */
#include "whole_document.hpp"

#include <optional>

#include "tsr_blocks/block.hpp"
#include "tsr_blocks/structure.hpp"
#include "tsr_model/deck.hpp"

namespace tsr_deck::whole_document {

// An empty field means not asked for yet. The span is borrowed and answers are not refreshed, so
// the blocks must stay alive and unchanged while the pass runs.
struct Pass::State {
  std::span<const tsr_blocks::Block> blocks;
  std::shared_ptr<const tsr_model::deck::Deck> slides;
  std::shared_ptr<const std::vector<std::string>> markers;
  std::optional<std::size_t> count;
};

namespace {

// Conversions run on several threads at once (the window, exports, workers);
// each has its own pass.
thread_local Pass::State* running = nullptr;

Pass::State* pass_of(std::span<const tsr_blocks::Block> blocks) {
  // Compares address and length, not content: a copy or a shorter span of the same blocks does not
  // match. Outer passes are not searched.
  if (running == nullptr || running->blocks.data() != blocks.data() ||
      running->blocks.size() != blocks.size())
    return nullptr;
  return running;
}

std::size_t count_slides(std::span<const tsr_blocks::Block> blocks) {
  // Starts at one and skips the first block, since a separator there opens no further slide:
  // separator, text, separator, text gives 2. An empty document counts as one slide.
  std::size_t count = 1;
  for (std::size_t i = 1; i < blocks.size(); ++i)
    if (tsr_model::deck::is_separator(blocks[i])) ++count;
  return count;
}

}  // namespace

Pass::Pass(std::span<const tsr_blocks::Block> blocks)
    : state_(std::make_unique<State>()), outer_(running) {
  state_->blocks = blocks;
  running = state_.get();
}

// Passes must end in reverse order on the thread that opened them. The pointer is restored before
// the state is freed, as members are destroyed after this body.
Pass::~Pass() { running = outer_; }

std::shared_ptr<const tsr_model::deck::Deck> slides(std::span<const tsr_blocks::Block> blocks) {
  Pass::State* pass = pass_of(blocks);
  if (pass == nullptr)
    return std::make_shared<const tsr_model::deck::Deck>(tsr_model::deck::derive(blocks));
  if (!pass->slides)
    pass->slides = std::make_shared<const tsr_model::deck::Deck>(tsr_model::deck::derive(blocks));
  return pass->slides;
}

const tsr_model::deck::Deck* pass_slides(std::span<const tsr_blocks::Block> blocks) {
  // The raw pointer stays valid because the pass keeps its own share of the deck, so it must not
  // outlive the pass. Outside a pass nothing would hold the deck, hence null.
  return pass_of(blocks) != nullptr ? slides(blocks).get() : nullptr;
}

std::shared_ptr<const std::vector<std::string>> block_markers(
    std::span<const tsr_blocks::Block> blocks) {
  Pass::State* pass = pass_of(blocks);
  if (pass == nullptr)
    return std::make_shared<const std::vector<std::string>>(
        tsr_blocks::structure::block_markers(blocks));
  if (!pass->markers)
    pass->markers = std::make_shared<const std::vector<std::string>>(
        tsr_blocks::structure::block_markers(blocks));
  return pass->markers;
}

std::size_t slide_count(std::span<const tsr_blocks::Block> blocks) {
  Pass::State* pass = pass_of(blocks);
  if (pass == nullptr) return count_slides(blocks);
  if (!pass->count) pass->count = count_slides(blocks);
  return *pass->count;
}

}  // namespace tsr_deck::whole_document
