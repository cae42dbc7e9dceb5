// Small builders shared by the editor tests.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tsr_blocks/editor.hpp"

namespace tsr_blocks::testing {

// With id 0 the editor gives the block a fresh id when it takes it in; a nonzero id matters to
// tests about clashing ids.
inline Block para(std::uint64_t id, std::string text, std::uint8_t indent = 0) {
  Block b(id, BlockKind::Paragraph, std::move(text));
  b.indent = indent;
  return b;
}

inline Block block(std::uint64_t id, BlockKind kind, std::string text, std::uint8_t indent = 0) {
  Block b(id, kind, std::move(text));
  b.indent = indent;
  return b;
}

// A picture block of its own: one placeholder carrying an Image embed.
inline Block picture(std::uint64_t id, std::uint64_t embed_id, std::string path = "p.png") {
  Block b(id, BlockKind::Image, std::string(kPlaceholder));
  Embed e;
  e.id = embed_id;
  e.offset = 0;
  e.kind = EmbedKind::Image{std::move(path)};
  b.embeds.push_back(std::move(e));
  return b;
}

// Builds only the embed: the caller puts the placeholder at byte `offset` of the block's text and
// adds the embed to the block.
inline Embed inline_image(std::uint64_t id, std::size_t offset, std::string path = "i.png") {
  Embed e;
  e.id = id;
  e.offset = offset;
  e.kind = EmbedKind::InlineImage{std::move(path)};
  return e;
}

inline Block with_spans(Block b, std::vector<Span> spans) {
  b.spans = std::move(spans);
  return b;
}

inline std::vector<BlockKind::Tag> kinds(const Editor& e) {
  std::vector<BlockKind::Tag> out;
  for (const Block& b : e.blocks()) out.push_back(b.kind.tag);
  return out;
}

// Runs a command on an editor without history and checks that it made
// exactly one undo step whose undo restores the blocks and selection exactly
// and whose redo brings the result back.
enum class RedoSelection : bool { Checked, Unchecked };

inline ::testing::AssertionResult one_undo_step(
    Editor& e, const std::function<void(Editor&)>& command,
    RedoSelection redo_selection = RedoSelection::Checked) {
  // Older history would make the can_undo() check after the undo fail for steps the command did
  // not make.
  if (e.can_undo()) return ::testing::AssertionFailure() << "the editor already has history";
  // These are copies, because the command, undo and redo change the editor's own blocks.
  const std::vector<Block> before = e.blocks();
  const SelectionState selection_before = e.selection_state();
  command(e);
  const std::vector<Block> after = e.blocks();
  const SelectionState selection_after = e.selection_state();
  // Only blocks are compared, so a command that just moves the selection fails here too.
  if (after == before) return ::testing::AssertionFailure() << "the command changed nothing";
  if (!e.undo()) return ::testing::AssertionFailure() << "nothing to undo";
  if (e.blocks() != before) return ::testing::AssertionFailure() << "undo left other blocks";
  if (e.selection_state() != selection_before) {
    return ::testing::AssertionFailure() << "undo left another selection";
  }
  // History was empty at the start, so a step still left after one undo means the command recorded
  // at least two.
  if (e.can_undo()) return ::testing::AssertionFailure() << "the command made several steps";
  if (!e.redo()) return ::testing::AssertionFailure() << "nothing to redo";
  if (e.blocks() != after) return ::testing::AssertionFailure() << "redo left other blocks";
  if (redo_selection == RedoSelection::Checked && e.selection_state() != selection_after) {
    return ::testing::AssertionFailure() << "redo left another selection";
  }
  return ::testing::AssertionSuccess();
}

inline std::vector<std::string> texts(const Editor& e) {
  std::vector<std::string> out;
  for (const Block& b : e.blocks()) out.push_back(b.text);
  return out;
}

inline std::vector<std::uint64_t> ids(const Editor& e) {
  std::vector<std::uint64_t> out;
  for (const Block& b : e.blocks()) out.push_back(b.id);
  return out;
}

// Types one character at a time at the caret, as the input rules do.
inline void type(Editor& e, std::string_view text) {
  // The loop goes by char, so a character of three UTF-8 bytes becomes three edits.
  for (char ch : text) {
    e.as_typing([&](Editor& ed) {
      // The caret is read afresh for each char, since the edit before moved it on by one byte.
      const Position c = ed.cursor();
      Block b = ed.blocks()[c.block];
      b.text.insert(c.offset, 1, ch);
      ed.replace_block(c.block, std::move(b), c.offset + 1);
    });
  }
}

inline void backspace(Editor& e) {
  const Position c = e.cursor();
  // At the start of a later paragraph the previous position is the end of the block above, so the
  // range covers just the break and the two blocks join.
  e.with_run(RunKind::DeleteBackward, e.previous_position(c.block, c.offset), c);
}

inline void delete_forward(Editor& e) {
  const Position c = e.cursor();
  e.with_run(RunKind::DeleteForward, c, e.next_position(c.block, c.offset));
}

// Returns the number of steps undone, which tests use to see what merged; the steps can then be
// redone.
inline std::size_t undo_all(Editor& e) {
  std::size_t steps = 0;
  while (e.undo()) ++steps;
  return steps;
}

}  // namespace tsr_blocks::testing
