/*
 * Pins down which edits become undo steps, when typing and deleting merge into one, how ids and
 * separators are kept, and how scratch copies and remote changes meet the history. Blocks go in
 * through create, which here puts a separator at index 0 so that content starts at index 1, or
 * through fragment, which adds none. The helpers then type or delete at the caret, and undo_all
 * counts the steps that came of it. Order matters: a caret move or another edit between keystrokes
 * splits a run.
 */
#include "tsr_blocks/editor.hpp"

#include <gtest/gtest.h>

#include "editor_helpers.hpp"

namespace {

using namespace tsr_blocks;
using namespace tsr_blocks::testing;
using Texts = std::vector<std::string>;

TEST(Editor, NewHoldsASeparatorAndOneEmptyParagraph) {
  Editor e;
  EXPECT_EQ(texts(e), (Texts{"---", ""}));
  EXPECT_TRUE(e.has_leading_separator());
  EXPECT_EQ(e.cursor(), (Position{1, 0}));
  EXPECT_EQ(e.revision(), 0u);
  EXPECT_NE(e.blocks()[0].id, e.blocks()[1].id);
  EXPECT_NE(e.blocks()[0].id, 0u);

  // Deleting every editable block leaves exactly that.
  Editor full = Editor::create({para(0, "a"), para(0, "b"), para(0, "c")});
  full.move_cursor(2, 1, false);
  // The end 99 lies past the four blocks and is clamped, so blocks 1 to 3 go and an empty
  // paragraph takes their place.
  full.replace_blocks(1, 99, {});
  EXPECT_EQ(texts(full), (Texts{"---", ""}));
  EXPECT_EQ(full.cursor(), (Position{1, 0}));
  EXPECT_TRUE(full.undo());
  EXPECT_EQ(texts(full), (Texts{"---", "a", "b", "c"}));
}

TEST(Editor, FragmentHasNoSeparatorAndUniqueIds) {
  Editor empty = Editor::fragment({});
  EXPECT_EQ(texts(empty), (Texts{""}));
  EXPECT_FALSE(empty.has_leading_separator());
  EXPECT_EQ(empty.first_editable_block(), 0u);

  // The first block with id 7 keeps it; the second 7 and the 0 are each replaced by a fresh id.
  Editor twins = Editor::fragment({para(7, "a"), para(7, "b"), para(0, "c")});
  const auto got = ids(twins);
  EXPECT_EQ(got[0], 7u);
  EXPECT_NE(got[1], 7u);
  EXPECT_NE(got[2], 0u);
  EXPECT_NE(got[1], got[2]);
  EXPECT_GT(twins.allocate_id(), 7u);  // the counter moved past incoming ids
}

TEST(Editor, ASpliceThatChangesNothingRecordsNothing) {
  Editor e = Editor::create({para(0, "abc")});
  // Leaves one undone edit on the redo list, which a real edit would clear and the no-op splice
  // below must not.
  e.replace_block(1, Block(e.blocks()[1].id, BlockKind::Paragraph, "abX"), 3);
  e.undo();
  ASSERT_TRUE(e.can_redo());
  const auto revision = e.revision();
  e.replace_block(1, e.blocks()[1], 2);
  EXPECT_EQ(e.revision(), revision);
  EXPECT_FALSE(e.can_undo());
  EXPECT_TRUE(e.can_redo());
  EXPECT_EQ(e.cursor(), (Position{1, 2}));  // only the selection is restored
}

TEST(Editor, TypingMergesWordByWord) {
  Editor e;
  type(e, "hello world");
  EXPECT_EQ(e.blocks()[1].text, "hello world");
  EXPECT_TRUE(e.undo());
  // The space closes the first word's step, so eleven keystrokes make two steps: "hello " and
  // "world".
  EXPECT_EQ(e.blocks()[1].text, "hello ");
  EXPECT_EQ(e.cursor(), (Position{1, 6}));
  EXPECT_TRUE(e.undo());
  EXPECT_EQ(e.blocks()[1].text, "");
  EXPECT_FALSE(e.undo());
  EXPECT_TRUE(e.redo());
  EXPECT_TRUE(e.redo());
  EXPECT_EQ(e.blocks()[1].text, "hello world");
  EXPECT_EQ(e.cursor(), (Position{1, 11}));

  // Moving the caret between keystrokes starts a new step.
  Editor moved;
  type(moved, "ab");
  moved.move_cursor(1, 1, false);
  type(moved, "x");
  EXPECT_EQ(moved.blocks()[1].text, "axb");
  EXPECT_EQ(undo_all(moved), 2u);
}

TEST(Editor, DeletingRunsMergeByDirection) {
  Editor e;
  type(e, "abcdefgh");
  // Ends the typing run, so that the deletions start from a step boundary.
  e.break_undo_run();
  // Five deletions in one direction merge, so the single undo below brings back all of "defgh".
  for (int i = 0; i < 5; ++i) backspace(e);
  EXPECT_EQ(e.blocks()[1].text, "abc");
  EXPECT_TRUE(e.undo());
  EXPECT_EQ(e.blocks()[1].text, "abcdefgh");

  e.move_cursor(1, 4, false);
  // Backspace at offset 4 removes "d" and leaves the caret at 3; the forward delete then removes
  // "e", giving "abcfgh". The change of direction makes these two steps.
  backspace(e);
  delete_forward(e);
  EXPECT_EQ(e.blocks()[1].text, "abcfgh");
  EXPECT_EQ(undo_all(e), 3u);  // backspace, forward delete, the typing
}

TEST(Editor, DeletingAcrossBlocksJoinsThem) {
  Editor e = Editor::create({para(0, "ab"), para(0, "cd"), para(0, "ef")});
  e.move_cursor(2, 0, false);
  backspace(e);
  EXPECT_EQ(texts(e), (Texts{"---", "abcd", "ef"}));
  EXPECT_EQ(e.cursor(), (Position{1, 2}));
  // From a block start to a later block start removes whole blocks.
  e.with_run(RunKind::DeleteForward, {1, 0}, {2, 0});
  EXPECT_EQ(texts(e), (Texts{"---", "ef"}));
  EXPECT_EQ(undo_all(e), 2u);
  EXPECT_EQ(texts(e), (Texts{"---", "ab", "cd", "ef"}));
}

TEST(Editor, UndoRestoresSpansEmbedsAndSelectionExactly) {
  Block rich(0, BlockKind::Paragraph, "bold" + std::string(kPlaceholder) + "x");
  rich.spans = {{{0, 4}, Style::Bold}};
  Embed like;
  // Offset 4 is the byte right after "bold", where the placeholder starts.
  like.offset = 4;
  like.kind = EmbedKind::Like{3};
  rich.embeds.push_back(like);
  Editor e = Editor::create({rich});
  // Read back from the editor rather than compared with `rich`, whose id 0 was replaced on the way
  // in.
  const Block original = e.blocks()[1];
  e.move_cursor(1, 2, false);
  e.move_cursor(1, 8, true);
  const auto selection = e.selection_state();

  // Keeps bytes 0 to 2, "bo", so the embed at offset 4 falls outside and is dropped.
  Block plain = original.fragment(0, 2);
  e.replace_block(1, plain, 2);
  EXPECT_TRUE(e.blocks()[1].embeds.empty());
  EXPECT_TRUE(e.undo());
  EXPECT_EQ(e.blocks()[1], original);
  EXPECT_EQ(e.selection_state(), selection);
  EXPECT_TRUE(e.redo());
  EXPECT_EQ(e.blocks()[1].text, "bo");
  EXPECT_EQ(e.cursor(), (Position{1, 2}));
  // Redo restores the selection as it was after the edit, a bare caret, not the range selected
  // before it.
  EXPECT_EQ(e.anchor(), std::nullopt);
}

TEST(Editor, HistoryOffStillJournals) {
  Editor e;
  e.set_journal_enabled(true);
  e.set_history_enabled(false);
  type(e, "ab");
  // Each keystroke is an edit of its own for the revision and the journal, even where the history
  // would merge them.
  EXPECT_EQ(e.revision(), 2u);
  EXPECT_FALSE(e.can_undo());
  EXPECT_FALSE(e.undo());
  EXPECT_FALSE(e.redo());
  EXPECT_EQ(e.drain_journal().size(), 2u);
  EXPECT_TRUE(e.last_edit_serial().has_value());
  // The edit still has a serial, but no step was recorded under it, so the lookup gives nullopt
  // instead of true or false.
  EXPECT_EQ(e.step_applied(*e.last_edit_serial()), std::nullopt);
}

TEST(Editor, LeadingSeparatorStays) {
  Editor e = Editor::create({para(0, "a")});
  const auto sep = e.blocks()[0].id;
  // An insertion at 0 goes after the separator; the selection shifts with it.
  e.replace_blocks(0, 0, {para(0, "new")});
  EXPECT_EQ(texts(e), (Texts{"---", "new", "a"}));
  EXPECT_EQ(e.cursor(), (Position{1, 0}));

  // Replacing 0..2 by non-separators keeps a copy of the separator in front;
  // a newcomer carrying the separator's id gets a fresh one.
  e.replace_blocks(0, 2, {para(sep, "x")});
  EXPECT_EQ(texts(e), (Texts{"---", "x", "a"}));
  EXPECT_EQ(e.blocks()[0].id, sep);
  EXPECT_NE(e.blocks()[1].id, sep);
}

TEST(Editor, ASlideKeepsItsSeparatorAboveItsOldContent) {
  // A separator is given here as a paragraph with the text "---". With the one create puts in
  // front, the second slide's separator is block 2 and "two" is block 3.
  Editor e = Editor::create({para(0, "one"), para(0, "---"), para(0, "two")});
  const auto second_slide = e.blocks()[2].id;
  const auto content = e.blocks()[3].id;
  // New text and a separator typed at the start of the second slide.
  e.replace_blocks(3, 3, {para(0, "new"), para(0, "---")});
  EXPECT_EQ(texts(e), (Texts{"---", "one", "---", "new", "---", "two"}));
  // The new separator goes first; the old one stays directly above the
  // slide's old content, so the slide keeps its identity.
  EXPECT_NE(e.blocks()[2].id, second_slide);
  // The old separator's id moved from index 2 to index 4, together with the content it heads.
  EXPECT_EQ(e.blocks()[4].id, second_slide);
  EXPECT_EQ(e.blocks()[5].id, content);
  EXPECT_TRUE(e.undo());
  EXPECT_EQ(texts(e), (Texts{"---", "one", "---", "two"}));
  EXPECT_EQ(e.blocks()[2].id, second_slide);
}

TEST(Editor, ListsKeepTheirHeadsIdsAcrossARewrite) {
  Editor e = Editor::create({block(0, BlockKind::ListItem, "a"), block(0, BlockKind::ListItem, "b"),
                             block(0, BlockKind::ListItem, "c")});
  const auto a = e.blocks()[1].id, b = e.blocks()[2].id, c = e.blocks()[3].id;
  e.set_journal_enabled(true);
  Block demoted = e.blocks()[1];
  demoted.kind = BlockKind::Paragraph;
  e.replace_block(1, demoted, 0);
  // The list's head carries the list's identity: once "a" leaves the list, "b" becomes the head
  // and takes over id a, and the paragraph gets id b in exchange.
  EXPECT_EQ(ids(e)[1], b);  // the paragraph gave its id to the list's new head
  EXPECT_EQ(ids(e)[2], a);
  EXPECT_EQ(ids(e)[3], c);
  EXPECT_EQ(e.blocks()[1].kind, BlockKind(BlockKind::Paragraph));
  EXPECT_EQ(e.blocks()[2].text, "b");
  const auto entries = e.drain_journal();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].inserted.size(), 2u);  // trimmed to the blocks that changed
  // These are the ids the two blocks had before the exchange: a for the paragraph, b for the new
  // head.
  EXPECT_EQ(entries[0].role_ids, (std::vector<std::optional<std::uint64_t>>{a, b}));
  EXPECT_TRUE(e.undo());
  EXPECT_EQ(ids(e)[1], a);
  EXPECT_EQ(ids(e)[2], b);
}

