// Editing embeds: inserting one at the caret, changing its kind, switching a
// picture between a block of its own and an inline picture, and moving an
// inline picture. Each builds new blocks and hands them to the edit engine,
// so undo, redo and the journal need nothing embed-specific.
#include <algorithm>

#include "tsr_blocks/editor.hpp"

namespace tsr_blocks {

namespace {

const Embed* find_embed(const Block& block, std::uint64_t id) {
  for (const Embed& e : block.embeds) {
    if (e.id == id) return &e;
  }
  return nullptr;
}

Embed* find_embed(Block& block, std::uint64_t id) {
  return const_cast<Embed*>(find_embed(std::as_const(block), id));
}

// Assigned field by field: brace-initialising an Embed around the variant
// trips a false uninitialised-use warning in g++ 12.
Embed make_embed(std::uint64_t id, std::size_t offset, EmbedKind kind) {
  Embed e;
  e.id = id;
  e.offset = offset;
  e.kind = std::move(kind);
  return e;
}

}  // namespace

void Editor::insert_embed(EmbedKind kind) {
  const auto [start, end] = edit_range();
  // Drawn before the edit: the id stays used even when the edit is refused.
  const std::uint64_t id = allocate_id();
  replace_text(start, end, kPlaceholder, make_embed(id, 0, std::move(kind)), Split::On);
}

void Editor::update_embed(std::size_t block, std::uint64_t embed_id, EmbedKind kind) {
  if (block >= blocks_.size()) return;
  Block copy = blocks_[block];
  Embed* embed = find_embed(copy, embed_id);
  if (!embed) return;
  embed->kind = std::move(kind);
  std::vector<Block> one;
  one.push_back(std::move(copy));
  splice(block, block + 1, std::move(one), selection_state());
}

void Editor::image_inline(std::size_t block, std::uint64_t embed_id, bool inline_) {
  if (block >= blocks_.size()) return;
  const Block& original = blocks_[block];
  const Embed* found = find_embed(original, embed_id);
  if (!found) return;
  const std::size_t at = found->offset;

  if (inline_ && found->kind.is<EmbedKind::Image>()) {
    Block copy = original;
    copy.kind = BlockKind::Paragraph;
    Embed* embed = find_embed(copy, embed_id);
    const std::string path = std::get<EmbedKind::Image>(embed->kind.value).path;
    embed->kind = EmbedKind::InlineImage{path};
    std::vector<Block> one;
    one.push_back(std::move(copy));
    splice(block, block + 1, std::move(one),
           SelectionState{Position{block, at}, {block, at + 3}, false});
    return;
  }
  if (!inline_ && found->kind.is<EmbedKind::InlineImage>()) {
    const std::string path = std::get<EmbedKind::InlineImage>(found->kind.value).path;
    Block front = original.fragment(0, at);
    Block back = original.fragment(at + 3, original.text.size());
    const bool keep_front = !front.text.empty();
    Block picture(keep_front ? allocate_id() : original.id, BlockKind::Image,
                  std::string(kPlaceholder));
    picture.embeds.push_back(make_embed(embed_id, 0, EmbedKind::Image{path}));
    std::vector<Block> blocks;
    if (keep_front) blocks.push_back(std::move(front));
    const std::size_t picture_index = block + (keep_front ? 1 : 0);
    blocks.push_back(std::move(picture));
    if (!back.text.empty()) {
      back.id = allocate_id();
      blocks.push_back(std::move(back));
    }
    splice(block, block + 1, std::move(blocks),
           SelectionState{Position{picture_index, 0}, {picture_index, 3}, false});
  }
}

void Editor::move_inline_image(std::size_t block, std::uint64_t embed_id, std::size_t target_block,
                               std::size_t target_offset) {
  if (block >= blocks_.size()) return;
  const Embed* found = find_embed(blocks_[block], embed_id);
  if (!found || !found->kind.is<EmbedKind::InlineImage>()) return;
  const std::size_t at = found->offset;
  const std::string path = std::get<EmbedKind::InlineImage>(found->kind.value).path;
  Position target = clamp_position(target_block, target_offset);
  if (target.block == block && target.offset >= at && target.offset <= at + 3) return;
  // The placeholder about to go lies in front of the target.
  if (target.block == block && target.offset > at + 3) target.offset -= 3;

  begin_undo_group();
  replace_text(Position{block, at}, Position{block, at + 3}, "", std::nullopt, Split::On);
  const Block& now = blocks_[target.block];
  const std::size_t offset = std::min(target.offset, now.text.size());
  Block moved = now.fragment(0, offset);
  Block middle(moved.id, moved.kind, std::string(kPlaceholder));
  middle.embeds.push_back(make_embed(embed_id, 0, EmbedKind::InlineImage{path}));
  moved.append(middle);
  moved.append(now.fragment(offset, now.text.size()));
  std::vector<Block> one;
  one.push_back(std::move(moved));
  splice(target.block, target.block + 1, std::move(one),
         SelectionState{Position{target.block, offset}, {target.block, offset + 3}, false});
  // Closed here even when the caller had opened the group.
  end_undo_group();
}

}  // namespace tsr_blocks
