#include <gtest/gtest.h>

#include "sync_test.hpp"
#include "tsr_sync/mirror.hpp"
#include "tsr_sync/props.hpp"

namespace {

using namespace tsr_sync;
using namespace tsr_sync::testing;
using tsr_blocks::journal::kOriginCommand;
using tsr_blocks::journal::next_sequence;

// One command of the user (flag 0) or the agent (flag 1) on the store.
void command(Document& d, bool agent, const Target& target, std::string key, std::optional<PropValue> value) {
  const std::uint64_t group = next_sequence();
  d.store.set_journal_context(agent ? 1 : 0, kOriginCommand, group);
  d.editor.set_journal_context(agent ? 1 : 0, kOriginCommand, group);
  d.store.set(target, key, std::move(value));
  ASSERT_TRUE(d.flush());
}

TEST(UndoScopes, NothingToUndoAnswersFalseEverywhere) {
  auto d = document();
  for (bool redo : {false, true}) {
    EXPECT_EQ(d.m().undo_or_redo(redo, d.editor, d.store), false) << redo;
    EXPECT_EQ(d.m().undo_or_redo_agent(redo, true, d.editor, d.store), false) << redo;
    EXPECT_EQ(d.m().undo_or_redo_comment(redo, d.editor, d.store), false) << redo;
    EXPECT_EQ(d.m().apply_project_history(redo, 0, d.editor, d.store), false) << redo;
  }
  EXPECT_EQ(d.m().undo_counts(), (std::pair<std::size_t, std::size_t>{0, 0}));
}

TEST(UndoScopes, TheNewerStepGoesFirstAndAgentUndoTakesOnlyAgentSteps) {
  auto d = document({para(2, "")});
  const std::uint64_t group = next_sequence();
  d.editor.set_journal_context(0, kOriginCommand, group);
  type(d.editor, 1, 0, "typed");
  ASSERT_TRUE(d.flush());
  command(d, true, Target::slide(1), "agent", PropValue::number(1));
  command(d, false, Target::slide(1), "user", PropValue::number(2));
  EXPECT_TRUE(d.m().can_undo_agent());

  // The agent's own undo skips the newer user step.
  ASSERT_EQ(d.m().undo_or_redo_agent(false, true, d.editor, d.store), true);
  EXPECT_FALSE(d.store.get(Target::slide(1), "agent"));
  EXPECT_TRUE(d.store.get(Target::slide(1), "user"));
  EXPECT_EQ(d.m().undo_or_redo_agent(false, true, d.editor, d.store), false);
  // Redo takes the agent step back first: it is numbered after the user's.
  EXPECT_TRUE(d.m().history_author(true));
  ASSERT_EQ(d.m().undo_or_redo(true, d.editor, d.store), true);
  EXPECT_TRUE(d.store.get(Target::slide(1), "agent"));

  // Plain undo: the newest step by number, whichever scope holds it; the
  // redone agent step was numbered when it was redone.
  ASSERT_EQ(d.m().undo_or_redo(false, d.editor, d.store), true);
  EXPECT_FALSE(d.store.get(Target::slide(1), "agent"));
  EXPECT_TRUE(d.store.get(Target::slide(1), "user"));
  ASSERT_EQ(d.m().undo_or_redo(false, d.editor, d.store), true);
  EXPECT_FALSE(d.store.get(Target::slide(1), "user"));
  ASSERT_EQ(d.m().undo_or_redo(false, d.editor, d.store), true);
  EXPECT_EQ(d.editor.blocks()[1].text, "");
  EXPECT_EQ(d.m().undo_or_redo(false, d.editor, d.store), false);
  EXPECT_TRUE(d.m().check(d.editor, d.store));
}

TEST(UndoScopes, CommentUndoTakesOnlyStepsOfCommentData) {
  struct Case {
    const char* name;
    bool with_slide_property;
    bool undone;
  };
  const Case cases[] = {
      {"a comment reply", false, true},
      {"a comment beside a slide property", true, false},
  };
  for (const auto& c : cases) {
    auto d = document({para(2, "")});
    const auto reply = Target::item_of(Owner::slide(4), Collection::Comments, 5);
    const std::uint64_t group = next_sequence();
    d.store.set_journal_context(0, kOriginCommand, group);
    d.store.set(reply, "text", PropValue::text("looks good"));
    d.store.set(Target::slide(4), "@comments", PropValue::text("5"));
    if (c.with_slide_property) d.store.set(Target::slide(4), "layout", PropValue::text("title"));
    ASSERT_TRUE(d.flush());
    EXPECT_EQ(d.m().can_apply_comment_history(false), c.undone) << c.name;
    EXPECT_EQ(d.m().undo_or_redo_comment(false, d.editor, d.store), c.undone) << c.name;
    EXPECT_EQ(d.store.get(reply, "text").has_value(), !c.undone) << c.name;
    EXPECT_EQ(d.m().undo_counts().first, c.undone ? 0u : 1u) << c.name;
    if (c.undone) {
      EXPECT_TRUE(d.m().can_apply_comment_history(true)) << c.name;
      EXPECT_EQ(d.m().undo_or_redo_comment(true, d.editor, d.store), true) << c.name;
      EXPECT_EQ(d.store.get(reply, "text"), PropValue::text("looks good")) << c.name;
    }
  }
}

TEST(UndoScopes, ProjectHistoryUndoesOnlyDeckStepsAfterTheBoundary) {
  auto d = document();
  command(d, false, Target::deck(), "theme.name", PropValue::text("before"));
  const std::uint64_t boundary = next_sequence();
  command(d, false, Target::deck(), "theme.name", PropValue::text("first"));
  command(d, false, Target::item_of(Owner::deck(), Collection::Effects, 3), "kind", PropValue::text("glow"));
  EXPECT_TRUE(d.m().can_apply_project_history(false, boundary));
  ASSERT_EQ(d.m().apply_project_history(false, boundary, d.editor, d.store), true);
  ASSERT_EQ(d.m().apply_project_history(false, boundary, d.editor, d.store), true);
  EXPECT_EQ(d.store.get(Target::deck(), "theme.name"), PropValue::text("before"));
  EXPECT_EQ(d.m().apply_project_history(false, boundary, d.editor, d.store), false) << "older than the boundary";
  // Redo steps stay deck-level steps of the same moment.
  EXPECT_TRUE(d.m().can_apply_project_history(true, boundary));
  ASSERT_EQ(d.m().apply_project_history(true, boundary, d.editor, d.store), true);
  EXPECT_EQ(d.store.get(Target::deck(), "theme.name"), PropValue::text("first"));
  d.m().discard_project_redo(boundary);
  EXPECT_EQ(d.m().undo_counts().second, 0u);

  // A slide edit on top blocks it.
  command(d, false, Target::slide(1), "layout", PropValue::text("title"));
  EXPECT_FALSE(d.m().can_apply_project_history(false, boundary));
  EXPECT_EQ(d.m().apply_project_history(false, boundary, d.editor, d.store), false);
  EXPECT_EQ(d.store.get(Target::slide(1), "layout"), PropValue::text("title"));
}

TEST(UndoScopes, AScopeKeepsTheNewestThousandSteps) {
  auto d = document();
  for (int i = 0; i < 1001; ++i) d.store.set(Target::slide(1), "n", PropValue::number(i));
  ASSERT_EQ(d.flush(), 1001u);
  EXPECT_EQ(d.m().undo_counts().first, 1000u);
  EXPECT_EQ(d.m().project_history().undo.size(), 1000u);
}

TEST(UndoScopes, UndoRestoresTheCaretThroughOthersEdits) {
  auto d = document({para(2, "hello world"), para(3, "second")});
  d.editor.move_cursor(2, 1, false);
  d.editor.move_cursor(1, 8, true);  // anchor in block 2, caret before "rld"
  command(d, false, Target::slide(1), "layout", PropValue::text("title"));

  // A collaborator shortens the first block and removes the second.
  auto other = Mirror::from_snapshot(*d.m().snapshot(), 2);
  ASSERT_TRUE(other);
  Editor editor;
  Props store;
  ASSERT_TRUE(other->rebuild_into(editor, store));
  editor.set_journal_enabled(true);
  editor.replace_range({1, 4}, {1, 11}, "");
  editor.replace_blocks(2, 3, {});
  ASSERT_EQ(editor.blocks().size(), 2u);
  ASSERT_TRUE(other->flush(editor, store));
  auto updates = other->document().export_updates(d.m().document().version());
  ASSERT_TRUE(updates);
  ASSERT_TRUE(d.m().document().import(*updates));
  ASSERT_TRUE(d.m().rebuild_into(d.editor, d.store));
  ASSERT_EQ(d.editor.blocks()[1].text, "hell");

  d.editor.move_cursor(0, 0, false);
  ASSERT_EQ(d.m().undo_or_redo(false, d.editor, d.store), true);
  EXPECT_FALSE(d.store.get(Target::slide(1), "layout"));
  EXPECT_EQ(d.editor.cursor(), (tsr_blocks::Position{1, 4}));
  EXPECT_EQ(d.editor.anchor(), std::nullopt) << "its block is gone";
}

TEST(UndoScopes, AuthorsReadBackFromMessages) {
  const auto account = *common::Uuid::parse("67e55044-10b1-426f-9247-bb680e5fe0c8");
  struct Case {
    std::string message;
    std::optional<common::Uuid> account;
    bool agent;
  };
  const Case cases[] = {
      {"user", std::nullopt, false},
      {"user:67e55044-10b1-426f-9247-bb680e5fe0c8", account, false},
      {"agent:self", std::nullopt, true},
      {"agent:67e55044-10b1-426f-9247-bb680e5fe0c8", account, true},
      {"agent:{67E55044-10B1-426F-9247-BB680E5FE0C8}", account, true},
      {"view:reveal", std::nullopt, false},
      {"", std::nullopt, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ChangeAuthor::from_message(7, c.message), (ChangeAuthor{7, c.account, c.agent})) << c.message;
  }
  auto d = document();
  EXPECT_EQ(d.m().author_message(false), "user");
  EXPECT_EQ(d.m().author_message(true), "agent:self");
  d.m().set_author_account(account);
  EXPECT_EQ(d.m().author_message(false), "user:67e55044-10b1-426f-9247-bb680e5fe0c8");
  EXPECT_EQ(d.m().author_message(true), "agent:67e55044-10b1-426f-9247-bb680e5fe0c8");
  command(d, false, Target::deck(), "x", PropValue::number(0));
  Commits commits(d.m().document());
  command(d, true, Target::deck(), "x", PropValue::number(1));
  ASSERT_EQ(commits.list.size(), 1u);
  EXPECT_EQ(commits.list[0].origin, "agent:self");
  EXPECT_EQ(ChangeAuthor::from_message(1, commits.list[0].message), (ChangeAuthor{1, account, true}));
  EXPECT_LT((ChangeAuthor{1, std::nullopt, true}), (ChangeAuthor{1, account, false}));
}

TEST(UndoScopes, ClearUndoEmptiesBothScopes) {
  auto d = document();
  command(d, false, Target::deck(), "a", PropValue::number(1));
  command(d, true, Target::deck(), "b", PropValue::number(1));
  ASSERT_EQ(d.m().undo_counts().first, 2u);
  d.m().clear_undo();
  EXPECT_EQ(d.m().undo_counts(), (std::pair<std::size_t, std::size_t>{0, 0}));
  EXPECT_EQ(d.m().undo_or_redo(false, d.editor, d.store), false);
}

}  // namespace