TEST(Editor, UndoGroups) {
  Editor e;
  e.begin_undo_group();
  // Groups do not nest: the single end_undo_group() below closes the group despite two begins.
  e.begin_undo_group();
  e.replace_blocks(2, 2, {para(0, "---")});
  e.replace_blocks(3, 3, {block(0, BlockKind::heading(1), "Title")});
  EXPECT_TRUE(e.undo_group_is_open());
  // An open group already has a step id in undo_top(), but it can't be undone until the group is
  // closed.
  EXPECT_FALSE(e.can_undo());
  ASSERT_TRUE(e.undo_top().has_value());
  const auto step = *e.undo_top();
  e.end_undo_group();
  EXPECT_FALSE(e.undo_group_is_open());
  EXPECT_EQ(e.undo_top(), step);
  EXPECT_TRUE(e.undo());
  EXPECT_EQ(texts(e), (Texts{"---", ""}));
  EXPECT_FALSE(e.can_undo());

  e.begin_undo_group();
  e.end_undo_group();
  EXPECT_FALSE(e.can_undo());  // an empty group adds no step
}

TEST(Editor, StepIdsSurviveUndoAndRedo) {
  Editor e;
  type(e, "a");
  const auto step = *e.undo_top();
  // The answer has three states: true while the step is applied, false while it waits on the redo
  // list, and nullopt once it is gone from the history.
  EXPECT_EQ(e.step_applied(step), true);
  e.undo();
  EXPECT_EQ(e.step_applied(step), false);
  EXPECT_EQ(e.redo_top(), step);
  e.redo();
  EXPECT_EQ(e.step_applied(step), true);
  e.undo();
  e.replace_blocks(1, 1, {para(0, "other")});
  EXPECT_EQ(e.step_applied(step), std::nullopt);  // the new edit cleared the redo list
}

