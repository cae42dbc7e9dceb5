/*
 * Runs the editor's commands on small documents and checks the texts, kinds, indents and ids they
 * leave, where the caret goes, and what undo gives back. Editor::create() puts a separator in
 * front of the given blocks, so in these tests the first given block has index 1 and the expected
 * texts begin with "---". A Position is a block index and a byte offset. Simple commands are rows
 * of CommandCase tables that run_cases() plays through; commands with more state are driven step
 * by step. The last test runs long random sessions and checks the document with sound() after each
 * command.
 */
#include <algorithm>
#include <iterator>
#include <set>

#include <gtest/gtest.h>

#include "tsr_blocks/markdown.hpp"

#include "editor_helpers.hpp"
#include "tsr_blocks/structure.hpp"

namespace {

using namespace tsr_blocks;
using namespace tsr_blocks::testing;
using Texts = std::vector<std::string>;
using Tags = std::vector<BlockKind::Tag>;

const std::string kCommandsPh(kPlaceholder);

// The block's text is one placeholder and its embed sits at offset 0; the two must agree, since
// validate_metadata() replaces a placeholder that has no embed. The block and the embed need
// different ids, because sound() treats them as one set.
Block table_block(std::uint64_t id, std::uint64_t embed_id) {
  Block b(id, BlockKind::Table, kCommandsPh);
  Embed e;
  e.id = embed_id;
  e.offset = 0;
  e.kind = EmbedKind::Table{};
  b.embeds.push_back(std::move(e));
  return b;
}

// The first move drops any earlier selection and sets the anchor, the second extends from it, so
// the order matters. The caret may lie before the anchor, which gives a backward selection.
void select(Editor& e, Position anchor, Position caret) {
  e.move_cursor(anchor.block, anchor.offset, false);
  e.move_cursor(caret.block, caret.offset, true);
}

// Entry 0 belongs to the leading separator, so expected lists are one longer than the blocks
// passed to Editor::create().
std::vector<std::uint8_t> indents(const Editor& e) {
  std::vector<std::uint8_t> out;
  for (const Block& b : e.blocks()) out.push_back(b.indent);
  return out;
}

// One command on a prepared document: what it leaves and where the caret
// goes, and that its undo restores everything in one step.
struct CommandCase {
  const char* name;
  std::vector<Block> blocks;  // behind a leading separator
  Position anchor, caret;     // anchor == caret: no selection
  std::function<void(Editor&)> command;
  Texts want;
  // Counted in the document after the command: a block that joins the one before it moves the
  // caret from {2, 0} to, say, {1, 2}.
  Position want_caret;
};

// Each row gets its own editor, so no history or selection leaks into the next. The checks are
// EXPECT and carry the row's name, so one failing row does not hide the others.
void run_cases(std::span<const CommandCase> cases) {
  for (const CommandCase& c : cases) {
    Editor e = Editor::create(c.blocks);
    select(e, c.anchor, c.caret);
    // select() ended with an extending move, even for equal positions. This plain move makes sure
    // the command starts with a bare caret.
    if (c.anchor == c.caret) e.move_cursor(c.caret.block, c.caret.offset, false);
    // After this check the editor must hold the command's result again, as the next two lines
    // compare it.
    EXPECT_TRUE(one_undo_step(e, c.command)) << c.name;
    EXPECT_EQ(texts(e), c.want) << c.name;
    EXPECT_EQ(e.cursor(), c.want_caret) << c.name;
  }
}

TEST(Commands, TypingAndDeletingMergeIntoUndoSteps) {
  Editor e;
  for (char ch : std::string_view("hello world")) {
    // Each letter is a separate typing command, as it would come from a keyboard, so any merging
    // into undo steps is the editor's work.
    e.as_typing([&](Editor& ed) { ed.insert_text(std::string(1, ch)); });
  }
  EXPECT_EQ(texts(e), (Texts{"---", "hello world"}));
  // Undoing a copy leaves the history of the first editor whole for the deletions below. The
  // eleven letters give two steps, not one and not eleven.
  Editor typed = e;
  EXPECT_EQ(undo_all(typed), 2u);

  e.break_undo_run();
  // Five backspaces remove "world" and count as one step, so a single undo has to bring the whole
  // word back.
  for (int i = 0; i < 5; ++i) e.backspace();
  EXPECT_EQ(e.blocks()[1].text, "hello ");
  EXPECT_TRUE(e.undo());
  EXPECT_EQ(e.blocks()[1].text, "hello world");

  // A backspace and a forward delete are two steps.
  Editor mixed = Editor::create({para(1, "abcd")});
  mixed.move_cursor(1, 2, false);
  // Backspace takes "b" and leaves the caret at 1 in "acd"; the forward delete then takes "c".
  // Both act at the same caret, yet they must not merge.
  mixed.backspace();
  mixed.delete_forward();
  EXPECT_EQ(mixed.blocks()[1].text, "ad");
  EXPECT_EQ(undo_all(mixed), 2u);
  EXPECT_EQ(mixed.blocks()[1].text, "abcd");
}

// A join puts the caret at the seam, the old length of the upper block: "ab" and "cd" give offset
// 2. In the cluster row the letter and its combining mark take three bytes, so one backspace goes
// from 4 to 1. An empty paragraph beside a picture, table or separator is removed itself and the
// neighbour stays; offset 3 is then the end of the neighbour's placeholder.
TEST(Commands, DeletingAtBlockBoundaries) {
  auto backspace = [](Editor& e) { e.backspace(); };
  auto forward = [](Editor& e) { e.delete_forward(); };
  const CommandCase cases[] = {
      {"joins onto the previous block",
       {para(1, "ab"), para(2, "cd")},
       {2, 0},
       {2, 0},
       backspace,
       {"---", "abcd"},
       {1, 2}},
      {"a level-0 list item joins too",
       {block(1, BlockKind::ListItem, "a"), block(2, BlockKind::ListItem, "b")},
       {2, 0},
       {2, 0},
       backspace,
       {"---", "ab"},
       {1, 1}},
      {"deletes a selection", {para(1, "abcd")}, {1, 1}, {1, 3}, backspace, {"---", "ad"}, {1, 1}},
      {"deletes a cluster",
       {para(1, "ae\xCC\x81")},
       {1, 4},
       {1, 4},
       backspace,
       {"---", "a"},
       {1, 1}},
      {"empty paragraph after a picture",
       {picture(1, 2), para(3, "")},
       {2, 0},
       {2, 0},
       backspace,
       {"---", kCommandsPh},
       {1, 3}},
      {"empty paragraph after a table",
       {table_block(1, 2), para(3, "")},
       {2, 0},
       {2, 0},
       backspace,
       {"---", kCommandsPh},
       {1, 3}},
      {"empty paragraph before a picture",
       {para(3, ""), picture(1, 2)},
       {1, 0},
       {1, 0},
       forward,
       {"---", kCommandsPh},
       {1, 0}},
      {"empty paragraph before a separator",
       {para(1, "a"), para(2, ""), para(3, "---")},
       {2, 0},
       {2, 0},
       forward,
       {"---", "a", "---"},
       {2, 0}},
      {"forward removes the empty block after",
       {para(1, "ab"), para(2, "")},
       {1, 2},
       {1, 2},
       forward,
       {"---", "ab"},
       {1, 2}},
      {"forward from a picture removes an empty block",
       {picture(1, 2), para(3, "")},
       {1, 3},
       {1, 3},
       forward,
       {"---", kCommandsPh},
       {1, 3}},
      {"forward deletes the next character",
       {para(1, "abc")},
       {1, 1},
       {1, 1},
       forward,
       {"---", "ac"},
       {1, 1}},
  };
  run_cases(cases);
}

TEST(Commands, DeletingNextToWholeBlocksSelectsOrStops) {
  // Backspace at the start of text after a picture selects the picture; a
  // second backspace deletes it.
  Editor e = Editor::create({picture(1, 2), para(3, "ab")});
  e.move_cursor(2, 0, false);
  // Selecting the picture is no edit, so the revision must stay the same after the first
  // backspace. The selection spans the placeholder, 0..3.
  const auto revision = e.revision();
  e.backspace();
  EXPECT_EQ(e.revision(), revision);
  EXPECT_EQ(e.anchor(), (Position{1, 0}));
  EXPECT_EQ(e.cursor(), (Position{1, 3}));
  e.backspace();
  EXPECT_EQ(texts(e), (Texts{"---", "ab"}));
  // The paragraph's own id shows that the picture's block went away completely and the text block
  // moved up, instead of being merged into it.
  EXPECT_EQ(e.blocks()[1].id, 3u);

  // Forward delete at the end of text before a picture selects it too.
  Editor before = Editor::create({para(3, "ab"), picture(1, 2)});
  before.move_cursor(1, 2, false);
  before.delete_forward();
  EXPECT_EQ(before.anchor(), (Position{2, 0}));
  EXPECT_EQ(before.cursor(), (Position{2, 3}));

  // Text next to a separator: nothing happens.
  Editor slides = Editor::create({para(1, "a"), para(2, "---"), para(3, "b")});
  // Index 3 is "b": the leading separator is 0, "a" is 1 and the inner separator is 2.
  slides.move_cursor(3, 0, false);
  slides.backspace();
  EXPECT_EQ(texts(slides), (Texts{"---", "a", "---", "b"}));
  EXPECT_FALSE(slides.can_undo());
}

TEST(Commands, BackspaceOutdentsAndReveals) {
  // At the start of a nested item it outdents, and the item's children follow.
  Editor nested =
      Editor::create({block(1, BlockKind::ListItem, "a"), block(2, BlockKind::ListItem, "b", 1),
                      block(3, BlockKind::ListItem, "c", 2)});
  nested.move_cursor(2, 0, false);
  EXPECT_TRUE(one_undo_step(nested, [](Editor& e) { e.backspace(); }));
  EXPECT_EQ(texts(nested), (Texts{"---", "a", "b", "c"}));
  // The item goes from 1 to 0 and its child from 2 to 1, so the distance between them is kept.
  EXPECT_EQ(indents(nested), (std::vector<std::uint8_t>{0, 0, 0, 1}));

  // After a closed toggle whose last child is hidden: the toggle opens and
  // nothing is deleted.
  Editor hidden = Editor::create(
      {block(1, BlockKind::toggle(false), "t"), para(2, "child", 1), para(3, "after")});
  hidden.move_cursor(3, 0, false);
  hidden.backspace();
  EXPECT_EQ(texts(hidden), (Texts{"---", "t", "child", "after"}));
  EXPECT_TRUE(hidden.blocks()[1].kind.open);
  // Opening the toggle leaves no undo step behind, unlike a change to the text.
  EXPECT_FALSE(hidden.can_undo());
}

// In code, Enter adds a line feed, except at the end of text that already ends in one: then that
// line feed goes, "\r\n" as a whole, and a new block begins. The row without a final line feed
// leaves "a\n" with the caret at 2, which is where the first code row starts, so a second Enter
// leaves the block. A selection is deleted first: "ab" and "cd" from {1, 1} to {2, 1} keep "a" and
// "d" with the line feed between them.
TEST(Commands, SplitBreaksBlocks) {
  auto enter = [](Editor& e) { e.split(); };
  const CommandCase cases[] = {
      {"paragraph middle", {para(1, "abcd")}, {1, 2}, {1, 2}, enter, {"---", "ab", "cd"}, {2, 0}},
      {"selection", {para(1, "abcd")}, {1, 1}, {1, 3}, enter, {"---", "a", "d"}, {2, 0}},
      {"code at its end",
       {block(1, BlockKind::Code, "a\n")},
       {1, 2},
       {1, 2},
       enter,
       {"---", "a", ""},
       {2, 0}},
      {"code with crlf",
       {block(1, BlockKind::Code, "a\r\n")},
       {1, 3},
       {1, 3},
       enter,
       {"---", "a", ""},
       {2, 0}},
      {"code without a final line feed",
       {block(1, BlockKind::Code, "a")},
       {1, 1},
       {1, 1},
       enter,
       {"---", "a\n"},
       {1, 2}},
      {"code in the middle",
       {block(1, BlockKind::Code, "ab\n")},
       {1, 1},
       {1, 1},
       enter,
       {"---", "a\nb\n"},
       {1, 2}},
      {"code over blocks",
       {block(1, BlockKind::Code, "ab"), para(2, "cd")},
       {1, 1},
       {2, 1},
       enter,
       {"---", "a\nd"},
       {1, 2}},
      {"empty list item",
       {block(1, BlockKind::ListItem, "")},
       {1, 0},
       {1, 0},
       enter,
       {"---", "", ""},
       {2, 0}},
  };
  run_cases(cases);

  // Code ends: the paragraph after it takes the code block's indent.
  Editor code =
      Editor::create({block(1, BlockKind::ListItem, "i"), block(2, BlockKind::Code, "a\n", 1)});
  code.move_cursor(2, 2, false);
  code.split();
  EXPECT_EQ(kinds(code), (Tags{BlockKind::Paragraph, BlockKind::ListItem, BlockKind::Code,
                               BlockKind::Paragraph}));
  EXPECT_EQ(code.blocks()[3].indent, 1);
  // The code block keeps its id; the new paragraph is the added block.
  EXPECT_EQ(code.blocks()[2].id, 2u);

  // An empty code block becomes a paragraph.
  Editor empty = Editor::create({block(1, BlockKind::Code, "")});
  // No caret move is needed, as a new editor starts in the first block behind the separator. The
  // block changes kind in place, so the count and the id stay.
  empty.split();
  EXPECT_EQ(kinds(empty), (Tags{BlockKind::Paragraph, BlockKind::Paragraph}));
  EXPECT_EQ(empty.blocks()[1].id, 1u);

  // A heading split in the middle leaves a heading and a paragraph; list
  // items continue the list.
  Editor heading = Editor::create(
      {block(1, BlockKind::heading(1), "ab"), block(2, BlockKind::numbered_list(3), "cd")});
  heading.move_cursor(1, 1, false);
  heading.split();
  // The first split pushed the numbered item from index 2 to 3.
  heading.move_cursor(3, 1, false);
  heading.split();
  EXPECT_EQ(kinds(heading), (Tags{BlockKind::Paragraph, BlockKind::Heading, BlockKind::Paragraph,
                                  BlockKind::NumberedList, BlockKind::NumberedList}));
  // The new item repeats the kind with its number, 3, and does not count up.
  EXPECT_EQ(heading.blocks()[4].kind, BlockKind::numbered_list(3));
}

TEST(Commands, SplitOnAToggle) {
  // In the middle of a closed toggle's title: an open toggle and its first
  // child, one undo step.
  Editor e = Editor::create({block(1, BlockKind::toggle(false), "abcd")});
  e.move_cursor(1, 2, false);
  // The split makes three changes here: it opens the toggle, cuts the title and adds an indented
  // child. One undo has to take back all of them.
  EXPECT_TRUE(one_undo_step(e, [](Editor& ed) { ed.split(); }));
  EXPECT_EQ(texts(e), (Texts{"---", "ab", "cd"}));
  EXPECT_EQ(e.blocks()[1].kind, BlockKind::toggle(true));
  EXPECT_EQ(e.blocks()[1].id, 1u);
  EXPECT_EQ(kinds(e)[2], BlockKind::Paragraph);
  EXPECT_EQ(e.blocks()[2].indent, 1);
  EXPECT_EQ(e.cursor(), (Position{2, 0}));
  // A group left open would pull the user's next edits into this undo step.
  EXPECT_FALSE(e.undo_group_is_open());

  // Inside a caller's group it joins the group.
  Editor grouped = Editor::create({block(1, BlockKind::toggle(false), "abcd")});
  grouped.move_cursor(1, 2, false);
  grouped.begin_undo_group();
  grouped.split();
  // The split must not close a group it did not open, or the caller's later edits would fall
  // outside it.
  EXPECT_TRUE(grouped.undo_group_is_open());
  grouped.end_undo_group();

  // At offset 0 the toggle takes the general path: a fresh paragraph above.
  Editor start = Editor::create({block(1, BlockKind::toggle(false), "ab")});
  start.move_cursor(1, 0, false);
  start.split();
  EXPECT_EQ(texts(start), (Texts{"---", "", "ab"}));
  EXPECT_EQ(kinds(start)[1], BlockKind::Paragraph);
  // The title moves down with its block, so the toggle keeps its id at index 2 and the fresh
  // paragraph is the one above.
  EXPECT_EQ(start.blocks()[2].id, 1u);
  EXPECT_EQ(start.blocks()[2].kind.tag, BlockKind::Toggle);
}

// The clusters on both sides of the caret change places and the caret ends behind them: "abc" at 1
// gives "bac" and 2. At the end of a line the last two are swapped instead, so "ab\nc" at 2 gives
// "ba\nc". At the start of a line, with a selection or next to a placeholder nothing happens. In
// the cluster row the accented letter takes three bytes and x one, so the caret goes from 3 to 4.
TEST(Commands, TransposeCharacters) {
  struct Case {
    const char* name;
    std::string text;
    Position anchor, caret;
    std::string want;
    std::size_t want_offset;
  };
  const Case cases[] = {
      {"middle", "abc", {1, 1}, {1, 1}, "bac", 2},
      {"end of line", "abc", {1, 3}, {1, 3}, "acb", 3},
      {"start", "abc", {1, 0}, {1, 0}, "abc", 0},
      {"selection", "abc", {1, 0}, {1, 2}, "abc", 2},
      {"across a line feed", "a\nb", {1, 2}, {1, 2}, "a\nb", 2},
      {"before a line feed", "ab\nc", {1, 2}, {1, 2}, "ba\nc", 2},
      {"across a placeholder", "a" + kCommandsPh + "b", {1, 1}, {1, 1}, "a" + kCommandsPh + "b", 1},
      {"clusters", "e\xCC\x81x", {1, 3}, {1, 3}, "xe\xCC\x81", 4},
  };
  for (const Case& c : cases) {
    Block b = para(1, c.text);
    // Offset 1 is where that row's text has its placeholder; without an embed there it would be a
    // stray one.
    if (c.text.find(kCommandsPh) != std::string::npos) b.embeds.push_back(inline_image(9, 1));
    Editor e = Editor::create({b});
    select(e, c.anchor, c.caret);
    if (c.anchor == c.caret) e.move_cursor(c.caret.block, c.caret.offset, false);
    e.transpose_characters();
    EXPECT_EQ(e.blocks()[1].text, c.want) << c.name;
    EXPECT_EQ(e.cursor().offset, c.want_offset) << c.name;
    // Rows that leave the text alone must not add an undo step either.
    if (c.want != c.text) {
      EXPECT_TRUE(e.undo()) << c.name;
      EXPECT_EQ(e.blocks()[1].text, c.text) << c.name;
    } else {
      EXPECT_FALSE(e.can_undo()) << c.name;
    }
  }
}

TEST(Commands, IndentFollowsListStructure) {
  Editor plain = Editor::create({para(1, "a"), para(2, "b")});
  plain.move_cursor(2, 0, false);
  // Here false means the command does not apply: there is no list item among these blocks.
  EXPECT_FALSE(plain.indent(1));
  EXPECT_FALSE(plain.can_undo());

  Editor list = Editor::create(
      {block(1, BlockKind::ListItem, "a"), block(2, BlockKind::ListItem, "b"), para(3, "c", 1)});
  list.move_cursor(2, 0, false);
  // The paragraph nested under the item follows it.
  EXPECT_TRUE(one_undo_step(list, [](Editor& e) { EXPECT_TRUE(e.indent(1)); }));
  EXPECT_EQ(indents(list), (std::vector<std::uint8_t>{0, 0, 1, 2}));
  // The result is still true although no level changes, so the return value does not tell whether
  // the document was edited.
  EXPECT_TRUE(list.indent(1));  // never more than one level below the item before
  EXPECT_EQ(indents(list), (std::vector<std::uint8_t>{0, 0, 1, 2}));
  EXPECT_TRUE(list.indent(-1));
  EXPECT_EQ(indents(list), (std::vector<std::uint8_t>{0, 0, 0, 1}));

  // A selection ending at offset 0 of a block leaves that block out.
  Editor range =
      Editor::create({block(1, BlockKind::ListItem, "a"), block(2, BlockKind::ListItem, "b"),
                      block(3, BlockKind::ListItem, "c")});
  // The anchor is at the start of "b" and the caret at the start of "c", so only "b" is indented.
  select(range, {2, 0}, {3, 0});
  EXPECT_TRUE(range.indent(1));
  EXPECT_EQ(indents(range), (std::vector<std::uint8_t>{0, 0, 1, 0}));

  // Block 0 of a document without a separator always stays at level 0.
  Editor loose = Editor::fragment({block(1, BlockKind::ListItem, "a", 2)});
  EXPECT_TRUE(loose.indent_blocks(0, 1, 1));
  EXPECT_EQ(loose.blocks()[0].indent, 0);

  // Indenting reveals the caret when it lands inside a closed toggle.
  Editor toggle =
      Editor::create({block(1, BlockKind::toggle(false), "t"), block(2, BlockKind::ListItem, "x")});
  toggle.move_cursor(2, 0, false);
  EXPECT_TRUE(toggle.indent(1));
  EXPECT_EQ(toggle.blocks()[2].indent, 1);
  // At level 1 the item is a child of the closed toggle and would vanish with the caret in it, so
  // the toggle opens.
  EXPECT_TRUE(toggle.blocks()[1].kind.open);
}

TEST(Commands, MoveBlock) {
  // Each editor starts from a fresh copy. The toggle is at 1 with children at 2 and 3, "x" is at 4
  // and "y" at 5.
  auto toggle_doc = [] {
    return Editor::create({block(1, BlockKind::toggle(true), "t"), para(2, "c1", 1),
                           para(3, "c2", 1), para(4, "x"), para(5, "y")});
  };
  Editor still = toggle_doc();
  // Index 2 is the toggle's own child, and a block cannot move into the blocks it takes along.
  still.move_block(1, 2);
  EXPECT_FALSE(still.can_undo());

  Editor down = toggle_doc();
  down.move_cursor(2, 1, false);
  // The target index is read before anything moves: the toggle and its children land behind the
  // block that was at 4. The caret stays in "c1", which goes from index 2 to 3.
  EXPECT_TRUE(one_undo_step(down, [](Editor& e) { e.move_block(1, 4); }));
  EXPECT_EQ(texts(down), (Texts{"---", "x", "t", "c1", "c2", "y"}));
  EXPECT_EQ(down.cursor(), (Position{3, 1}));

  Editor up = toggle_doc();
  // Moving up, the block lands in front of the block at the target index. The toggle's children
  // are not parted from it by the insertion.
  up.move_block(4, 1);
  EXPECT_EQ(texts(up), (Texts{"---", "x", "t", "c1", "c2", "y"}));
  up.move_cursor(2, 0, false);
  up.move_block(2, 5);
  EXPECT_EQ(texts(up), (Texts{"---", "x", "y", "t", "c1", "c2"}));
  EXPECT_EQ(up.cursor(), (Position{3, 0}));

  // The caret belongs to a block, not to an index. It travels with a moved block, and when "a"
  // moves from 1 to 3 a caret in "b" is shifted from 2 to 1. The offset stays the same.
  const CommandCase cases[] = {
      {"down",
       {para(1, "a"), para(2, "b"), para(3, "c")},
       {1, 1},
       {1, 1},
       [](Editor& e) { e.move_block(1, 3); },
       {"---", "b", "c", "a"},
       {3, 1}},
      {"up",
       {para(1, "a"), para(2, "b"), para(3, "c")},
       {3, 1},
       {3, 1},
       [](Editor& e) { e.move_block(3, 1); },
       {"---", "c", "a", "b"},
       {1, 1}},
      {"caret on a shifted block",
       {para(1, "a"), para(2, "b"), para(3, "c")},
       {2, 1},
       {2, 1},
       [](Editor& e) { e.move_block(1, 3); },
       {"---", "b", "c", "a"},
       {1, 1}},
  };
  run_cases(cases);

  // The separator and indexes past the end do not move.
  Editor fixed = toggle_doc();
  fixed.move_block(0, 2);
  fixed.move_block(1, 9);
  EXPECT_FALSE(fixed.can_undo());
}

TEST(Commands, SetKindAndPrefixes) {
  // A nested item turned into a paragraph loses its indent, unless it lies
  // inside a toggle; list kinds keep indents.
  Editor nested =
      Editor::create({block(1, BlockKind::ListItem, "a"), block(2, BlockKind::ListItem, "b", 1)});
  nested.move_cursor(2, 0, false);
  EXPECT_TRUE(one_undo_step(nested, [](Editor& e) { e.set_kind(BlockKind::Paragraph); }));
  EXPECT_EQ(nested.blocks()[2].indent, 0);

  Editor in_toggle = Editor::create(
      {block(1, BlockKind::toggle(true), "t"), block(2, BlockKind::ListItem, "b", 1)});
  in_toggle.move_cursor(2, 0, false);
  in_toggle.set_kind(BlockKind::heading(2));
  EXPECT_EQ(in_toggle.blocks()[2].kind, BlockKind::heading(2));
  // The indent is what makes the heading a child of the toggle; resetting it to 0 would move the
  // block out.
  EXPECT_EQ(in_toggle.blocks()[2].indent, 1);

  Editor to_list =
      Editor::create({block(1, BlockKind::ListItem, "a"), block(2, BlockKind::ListItem, "b", 1)});
  select(to_list, {1, 0}, {2, 1});
  // The selection ends at offset 1 of the second item, so both items take the kind, each with its
  // old indent.
  to_list.set_kind(BlockKind::task(true));
  EXPECT_EQ(to_list.blocks()[1].kind, BlockKind::task(true));
  EXPECT_EQ(to_list.blocks()[2].kind, BlockKind::task(true));
  EXPECT_EQ(to_list.blocks()[2].indent, 1);

  // Across slides the application's condition leaves the separators alone;
  // a selection ending at offset 0 leaves the last block out.
  Editor slides = Editor::create({para(1, "a"), para(2, "---"), para(3, "b"), para(4, "c")});
  select(slides, {1, 0}, {4, 0});
  // The selection covers "a", the inner separator and "b". Without the condition the separator
  // would become a quote and stop being a separator, which requires a paragraph.
  slides.set_kind_where(BlockKind::Quote, [](const Block& b) { return !b.is_separator(); });
  EXPECT_EQ(kinds(slides), (Tags{BlockKind::Paragraph, BlockKind::Quote, BlockKind::Paragraph,
                                 BlockKind::Quote, BlockKind::Paragraph}));

  // A typed prefix goes and the block takes the kind; spans move with the text.
  Editor prefix = Editor::create({with_spans(para(1, "- ab", 0), {{{2, 4}, Style::Bold}})});
  prefix.move_cursor(1, 2, false);
  // The two bytes of "- " go, so the span 2..4 becomes 0..2 and the caret goes from 2 to 0. Text,
  // kind and span change in one undo step.
  EXPECT_TRUE(one_undo_step(prefix, [](Editor& e) { e.convert_prefix(2, BlockKind::ListItem); }));
  EXPECT_EQ(prefix.blocks()[1].text, "ab");
  EXPECT_EQ(prefix.blocks()[1].kind.tag, BlockKind::ListItem);
  EXPECT_EQ(prefix.blocks()[1].id, 1u);
  EXPECT_EQ(prefix.blocks()[1].spans, (std::vector<Span>{{{0, 2}, Style::Bold}}));
  EXPECT_EQ(prefix.cursor(), (Position{1, 0}));
}

TEST(Commands, InsertingBlocks) {
  Editor toggle = Editor::create({block(1, BlockKind::toggle(true), "t", 0), para(2, "c1", 1),
                                  para(3, "c2", 1), para(4, "c3", 1), para(5, "z")});
  std::size_t at = 0;
  // The new paragraph goes behind the toggle's three children, not between title and first child:
  // 1 + 3 + 1 gives index 5. It takes the toggle's indent, 0, and so stays outside of it.
  EXPECT_TRUE(one_undo_step(toggle, [&](Editor& e) { at = e.insert_paragraph_after(1); }));
  EXPECT_EQ(at, 5u);
  EXPECT_EQ(texts(toggle), (Texts{"---", "t", "c1", "c2", "c3", "", "z"}));
  EXPECT_EQ(toggle.blocks()[5].indent, 0);
  EXPECT_EQ(toggle.cursor(), (Position{5, 0}));

  Editor nested =
      Editor::create({block(1, BlockKind::ListItem, "a"), block(2, BlockKind::ListItem, "b", 1)});
  EXPECT_EQ(nested.insert_paragraph_after(2), 3u);
  // The indent comes from the block it follows, so the paragraph stays on the nested level.
  EXPECT_EQ(nested.blocks()[3].indent, 1);

  Editor e = Editor::create({para(1, "a")});
  // An index past the end means the end. The id 1 is already in use, so the inserted block has to
  // get another.
  EXPECT_TRUE(one_undo_step(e, [](Editor& ed) { ed.insert_block(99, para(1, "new")); }));
  EXPECT_EQ(texts(e), (Texts{"---", "a", "new"}));
  EXPECT_NE(e.blocks()[2].id, 1u);  // the id was taken
  EXPECT_EQ(e.cursor(), (Position{2, 0}));
  // Index 0 still keeps the separator first.
  e.insert_block(0, para(0, "first"));
  EXPECT_EQ(texts(e), (Texts{"---", "first", "a", "new"}));
  EXPECT_EQ(e.cursor(), (Position{1, 0}));
}

TEST(Commands, PasteBlocks) {
  struct Case {
    const char* name;
    std::vector<Block> blocks;
    Position anchor, caret;
    std::vector<Block> pasted;
    Texts want;
    Position want_caret;
  };
  // The first pasted block joins the text before the caret and the last one the text behind it, so
  // "ab" at 1 with "p" and "q" gives "ap" and "qb". The caret ends behind the pasted text. Code
  // takes everything as one text with line feeds between the blocks: "ap\nq" is 4 bytes, hence {1,
  // 4}. A picture is never joined with text; blocks pasted beside it stay separate, as "p" and
  // "qq" do.
  const Case cases[] = {
      {"one block inside text",
       {para(1, "ab")},
       {1, 1},
       {1, 1},
       {para(1, "X")},
       {"---", "aXb"},
       {1, 2}},
      {"one block at the end",
       {para(1, "ab")},
       {1, 2},
       {1, 2},
       {para(1, "X")},
       {"---", "abX"},
       {1, 3}},
      {"over a selection",
       {para(1, "abcd")},
       {1, 1},
       {1, 3},
       {para(1, "X")},
       {"---", "aXd"},
       {1, 2}},
      {"two blocks at a heading's start",
       {block(1, BlockKind::heading(1), "T")},
       {1, 0},
       {1, 0},
       {para(7, "p"), block(8, BlockKind::Quote, "q")},
       {"---", "p", "qT"},
       {2, 1}},
      {"two blocks in the middle",
       {para(1, "ab")},
       {1, 1},
       {1, 1},
       {para(7, "p"), para(8, "q")},
       {"---", "ap", "qb"},
       {2, 1}},
      {"into code",
       {block(1, BlockKind::Code, "ab")},
       {1, 1},
       {1, 1},
       {para(7, "p"), para(8, "q")},
       {"---", "ap\nqb"},
       {1, 4}},
      {"after a picture",
       {picture(1, 2)},
       {1, 3},
       {1, 3},
       {para(7, "p"), para(8, "qq")},
       {"---", kCommandsPh, "p", "qq"},
       {3, 2}},
      {"before a picture",
       {picture(1, 2)},
       {1, 0},
       {1, 0},
       {para(7, "p")},
       {"---", "p", kCommandsPh},
       {1, 1}},
      {"over a picture into text",
       {picture(1, 2), para(3, "cd")},
       {1, 0},
       {2, 1},
       {para(7, "p"), para(8, "q")},
       {"---", "p", "qd"},
       {2, 1}},
  };
  for (const Case& c : cases) {
    Editor e = Editor::create(c.blocks);
    select(e, c.anchor, c.caret);
    if (c.anchor == c.caret) e.move_cursor(c.caret.block, c.caret.offset, false);
    // A paste over a selection deletes and inserts, and that too has to be a single undo step.
    EXPECT_TRUE(one_undo_step(e, [&](Editor& ed) { ed.paste_blocks(c.pasted); })) << c.name;
    EXPECT_EQ(texts(e), c.want) << c.name;
    EXPECT_EQ(e.cursor(), c.want_caret) << c.name;
  }

  // Pasting inside a block keeps its identity; at a block's start the last
  // pasted block takes the block's id, kind and indent.
  Editor inside = Editor::create({para(1, "ab")});
  inside.move_cursor(1, 1, false);
  inside.paste_blocks({block(1, BlockKind::Quote, "X")});
  EXPECT_EQ(inside.blocks()[1].id, 1u);
  EXPECT_EQ(inside.blocks()[1].kind.tag, BlockKind::Paragraph);

  Editor heading = Editor::create({block(5, BlockKind::heading(2), "T", 0)});
  heading.move_cursor(1, 0, false);
  // The first pasted block has the id of the heading on purpose, so keeping it would give two
  // blocks the id 5.
  heading.paste_blocks({para(5, "p"), block(6, BlockKind::Quote, "q")});
  EXPECT_EQ(heading.blocks()[2].id, 5u);
  EXPECT_EQ(heading.blocks()[2].kind, BlockKind::heading(2));
  EXPECT_NE(heading.blocks()[1].id, 5u);  // pasted blocks never keep their ids
  EXPECT_NE(heading.blocks()[1].id, 6u);

  // Embeds of pasted blocks get fresh ids too.
  Block with_picture = para(2, "x" + kCommandsPh);
  // The embed has the same id, 2, as its block. Both must be replaced, and by two different ids.
  with_picture.embeds.push_back(inline_image(2, 1));
  Editor ids = Editor::create({para(1, "")});
  ids.paste_blocks({with_picture});
  ASSERT_EQ(ids.blocks()[1].embeds.size(), 1u);
  EXPECT_NE(ids.blocks()[1].embeds[0].id, 2u);
  EXPECT_NE(ids.blocks()[1].embeds[0].id, ids.blocks()[1].id);

  // Into code an embed becomes its Markdown text.
  Editor code = Editor::create({block(1, BlockKind::Code, "")});
  code.paste_blocks({with_picture, para(0, "y")});
  // The expected text is built with embed_markdown(), so the test holds whatever Markdown that
  // gives. The embed itself must go, since code holds plain text here.
  EXPECT_EQ(code.blocks()[1].text, "x" + embed_markdown(with_picture.embeds[0]) + "\ny");
  EXPECT_TRUE(code.blocks()[1].embeds.empty());

  Editor nothing = Editor::create({para(1, "ab")});
  nothing.paste_blocks({});
  EXPECT_FALSE(nothing.can_undo());
}

TEST(Commands, SelectedTextAndBlocks) {
  Editor e = Editor::create({para(1, "abc"), block(2, BlockKind::Quote, "def"), para(3, "ghi")});
  EXPECT_EQ(e.selected_text(), "");
  EXPECT_TRUE(e.selected_blocks().empty());
  // The anchor is behind the caret; the text still comes out in document order, with a line feed
  // between blocks.
  select(e, {3, 2}, {1, 1});
  EXPECT_EQ(e.selected_text(), "bc\ndef\ngh");
  const auto blocks = e.selected_blocks();
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0].text, "bc");
  EXPECT_EQ(blocks[1].kind.tag, BlockKind::Quote);
  EXPECT_EQ(blocks[2].text, "gh");
  // Copied blocks keep the ids of their sources. Giving out new ones is the work of
  // paste_blocks().
  EXPECT_EQ(blocks[2].id, 3u);

  select(e, {1, 1}, {2, 0});
  // Unlike indent() and set_kind(), copying counts a last block that is reached only at offset 0:
  // it gives a final line feed in the text and an empty block in the list.
  EXPECT_EQ(e.selected_text(), "bc\n");
  ASSERT_EQ(e.selected_blocks().size(), 2u);
  EXPECT_EQ(e.selected_blocks()[1].text, "");
  select(e, {2, 1}, {2, 2});
  EXPECT_EQ(e.selected_text(), "e");
}