namespace {
// A seeded mix of typing, Backspace within a block (or, with `joins`, at a
// block's start too), Enter, bold, kinds, jumps and properties.
void random_edits(Document& d, std::uint64_t seed, int count, bool joins = false) {
  auto next = [&seed] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::size_t>(seed >> 33);
  };
  for (int i = 0; i < count; ++i) {
    auto& editor = d.editor;
    switch (next() % 8) {
      case 0:
      case 1:
      case 2: {
        const char ch = static_cast<char>('a' + next() % 26);
        editor.as_typing([&](Editor& e) { e.insert_text(std::string_view(&ch, 1)); });
        break;
      }
      case 3:
        if (next() % 2) {
          editor.set_kind(next() % 2 ? BlockKind::heading(2) : BlockKind::Paragraph);
        } else if (const auto caret = editor.cursor(); editor.blocks()[caret.block].text.size() > 1) {
          editor.move_cursor(caret.block, 0, false);
          editor.move_cursor(caret.block, 1 + next() % (editor.blocks()[caret.block].text.size() - 1), true);
          editor.toggle_style(tsr_blocks::Style(tsr_blocks::Style::Bold));
          editor.move_cursor(caret.block, 0, false);
        }
        break;
      case 4: editor.split(); break;
      case 5:
        // Within a block unless asked: a Backspace that joins blocks.
        if (joins || editor.cursor().offset > 0) editor.backspace();
        break;
      case 6: d.store.set(Target::slide(1 + next() % 3), "k", PropValue::number(static_cast<double>(next() % 9))); break;
      default: {
        const std::size_t b = 1 + next() % (editor.blocks().size() - 1);
        editor.move_cursor(b, next() % (editor.blocks()[b].text.size() + 1), false);
      }
    }
    if (i % 3 == 2) {
      ASSERT_TRUE(d.flush());
    }
  }
  ASSERT_TRUE(d.flush());
}