TEST(Editor, ReadOnlyIgnoresEdits) {
  Editor e = Editor::fragment({para(0, "a")});
  type(e, "x");
  e.set_read_only(true);
  const auto before = e.blocks();
  e.replace_blocks(0, 1, {para(0, "b")});
  type(e, "y");
  EXPECT_EQ(e.blocks(), before);
  // A step from before the switch exists, but undo is refused as well while the editor is
  // read-only.
  EXPECT_FALSE(e.undo());
  // Unlike the edits above, this works in read-only mode. It pushes the text from index 0 to 1,
  // and the undo below must still find it there without removing the separator.
  e.ensure_leading_separator();
  EXPECT_EQ(texts(e), (Texts{"---", "xa"}));
  e.set_read_only(false);
  EXPECT_TRUE(e.undo());  // the history was made whole before the separator came
  EXPECT_EQ(texts(e), (Texts{"---", "a"}));
}

TEST(Editor, ScratchCopiesCommitAsOneStep) {
  Editor e = Editor::create({para(0, "a"), para(0, "b")});
  Editor unchanged = e.scratch();
  EXPECT_EQ(e.commit_scratch(unchanged), std::nullopt);
  EXPECT_FALSE(e.can_undo());

  e.move_cursor(2, 1, false);
  Editor s = e.scratch();
  s.replace_blocks(1, 1, {para(0, "new")});
  type(s, "z");
  const auto fresh = s.blocks()[1].id;
  // An id allocated in the scratch copy stays unknown to the original until the commit, which then
  // keeps it.
  EXPECT_FALSE(e.ids().is_used(fresh));
  const auto step = e.commit_scratch(s);
  ASSERT_TRUE(step.has_value());
  EXPECT_EQ(texts(e), (Texts{"---", "znew", "a", "b"}));
  EXPECT_EQ(e.blocks()[1].id, fresh);
  // The caret was at block 2, offset 1; the block inserted above moves it to index 3 with the
  // offset unchanged.
  EXPECT_EQ(e.cursor(), (Position{3, 1}));  // the caret stayed on its block
  // The scratch copy made two edits, the insertion and the "z", yet the commit records one step.
  EXPECT_EQ(undo_all(e), 1u);
  EXPECT_EQ(texts(e), (Texts{"---", "a", "b"}));
}