TEST(Commands, SoftBreaksAndReadOnly) {
  Editor e = Editor::create({block(1, BlockKind::heading(1), "ab")});
  e.move_cursor(1, 1, false);
  e.insert_soft_break();
  // The line feed goes into the text, so the heading stays one block.
  EXPECT_EQ(texts(e), (Texts{"---", "a\nb"}));

  // A read-only editor ignores every command that edits.
  e.set_read_only(true);
  const std::vector<Block> before = e.blocks();
  e.insert_text("x\ny");
  e.backspace();
  e.delete_forward();
  e.split();
  e.set_kind(BlockKind::Quote);
  e.paste_blocks({para(0, "p")});
  e.insert_block(1, para(0, "q"));
  e.move_block(1, 1);
  e.transpose_characters();
  EXPECT_EQ(e.blocks(), before);
}

// The document's invariants: a leading separator, unique non-zero ids,
// blocks whose spans and embeds need no repair, a caret inside the document.
::testing::AssertionResult sound(const Editor& e) {
  const auto& blocks = e.blocks();
  if (blocks.empty()) return ::testing::AssertionFailure() << "no blocks";
  // An editor made by Editor::fragment() has no leading separator, so the rule is tied to the
  // editor's own answer.
  if (e.has_leading_separator() && !blocks[0].is_separator()) {
    return ::testing::AssertionFailure() << "the leading separator is gone";
  }
  // One set serves blocks and embeds alike, so an embed sharing an id with some block fails too.
  std::set<std::uint64_t> seen;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const Block& b = blocks[i];
    if (b.id == 0 || !seen.insert(b.id).second) {
      return ::testing::AssertionFailure() << "block " << i << " has id " << b.id;
    }
    for (const Embed& embed : b.embeds) {
      if (embed.id == 0 || !seen.insert(embed.id).second) {
        return ::testing::AssertionFailure() << "an embed of block " << i << " has id " << embed.id;
      }
    }
    // The repair runs on a copy. Whatever it changes was a broken rule, such as unsorted embeds, a
    // stray placeholder or spans that should have been merged.
    Block repaired = b;
    repaired.validate_metadata();
    if (repaired != b) return ::testing::AssertionFailure() << "block " << i << " needs repair";
  }
  const Position c = e.cursor();
  // The block index is tested first, as the second half uses it to index the list. An offset equal
  // to the text size is allowed: it is the end of the text.
  if (c.block >= blocks.size() || c.offset > blocks[c.block].text.size()) {
    return ::testing::AssertionFailure() << "the caret is outside the document";
  }
  return ::testing::AssertionSuccess();
}