TEST(UndoScopes, UndoingEverythingReturnsToTheStart) {
  bool styled = false;  // the runs do reach bold text
  for (std::uint64_t seed = 1; seed <= 8; ++seed) {
    auto d = document({para(2, "start")});
    const auto start_blocks = d.editor.blocks();
    random_edits(d, seed, 150);
    for (const auto& b : d.editor.blocks()) styled = styled || !b.spans.empty();
    ASSERT_TRUE(d.m().check(d.editor, d.store)) << seed;
    // A step whose effects later steps already took away answers false.
    std::size_t undone = 0;
    while (d.m().undo_counts().first > 0) {
      auto r = d.m().undo_or_redo(false, d.editor, d.store);
      ASSERT_TRUE(r) << seed << ": " << r.error().display();
      undone += *r ? 1 : 0;
    }
    EXPECT_GT(undone, 10u) << seed;
    EXPECT_EQ(d.editor.blocks(), start_blocks) << seed;
    EXPECT_TRUE(props::from_store(d.store).empty()) << seed;
    EXPECT_TRUE(d.m().check(d.editor, d.store)) << seed;
  }
  EXPECT_TRUE(styled);
}

// Short runs that also join blocks (see docs/gaps.md for longer ones).
TEST(UndoScopes, ShortRunsThatJoinBlocksUndoToTheStart) {
  for (int count : {6, 12, 18}) {
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
      auto d = document({para(2, "start")});
      const auto start_blocks = d.editor.blocks();
      random_edits(d, seed, count, true);
      while (d.m().undo_counts().first > 0) {
        auto r = d.m().undo_or_redo(false, d.editor, d.store);
        ASSERT_TRUE(r) << seed << ": " << r.error().display();
      }
      EXPECT_EQ(d.editor.blocks(), start_blocks) << "count " << count << " seed " << seed;
    }
  }
}

}  // namespace