TEST(Editor, LargeBlocksShareTextWithTheHistory) {
  const std::string big(50'000, 'x');
  Editor e = Editor::create({block(0, BlockKind::Code, big)});
  e.move_cursor(1, 25'000, false);
  type(e, "typed in the middle of a large block");
  const std::size_t bytes = e.history_bytes();
  // The text alone is 50,000 bytes, so even a single full copy in the history would go over this
  // limit.
  EXPECT_LT(bytes, 40'000u) << "one keystroke must not keep a copy of the block";

  // Changing the blocks outside the history keeps undo exact.
  auto remote = e.blocks();
  remote.push_back(para(999, "from a peer"));
  ASSERT_TRUE(e.apply_remote(remote));
  EXPECT_GT(undo_all(e), 0u);
  EXPECT_EQ(e.blocks()[1].text, big);
  while (e.redo()) {
  }
  EXPECT_EQ(e.blocks()[1].text.substr(25'000, 5), "typed");
  // The typed sentence is 36 bytes long, so redo has to bring back every keystroke.
  EXPECT_EQ(e.blocks()[1].text.size(), big.size() + 36);
}

}  // namespace

namespace {

using namespace tsr_blocks;
using namespace tsr_blocks::testing;

TEST(Editor, AnyOtherEditOrAnAnchorBreaksATypingRun) {
  Editor e;
  type(e, "ab");
  e.replace_blocks(2, 2, {para(0, "other")});
  // Puts the caret back where "ab" ended, so it is the edit in between, not the position, that
  // keeps "c" from merging.
  e.move_cursor(1, 2, false);
  type(e, "c");
  EXPECT_EQ(undo_all(e), 3u);

  Editor selecting;
  type(selecting, "ab");
  selecting.move_cursor(1, 2, true);  // an anchor on the caret: no selection, but no run either
  type(selecting, "c");
  EXPECT_EQ(undo_all(selecting), 2u);
}

TEST(Editor, UndoAfterTheDocumentShrankRemotelyStaysInside) {
  Editor e = Editor::create({para(0, "a"), para(0, "b"), para(0, "c")});
  e.move_cursor(3, 1, false);
  type(e, "x");
  auto remote = e.blocks();
  // Keeps only the separator and "a", so block 3, where the "x" was typed, no longer exists.
  remote.resize(2);
  ASSERT_TRUE(e.apply_remote(remote));
  EXPECT_TRUE(e.undo());  // the step's range lies past the end: clamped, nothing breaks
  EXPECT_GE(e.blocks().size(), 2u);
  EXPECT_LT(e.cursor().block, e.blocks().size());
}

// Random typing, deleting and joining in small and large blocks, with undo
// and redo in between: undoing everything gives back the first document and
// redoing everything the last, whatever the history shared with the blocks.
TEST(Editor, RandomSessionsRoundTripThroughTheHistory) {
  // A fixed seed makes each run replay the same operations. It must not be zero, because the
  // xorshift steps below would then yield zero forever.
  std::uint64_t seed = 0x9e3779b97f4a7c15ull;
  auto next = [&](std::uint64_t n) {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    // The guard avoids a division by zero; for other n the result lies in 0 to n - 1.
    return n == 0 ? 0 : seed % n;
  };
  for (int session = 0; session < 12; ++session) {
    Editor e =
        Editor::create({para(0, std::string(700, 'a')), block(0, BlockKind::Code, "short"),
                        para(0, std::string(2000, 'b') + "\xc3\xa9" + std::string(600, 'c'))});
    const auto first = e.blocks();
    for (int op = 0; op < 150; ++op) {
      // Picks from 1 to size - 1, so the separator at index 0 is left out: with four blocks,
      // next(3) gives 0 to 2 and the block is 1 to 3.
      const std::size_t block = 1 + next(e.blocks().size() - 1);
      // The + 1 lets the offset fall at the very end of the text, where a forward delete reaches
      // into the next block.
      const std::size_t offset = next(e.blocks()[block].text.size() + 1);
      switch (next(6)) {
        // Typing holds two of the six cases, so it comes up about twice as often as each other
        // operation.
        case 0:
        case 1:
          e.move_cursor(block, offset, false);
          type(e, next(2) ? "xy z" : "\xe2\x82\xac");
          break;
        case 2:
          e.move_cursor(block, offset, false);
          backspace(e);
          break;
        case 3:
          e.move_cursor(block, offset, false);
          delete_forward(e);
          break;
        case 4:
          // Asks for up to three undos; with nothing left, undo() returns false and the loop goes
          // on.
          for (auto n = next(4); n > 0; --n) e.undo();
          break;
        case 5:
          for (auto n = next(3); n > 0; --n) e.redo();
          break;
      }
    }
    // Empties the redo list before `last` is taken; otherwise the final redo loop would run past
    // that state and the comparison would fail.
    while (e.redo()) {
    }
    const auto last = e.blocks();
    undo_all(e);
    ASSERT_EQ(e.blocks(), first) << "session " << session;
    while (e.redo()) {
    }
    ASSERT_EQ(e.blocks(), last) << "session " << session;
  }
}

TEST(Editor, DropLastStepLeavesNothingToRedo) {
  Editor e = Editor::create({para(0, "abc")});
  EXPECT_FALSE(e.drop_last_step());
  const auto before = e.blocks();
  e.replace_block(1, Block(e.blocks()[1].id, BlockKind::Paragraph, "abX"), 3);
  ASSERT_TRUE(e.can_undo());
  // Takes the edit back as undo does but also discards the step, so the blocks match `before` and
  // redo has nothing to offer.
  EXPECT_TRUE(e.drop_last_step());
  EXPECT_EQ(e.blocks(), before);
  EXPECT_FALSE(e.can_undo());
  EXPECT_FALSE(e.can_redo());
}

}  // namespace
