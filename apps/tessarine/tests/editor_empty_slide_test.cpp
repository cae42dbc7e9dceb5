/*
 * Checks what an edit does while the caret stands at the edge of a "---" separator paragraph.
 * insertion_at tells at which block index a new paragraph would go, or nothing, and edit makes
 * that insertion and applies the callback it is given to the new paragraph. The tests build an
 * Editor from plain paragraphs, place the caret with move_cursor, edit, and compare texts, kinds
 * and undo steps. Block numbers are counted from first_editable_block(), because the document
 * holds a block before the ones passed in.
 */
#include <gtest/gtest.h>

#include "tessarine/editor/empty_slide.hpp"

namespace {

using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_blocks::Editor;
namespace empty_slide = tessarine::editor::empty_slide;

Block para(std::string text) { return Block(0, BlockKind::Paragraph, std::move(text)); }

// The texts from the first editable block on (the document keeps a
// leading separator before them).
std::vector<std::string> texts(const Editor& editor) {
  std::vector<std::string> out;
  const auto& blocks = editor.blocks();
  for (std::size_t i = editor.first_editable_block(); i < blocks.size(); ++i)
    out.push_back(blocks[i].text);
  return out;
}

TEST(EmptySlide, TypingAtTheEndOfTheLastSeparatorAddsAParagraphUndoneInOneStep) {
  Editor editor = Editor::create({para("Title"), para("---")});
  // Offset 3 is the end of "---", the second of the given paragraphs.
  editor.move_cursor(editor.first_editable_block() + 1, 3, false);
  editor.as_typing(
      [](Editor& e) { empty_slide::edit(e, [](Editor& inner) { inner.insert_text("Y"); }); });
  EXPECT_EQ(texts(editor), (std::vector<std::string>{"Title", "---", "Y"}));
  EXPECT_EQ(editor.blocks().back().kind, BlockKind(BlockKind::Paragraph));
  // One undo has to take back the letter and the paragraph together. With two steps an empty third
  // text would be left.
  ASSERT_TRUE(editor.undo());
  EXPECT_EQ(texts(editor), (std::vector<std::string>{"Title", "---"}));
}

TEST(EmptySlide, PositionTestCases) {
  // block and want are both counted from the first editable block; an empty want means no
  // insertion.
  struct Case {
    const char* name;
    std::vector<std::string> blocks;
    std::size_t block, offset;
    std::optional<std::size_t> want;
  };
  // At the end of a separator the new index is the one after it, so block 1 gives 2, provided the
  // text ends there or another separator follows. At the start of the first editable separator the
  // index is its own, 0, which puts the paragraph before it.
  const std::vector<Case> cases = {
      {"end of last separator", {"a", "---"}, 1, 3, 2},
      {"end of separator before another", {"a", "---", "---", "b"}, 1, 3, 2},
      {"end of separator before a heading block", {"a", "---", "b"}, 1, 3, std::nullopt},
      {"start of the first editable separator", {"---", "a"}, 0, 0, 0},
      {"start of a later separator", {"a", "---"}, 1, 0, std::nullopt},
      {"inside a separator", {"a", "---"}, 1, 1, std::nullopt},
      {"on a paragraph", {"a", "b"}, 1, 1, std::nullopt},
      {"indented dashes are no separator", {"a", "---"}, 1, 3, std::nullopt},
  };
  for (const Case& c : cases) {
    std::vector<Block> blocks;
    for (const auto& t : c.blocks) blocks.push_back(para(t));
    // Texts and caret equal those of the first case, so the indent alone turns the expected 2 into
    // nothing.
    if (std::string(c.name) == "indented dashes are no separator") blocks[1].indent = 1;
    Editor editor = Editor::create(std::move(blocks));
    const std::size_t first = editor.first_editable_block();
    editor.move_cursor(first + c.block, c.offset, false);
    std::optional<std::size_t> want;
    if (c.want) want = first + *c.want;
    EXPECT_EQ(empty_slide::insertion_at(editor), want) << c.name;
  }
}

TEST(EmptySlide, ASelectionInsertsNothing) {
  Editor editor = Editor::create({para("a"), para("---")});
  editor.move_cursor(editor.first_editable_block(), 0, false);
  // The moving end stops where a bare caret would give an insertion, so it is the selection that
  // prevents it.
  editor.move_cursor(editor.first_editable_block() + 1, 3, true);
  ASSERT_TRUE(editor.selection());
  EXPECT_EQ(empty_slide::insertion_at(editor), std::nullopt);
  // The callback does nothing, so an extra paragraph could come from edit itself alone.
  empty_slide::edit(editor, [](Editor&) {});
  EXPECT_EQ(texts(editor), (std::vector<std::string>{"a", "---"}));
}

TEST(EmptySlide, AKindChangeMakesAnEmptyHeadingAfterTheSeparator) {
  Editor editor = Editor::create({para("a"), para("---")});
  editor.move_cursor(editor.first_editable_block() + 1, 3, false);
  // The kind change must land on the inserted paragraph; the separator keeps its Paragraph kind.
  empty_slide::edit(editor, [](Editor& e) { e.set_kind(BlockKind::heading(1)); });
  const std::size_t first = editor.first_editable_block();
  ASSERT_EQ(texts(editor), (std::vector<std::string>{"a", "---", ""}));
  EXPECT_EQ(editor.blocks()[first + 1].kind, BlockKind(BlockKind::Paragraph));
  EXPECT_EQ(editor.blocks()[first + 2].kind, BlockKind::heading(1));
}

TEST(EmptySlide, AnOpenUndoGroupIsJoined) {
  Editor editor = Editor::create({para("a"), para("---")});
  editor.move_cursor(editor.first_editable_block(), 0, false);
  editor.insert_text("x");  // an earlier step of its own
  // Closes the step of the "x", so that the undo below can't take it back along with the later
  // edit.
  editor.break_undo_run();
  editor.move_cursor(editor.first_editable_block() + 1, 3, false);
  editor.begin_undo_group();
  // The callback's return value comes back through edit, here the 7.
  const int result = empty_slide::edit(editor, [](Editor& e) {
    e.insert_text("b");
    return 7;
  });
  // edit joins the group it finds open and must not close it, which is left to whoever began it.
  EXPECT_TRUE(editor.undo_group_is_open());
  editor.end_undo_group();
  EXPECT_EQ(result, 7);
  // One undo removes the paragraph and its "b" but keeps the "x" typed before the group.
  ASSERT_TRUE(editor.undo());
  EXPECT_EQ(texts(editor), (std::vector<std::string>{"xa", "---"}));
}

TEST(EmptySlide, EnterIsTheInsertionAlone) {
  Editor editor = Editor::create({para("a"), para("---")});
  editor.move_cursor(editor.first_editable_block() + 1, 3, false);
  // An empty callback leaves the bare insertion: an empty third paragraph with the caret at its
  // start.
  empty_slide::edit(editor, [](Editor&) {});
  EXPECT_EQ(texts(editor), (std::vector<std::string>{"a", "---", ""}));
  EXPECT_EQ(editor.cursor().block, editor.first_editable_block() + 2);
  EXPECT_EQ(editor.cursor().offset, 0u);
}

}  // namespace