namespace {

// Long runs that split and join blocks: undoing everything brings back the
// starting blocks exactly (marks included: seed 8 used to keep a stray
// one), and redoing everything then brings back the last blocks exactly
// (about half the seeds used to miss or misplace a mark).
TEST(UndoScopes, LongRunsThatSplitAndJoinUndoAndRedoTheirBlocks) {
  // Seed 27 is the first whose undo used to leave characters behind.
  for (std::uint64_t seed = 1; seed <= 30; ++seed) {
    auto d = document({para(2, "start")});
    const auto start_blocks = d.editor.blocks();
    random_edits(d, seed, 150, true);
    const auto end_blocks = d.editor.blocks();
    std::size_t undone = 0;
    while (d.m().undo_counts().first > 0) {
      auto r = d.m().undo_or_redo(false, d.editor, d.store);
      ASSERT_TRUE(r) << seed << ": " << r.error().display();
      undone += *r ? 1 : 0;
    }
    EXPECT_GT(undone, 10u) << seed;
    EXPECT_EQ(d.editor.blocks(), start_blocks) << "seed " << seed;
    EXPECT_TRUE(d.m().check(d.editor, d.store)) << seed;
    while (d.m().undo_counts().second > 0) {
      auto r = d.m().undo_or_redo(true, d.editor, d.store);
      ASSERT_TRUE(r) << seed << ": " << r.error().display();
    }
    EXPECT_EQ(d.editor.blocks(), end_blocks) << "seed " << seed;
    EXPECT_TRUE(d.m().check(d.editor, d.store)) << seed;
  }
}

// Short seeded runs (length, seed) whose undo used to leave a mark behind
// (an inverse that carried a bold mark onto characters it brought back, a
// split undone, kept it when the bold itself was undone later) or whose
// redo misplaced one (a bold redone into a re-created block cancelled only
// on the old one, a redo inside it keeping the old text's stale marks).
TEST(UndoScopes, UndoingAndRedoingEverythingBringsTheMarksBack) {
  const std::pair<int, std::uint64_t> runs[] = {{6, 181}, {10, 74}, {10, 139}, {6, 236},
                                                {15, 25}, {15, 56}, {15, 121}};
  for (auto [count, seed] : runs) {
    auto d = document({para(2, "start")});
    const auto start_blocks = d.editor.blocks();
    random_edits(d, seed, count, true);
    const auto end_blocks = d.editor.blocks();
    bool styled = false;
    for (const auto& b : end_blocks) styled = styled || !b.spans.empty();
    while (d.m().undo_counts().first > 0) {
      ASSERT_TRUE(d.m().undo_or_redo(false, d.editor, d.store)) << count << "/" << seed;
      for (const auto& b : d.editor.blocks()) styled = styled || !b.spans.empty();
    }
    EXPECT_TRUE(styled) << count << "/" << seed;
    EXPECT_EQ(d.editor.blocks(), start_blocks) << "undo, length " << count << " seed " << seed;
    while (d.m().undo_counts().second > 0)
      ASSERT_TRUE(d.m().undo_or_redo(true, d.editor, d.store)) << count << "/" << seed;
    EXPECT_EQ(d.editor.blocks(), end_blocks) << "redo, length " << count << " seed " << seed;
    EXPECT_TRUE(d.m().check(d.editor, d.store)) << count << "/" << seed;
  }
}

// Small runs found by the seeded ones: each action is one step; undoing
// them all gives the start, redoing them all the end, blocks exactly.
TEST(UndoScopes, SplitRunsUndoAndRedoExactly) {
  using Action = std::function<void(Editor&)>;
  auto at = [](std::size_t block, std::size_t offset) {
    return Action([=](Editor& e) { e.move_cursor(block, offset, false); });
  };
  auto typed = [](std::string text) {
    return Action([=](Editor& e) { e.as_typing([&](Editor& t) { t.insert_text(text); }); });
  };
  const Action enter = [](Editor& e) { e.split(); };
  const Action backspace = [](Editor& e) { e.backspace(); };
  auto kind = [](BlockKind k) { return Action([=](Editor& e) { e.set_kind(k); }); };
  auto bold = [](std::size_t block, std::size_t from, std::size_t to) {
    return Action([=](Editor& e) {
      e.move_cursor(block, from, false);
      e.move_cursor(block, to, true);
      e.toggle_style(tsr_blocks::Style(tsr_blocks::Style::Bold));
    });
  };
  struct Case {
    const char* name;
    std::vector<Action> actions;  // flushed one by one
  };
  const Case cases[] = {
      // A block made at the start of one made before: redoing both keeps their order.
      {"enter, then enter at the new block's start", {at(1, 0), typed("fj"), enter, enter}},
      // The second half is typed into, then split again: redoing the second
      // split must cut the re-created block's own characters.
      {"enter, type into the new block, enter", {at(1, 1), enter, typed("io"), enter}},
      // Bold in a block that a split made, redone after the split was redone.
      {"enter twice, bold in the moved block", {at(1, 0), typed("w"), enter, enter, bold(3, 0, 1)}},
      // Bold over part of a typed run, redone over the restored characters.
      {"enter, type, bold part of it", {at(1, 0), enter, at(2, 0), typed("kv"), bold(2, 0, 1)}},
      // Two kinds on a block that a split made: redoing the second after
      // the block was re-created sets it on the new map.
      {"enter, heading, paragraph",
       {at(1, 2), enter, kind(BlockKind::heading(2)), kind(BlockKind::Paragraph)}},
      // Bold over a character typed into a block that both splits made:
      // redone after the block was re-created and the character restored.
      {"enter twice, type, bold it", {at(1, 4), enter, enter, typed("k"), bold(3, 0, 1)}},
      // A bold character split off, typed before, split again and joined
      // back: redoing the join brings its text with the bold back.
      {"bold, enter, type, enter, join",
       {at(1, 0), typed("km"), bold(1, 0, 1), at(1, 0), typed("c"), enter, typed("n"), enter,
        backspace}},
      // A join, a split of the joined block, then typing where they met.
      {"join, split, type", {at(1, 2), enter, at(2, 0), backspace, at(1, 1), enter, typed("xy")}},
  };
  for (const auto& c : cases) {
    auto d = document({para(2, "start")});
    const auto start_blocks = d.editor.blocks();
    for (const auto& action : c.actions) {
      action(d.editor);
      ASSERT_TRUE(d.flush()) << c.name;
    }
    const auto end_blocks = d.editor.blocks();
    while (d.m().undo_counts().first > 0)
      ASSERT_TRUE(d.m().undo_or_redo(false, d.editor, d.store)) << c.name;
    EXPECT_EQ(d.editor.blocks(), start_blocks) << c.name;
    while (d.m().undo_counts().second > 0)
      ASSERT_TRUE(d.m().undo_or_redo(true, d.editor, d.store)) << c.name;
    EXPECT_EQ(d.editor.blocks(), end_blocks) << c.name;
    EXPECT_TRUE(d.m().check(d.editor, d.store)) << c.name;
  }
}

}  // namespace