// Random editing sessions over every command: the document stays sound after
// each one, undoing everything gives back the first document and redoing
// everything the last.
TEST(Commands, RandomSessionsStaySoundAndRoundTrip) {
  // The fixed seed lets the same build repeat a failing run. The state carries on from one session
  // to the next, so a later session cannot be repeated without the ones before it.
  std::uint64_t seed = 0x2545f4914f6cdd1dull;
  // A xorshift generator: next(n) gives 0 to n - 1, and 0 for n == 0, where the remainder would be
  // undefined. Its state must not be zero, as zero would stay zero.
  auto next = [&](std::uint64_t n) {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return n == 0 ? 0 : seed % n;
  };
  const BlockKind kinds_to_set[] = {
      BlockKind::Paragraph, BlockKind::heading(2),  BlockKind::Quote,           BlockKind::Code,
      BlockKind::ListItem,  BlockKind::task(false), BlockKind::numbered_list(1)};
  // Besides plain letters these hold line feeds, a two-byte letter, a CRLF pair and a letter with
  // a combining mark, so that offsets can fall inside characters and clusters.
  const std::string_view typed[] = {"x", "a\nb", "\n", "\xc3\xa9", "e\xcc\x81", "a\r\nb", " "};
  for (int session = 0; session < 20; ++session) {
    Block inline_picture = para(0, "ab" + kCommandsPh + "cd");
    inline_picture.embeds.push_back(inline_image(0, 2));
    // The blocks and embeds are given the id 0, which sound() rejects, so the editor has to number
    // them itself.
    Editor e = Editor::create({block(0, BlockKind::heading(1), "Title"),
                               with_spans(para(0, "a bold b"), {{{2, 6}, Style::Bold}}),
                               block(0, BlockKind::ListItem, "one"),
                               block(0, BlockKind::ListItem, "two", 1), picture(0, 0),
                               block(0, BlockKind::Code, "c\n"), inline_picture, para(0, "---"),
                               para(0, "end")});
    const auto first = e.blocks();
    for (int op = 0; op < 120; ++op) {
      // Gives 1 up to the last index, so the caret is not placed in the leading separator.
      const std::size_t block = 1 + next(e.blocks().size() - 1);
      // The range includes the end of the text, and it counts bytes, so the offset may fall inside
      // a character or a placeholder.
      const std::size_t offset = next(e.blocks()[block].text.size() + 1);
      // About one time in three there is a selection, which may run backward, cross blocks or be
      // empty.
      if (next(3) == 0) {
        const std::size_t other = 1 + next(e.blocks().size() - 1);
        e.move_cursor(other, next(e.blocks()[other].text.size() + 1), false);
        e.move_cursor(block, offset, true);
      } else {
        e.move_cursor(block, offset, false);
      }
      const auto choice = next(24);
      switch (choice) {
        case 0:
        case 1:
          e.as_typing([&](Editor& ed) { ed.insert_text(typed[next(std::size(typed))]); });
          break;
        case 2:
          e.backspace();
          break;
        case 3:
          e.delete_forward();
          break;
        case 4:
          e.split();
          break;
        case 5:
          e.transpose_characters();
          break;
        case 6:
          e.insert_soft_break();
          break;
        case 7:
          e.set_kind(kinds_to_set[next(std::size(kinds_to_set))]);
          break;
        case 8:
          e.indent(next(2) ? 1 : -1);
          break;
        case 9:
          e.move_block(block, 1 + next(e.blocks().size() - 1));
          break;
        case 10:
          // Pastes the selection over itself, which tests the fresh ids. Without a selection the
          // list is empty and the paste does nothing.
          e.paste_blocks(e.selected_blocks());
          break;
        case 11:
          e.toggle_style(Style::Bold);
          break;
        case 12:
          e.set_inline_style(
              InlineProperty::Foreground,
              next(2) ? std::optional(Style::foreground({1, 2, 3, 255})) : std::nullopt);
          break;
        case 13: {
          // The offset is drawn from 0 to 7 without a look at the block, so it may lie past the
          // end of its text.
          const Position other{1 + next(e.blocks().size() - 1), next(8)};
          e.set_link(other, e.cursor(), next(2) ? std::optional<std::string>("u") : std::nullopt);
          break;
        }
        case 14: {
          const std::size_t size = e.blocks()[e.cursor().block].text.size();
          std::size_t at[4];
          for (auto& a : at) a = next(size + 1);
          // The four offsets are passed in rising order; equal neighbours stay possible, so empty
          // ranges are tried too.
          std::sort(std::begin(at), std::end(at));
          e.format_delimiters(at[0], at[1], at[2], at[3], Style::Italic);
          break;
        }
        case 15:
          if (next(2)) {
            e.insert_embed(EmbedKind::InlineImage{"i.png"});
          } else {
            e.insert_embed(EmbedKind::Image{"p.png"});
          }
          break;
        case 16:
        case 17: {
          const Block& b = e.blocks()[block];
          if (b.embeds.empty()) break;
          // The id is copied out here, because the commands below can change the list that b
          // refers to.
          const std::uint64_t id = b.embeds[next(b.embeds.size())].id;
          if (choice == 16) {
            e.image_inline(block, id, next(2) == 0);
          } else {
            const std::size_t target = 1 + next(e.blocks().size() - 1);
            e.move_inline_image(block, id, target, next(e.blocks()[target].text.size() + 1));
          }
          break;
        }
        case 18:
          // An empty replacement deletes the matches.
          e.replace_matches(e.find_all(next(2) ? "a" : "E", {}), next(2) ? "bb" : "");
          break;
        case 19:
          // The prefix length is 0 to 2 bytes and the text is not looked at first, so it need not
          // be a real list marker.
          e.convert_prefix(next(3), BlockKind::ListItem);
          break;
        case 20:
          e.insert_paragraph_after(block);
          break;
        case 21:
          // The id is just 0, 1 or 2, and 0 belongs to no embed, so the command also has to cope
          // with ids that it cannot find.
          e.update_embed(block, next(3), EmbedKind::Like{});
          break;
        case 22:
          // Up to three undos leave the session in the middle of its history, so that the next
          // edits and redos start from there.
          for (auto n = next(4); n > 0; --n) e.undo();
          break;
        case 23:
          for (auto n = next(3); n > 0; --n) e.redo();
          break;
      }
      // Checked after each command and with ASSERT, so the run stops at the first command that
      // breaks a rule and names it.
      ASSERT_TRUE(sound(e)) << "session " << session << ", operation " << op << ", command "
                            << choice;
    }
    // The session may end with undone steps. Going to the end of the history first makes "last"
    // the state that a full redo reaches again; otherwise the final comparison could fail for a
    // correct editor.
    while (e.redo()) {
    }
    const auto last = e.blocks();
    undo_all(e);
    // Whole blocks are compared, not only their texts, so a lost id, span or embed shows up as
    // well.
    ASSERT_EQ(e.blocks(), first) << "session " << session;
    while (e.redo()) {
    }
    ASSERT_EQ(e.blocks(), last) << "session " << session;
  }
}

}  // namespace