namespace {

// The document's mirror replaced by one loaded from its snapshot under
// another peer, taking over its undo scopes, as leaving collaboration does.
void move_to_peer(Document& d, crdt::PeerId peer) {
  auto bytes = d.m().snapshot();
  ASSERT_TRUE(bytes);
  auto fresh = Mirror::from_snapshot(*bytes, peer);
  ASSERT_TRUE(fresh) << fresh.error().display();
  fresh->take_history(d.m());
  EXPECT_EQ(d.m().undo_counts(), (std::pair<std::size_t, std::size_t>{0, 0})) << "the old scopes are left empty";
  d.mirror.emplace(std::move(*fresh));
}

TEST(UndoScopes, ACopyUnderAnotherPeerTakesOverBothScopes) {
  auto d = document({para(2, "")});
  d.editor.set_journal_context(0, kOriginCommand, next_sequence());
  type(d.editor, 1, 0, "hello");
  ASSERT_TRUE(d.flush());
  command(d, true, Target::slide(1), "agent", PropValue::number(1));
  command(d, false, Target::slide(1), "user", PropValue::number(2));
  ASSERT_EQ(d.m().undo_or_redo(false, d.editor, d.store), true);
  const auto counts = d.m().undo_counts();
  ASSERT_EQ(counts, (std::pair<std::size_t, std::size_t>{2, 1}));

  move_to_peer(d, 2);
  ASSERT_EQ(d.m().document().peer_id(), 2u);
  EXPECT_EQ(d.m().undo_counts(), counts);
  EXPECT_TRUE(d.m().can_undo_agent());
  EXPECT_TRUE(d.m().history_author(false)) << "the agent's step is still the newer undo";
  ASSERT_EQ(d.m().undo_or_redo(true, d.editor, d.store), true);
  EXPECT_EQ(d.store.get(Target::slide(1), "user"), PropValue::number(2));

  // An edit on the copy numbers above the steps taken over and goes first.
  d.editor.set_journal_context(0, kOriginCommand, next_sequence());
  type(d.editor, 1, 5, " world");
  ASSERT_TRUE(d.flush());
  EXPECT_EQ(d.editor.blocks()[1].text, "hello world");
  EXPECT_FALSE(d.m().history_author(false));
  ASSERT_EQ(d.m().undo_or_redo(false, d.editor, d.store), true);
  EXPECT_EQ(d.editor.blocks()[1].text, "hello");
  ASSERT_EQ(d.m().undo_or_redo(false, d.editor, d.store), true);
  EXPECT_FALSE(d.store.get(Target::slide(1), "user"));
  ASSERT_EQ(d.m().undo_or_redo_agent(false, true, d.editor, d.store), true);
  EXPECT_FALSE(d.store.get(Target::slide(1), "agent"));
  ASSERT_EQ(d.m().undo_or_redo(false, d.editor, d.store), true);
  EXPECT_EQ(d.editor.blocks()[1].text, "");
  EXPECT_EQ(d.m().undo_or_redo(false, d.editor, d.store), false);
  // And all of it comes back, in order.
  for (int i = 0; i < 4; ++i) ASSERT_EQ(d.m().undo_or_redo(true, d.editor, d.store), true) << i;
  EXPECT_EQ(d.editor.blocks()[1].text, "hello world");
  EXPECT_EQ(d.store.get(Target::slide(1), "agent"), PropValue::number(1));
  EXPECT_EQ(d.store.get(Target::slide(1), "user"), PropValue::number(2));
  EXPECT_TRUE(d.m().check(d.editor, d.store));
}

TEST(UndoScopes, ACommentStepTakenOverStaysACommentStep) {
  auto d = document({para(2, "")});
  const auto reply = Target::item_of(Owner::slide(4), Collection::Comments, 5);
  d.store.set_journal_context(0, kOriginCommand, next_sequence());
  d.store.set(reply, "text", PropValue::text("looks good"));
  d.store.set(Target::slide(4), "@comments", PropValue::text("5"));
  ASSERT_TRUE(d.flush());
  move_to_peer(d, 7);
  EXPECT_TRUE(d.m().can_apply_comment_history(false)) << "the step is read under the peer that made it";
  ASSERT_EQ(d.m().undo_or_redo_comment(false, d.editor, d.store), true);
  EXPECT_FALSE(d.store.get(reply, "text"));
  ASSERT_EQ(d.m().undo_or_redo_comment(true, d.editor, d.store), true);
  EXPECT_EQ(d.store.get(reply, "text"), PropValue::text("looks good"));
}

// Random edits on either side of a change of peer all undo back to the
// start, and the document stays in step with its mirror.
TEST(UndoScopes, EditsBeforeAndAfterAChangeOfPeerUndoToTheStart) {
  for (std::uint64_t seed = 1; seed <= 6; ++seed) {
    auto d = document({para(2, "start")});
    const auto start_blocks = d.editor.blocks();
    random_edits(d, seed, 60);
    move_to_peer(d, 100 + seed);
    random_edits(d, seed * 31, 60);
    ASSERT_TRUE(d.m().check(d.editor, d.store)) << seed;
    while (d.m().undo_counts().first > 0) {
      auto r = d.m().undo_or_redo(false, d.editor, d.store);
      ASSERT_TRUE(r) << seed << ": " << r.error().display();
    }
    EXPECT_EQ(d.editor.blocks(), start_blocks) << seed;
    EXPECT_TRUE(props::from_store(d.store).empty()) << seed;
    EXPECT_TRUE(d.m().check(d.editor, d.store)) << seed;
  }
}

}  // namespace
