/*
 * Checks how the document's "blocks" list becomes editor blocks and how editor changes are written
 * back. Some tests start mirrors from an empty snapshot, others from a document of given blocks;
 * they then edit through the editor or write to the document behind the mirror's back. After a
 * direct write or import they commit where needed and refresh or rebuild before asking the mirror
 * for its projection. Repairs have two stages: the projection already shows the repaired blocks,
 * and repair_block_ids stores them. Several tests also look at the operations written, because the
 * same visible result can be reached by edits that merge worse.
 */
#include "tsr_sync/blocks.hpp"
#include "tsr_blocks/json.hpp"

#include <gtest/gtest.h>

#include "sync_test.hpp"
#include "tsr_sync/props.hpp"

namespace {

using namespace tsr_sync;
using namespace tsr_sync::testing;

// Uses EXPECT because ASSERT needs a function that returns void. After a failure the caller goes
// on with an empty container id.
crdt::ContainerId map_at(crdt::Doc& doc, std::size_t index) {
  auto value = doc.movable_list("blocks").get(index);
  EXPECT_TRUE(value && value->container()) << index;
  return value && value->container() ? *value->container() : crdt::ContainerId();
}

// A missing key and a value of another type both give nullopt.
std::optional<std::string> string_at(crdt::Doc& doc, const crdt::ContainerId& map, std::string_view key) {
  auto v = doc.map_at(map).get(key);
  const auto* s = v ? std::get_if<std::string>(&v->data) : nullptr;
  return s ? std::optional(*s) : std::nullopt;
}

// Holds no blocks at all, so a mirror made from it has to come up with its own.
crdt::Bytes empty_snapshot() {
  crdt::Doc doc;
  return doc.export_snapshot().value();
}

// Lists the kinds of this peer's own operations from counter `before` on. Take `before` after the
// setup and ahead of the flush, or the setup's operations are listed too.
std::vector<std::string> op_kinds(crdt::Doc& doc, crdt::Counter before) {
  const auto peer = doc.peer_id();
  auto ops = props::change_ops(doc.changes_json({peer, before, doc.version().get(peer)}));
  EXPECT_TRUE(ops);
  std::vector<std::string> out;
  for (const auto& [p, op] : ops.value_or(std::vector<std::pair<crdt::PeerId, props::ChangeOp>>{})) out.push_back(op.kind);
  return out;
}

// The projection invents a separator and an empty paragraph so that the editor has somewhere to
// type. They exist only in the projection until the first flush stores them.
TEST(BlockList, AnEmptyListShowsFillersAndCommitsThemBeforeTheFirstEdit) {
  auto mirror = Mirror::from_snapshot(empty_snapshot(), 1);
  ASSERT_TRUE(mirror);
  Editor editor;
  Props store;
  ASSERT_TRUE(mirror->rebuild_into(editor, store));
  ASSERT_EQ(editor.blocks().size(), 2u);
  EXPECT_EQ(editor.blocks()[0].text, "---");
  EXPECT_EQ(editor.blocks()[1].text, "");
  EXPECT_EQ(editor.blocks()[0].id, kInventedIds);
  EXPECT_EQ(editor.blocks()[1].id, kInventedIds + 1);
  EXPECT_TRUE(mirror->needs_repair());

  // Switched on after the rebuild, so the flush finds just the typed character.
  editor.set_journal_enabled(true);
  store.set_journal_enabled(true);
  Commits commits(mirror->document());
  type(editor, 1, 0, "a");
  ASSERT_EQ(mirror->flush(editor, store), 1u);
  // The repair has to be committed first: the typed "a" needs a stored block to go into.
  EXPECT_EQ(commits.origins(), (std::vector<std::string>{"repair:block-ids", "user"}));
  auto& doc = mirror->document();
  ASSERT_EQ(doc.movable_list("blocks").size(), 2u);
  // The stored maps carry a "filler" entry, which tells them apart from blocks a user made.
  EXPECT_EQ(string_at(doc, map_at(doc, 0), "filler"), "separator");
  EXPECT_EQ(string_at(doc, map_at(doc, 1), "filler"), "paragraph");
  EXPECT_FALSE(mirror->needs_repair());
  EXPECT_TRUE(mirror->check(editor, store));
}

// Each replica stores its own separator and paragraph, so the merged list has 4 maps. The
// projection shows one of each kind, and the repair removes the other two.
TEST(BlockList, FillersOfTwoReplicasMergeIntoOneOfEach) {
  auto a = Mirror::from_snapshot(empty_snapshot(), 1);
  auto b = Mirror::from_snapshot(empty_snapshot(), 2);
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(a->repair_block_ids());
  ASSERT_TRUE(b->repair_block_ids());
  auto updates = b->document().export_updates(crdt::VersionVector{});
  ASSERT_TRUE(updates);
  ASSERT_TRUE(a->document().import(*updates));
  // The import went straight into the document, so the shadow has to catch up before it is
  // projected.
  a->refresh_shadow();
  EXPECT_EQ(a->document().movable_list("blocks").size(), 4u);
  auto projection = a->project_with_repairs();
  ASSERT_EQ(projection.blocks.size(), 2u);
  EXPECT_TRUE(projection.blocks[0].is_separator());
  EXPECT_EQ(projection.blocks[1].text, "");
  EXPECT_TRUE(a->needs_repair());
  ASSERT_TRUE(a->repair_block_ids());
  EXPECT_EQ(a->document().movable_list("blocks").size(), 2u);
  // Storing the repair must not change what was already on screen.
  EXPECT_EQ(a->project_with_repairs().blocks, projection.blocks);
}

// Replica a has typed into its paragraph filler, while b stores only empty ones. After the merge
// the filler with text is the one shown, so the text can't be hidden behind an empty block.
TEST(BlockList, AParagraphFillerWithContentHidesTheEmptyOnes) {
  auto a = Mirror::from_snapshot(empty_snapshot(), 1);
  auto b = Mirror::from_snapshot(empty_snapshot(), 2);
  ASSERT_TRUE(a && b);
  Editor editor;
  Props store;
  ASSERT_TRUE(a->rebuild_into(editor, store));
  editor.set_journal_enabled(true);
  type(editor, 1, 0, "kept");
  ASSERT_TRUE(a->flush(editor, store));
  ASSERT_TRUE(b->repair_block_ids());
  ASSERT_TRUE(a->document().import(*b->document().export_updates(crdt::VersionVector{})));
  ASSERT_TRUE(a->rebuild_into(editor, store));
  ASSERT_EQ(editor.blocks().size(), 2u);
  EXPECT_EQ(editor.blocks()[1].text, "kept");
  ASSERT_TRUE(a->repair_block_ids());
  EXPECT_EQ(a->document().movable_list("blocks").size(), 2u);
  EXPECT_TRUE(a->check(editor, store));
}

TEST(BlockList, RepeatedIdsAreMadeUnique) {
  // Blocks 3, 4 and 5 all claim id 2; each falls back as far as it must.
  auto d = document({para(2, "a"), para(3, "b"), para(4, "c"), para(5, "d")});
  auto& doc = d.m().document();
  struct Claim {
    std::size_t index;
    std::uint64_t birth;
    std::uint64_t want;
  };
  const Claim claims[] = {
      {2, 3, 3},                 // its birth id is free
      {3, 2, kInventedIds},      // its birth id is taken: the first invented id
      {4, 2, kInventedIds + 1},  // and the next
  };
  for (const auto& c : claims) {
    ASSERT_TRUE(blocks::assign_id(doc, map_at(doc, c.index), 2));
    // The birth ids are overwritten as well. Otherwise the last two blocks would fall back to
    // their own birth ids, 4 and 5, and never reach the invented ones.
    ASSERT_TRUE(blocks::set(doc, map_at(doc, c.index), "birth_id", blocks::id_value(c.birth)));
  }
  doc.commit();
  d.m().refresh_shadow();
  auto shown = d.m().project_with_repairs().blocks;
  ASSERT_EQ(shown.size(), 5u);
  EXPECT_EQ(shown[1].id, 2u) << "the first keeps its id";
  for (const auto& c : claims) EXPECT_EQ(shown[c.index].id, c.want) << c.index;
  EXPECT_TRUE(d.m().needs_repair());
  ASSERT_TRUE(d.m().repair_block_ids());
  d.m().refresh_shadow();
  EXPECT_FALSE(d.m().needs_repair());
  // The repair stores exactly the ids that the projection had handed out, so ids already in use by
  // the editor stay valid.
  EXPECT_EQ(d.m().project_with_repairs().blocks, shown);
}

// Blocks and embeds share one set of ids. When both claim 9, the block keeps it and the embed gets
// the first invented id.
TEST(BlockList, AnEmbedWithABlocksIdIsRenumbered) {
  Block pictured = para(3, std::string("x") + std::string(tsr_blocks::kPlaceholder) + "y");
  // The embed's offset is 1 because the placeholder follows the single byte "x".
  pictured.embeds.push_back({9, 1, tsr_blocks::EmbedKind(tsr_blocks::EmbedKind::InlineImage{"a.png"})});
  auto d = document({para(2, "a"), pictured});
  auto& doc = d.m().document();
  // Block 2 takes the embed's id.
  ASSERT_TRUE(blocks::assign_id(doc, map_at(doc, 1), 9));
  doc.commit();
  auto projection = d.m().rebuild();
  ASSERT_EQ(projection.blocks.size(), 3u);
  EXPECT_TRUE(projection.repaired);
  EXPECT_EQ(projection.blocks[1].id, 9u);
  ASSERT_EQ(projection.blocks[2].embeds.size(), 1u);
  EXPECT_EQ(projection.blocks[2].embeds[0].id, kInventedIds);
  EXPECT_TRUE(d.m().needs_repair());
  ASSERT_TRUE(d.m().repair_block_ids());
  // The block map itself now carries the new embed id.
  auto stored = blocks::project(doc, map_at(doc, 2));
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->embeds.size(), 1u);
  EXPECT_EQ(stored->embeds[0].id, kInventedIds);
}

// A mark with a value of the wrong type or range, or with an unknown key, is left out of the spans
// instead of making the block unreadable. The marks pile up on the same range, so the last check
// also shows that they don't get in the way of a good one.
TEST(BlockList, UnreadableMarksMakeNoSpans) {
  auto d = document({para(2, "styled")});
  auto& doc = d.m().document();
  auto text = blocks::block_text(doc, map_at(doc, 1));
  ASSERT_TRUE(text);
  struct Case {
    const char* key;
    crdt::Value value;
  };
  const Case cases[] = {
      {"bold", crdt::Value(false)},
      {"size", crdt::Value(std::int64_t{70000})},
      {"fg", crdt::Value("red")},
      {"link", crdt::Value(std::int64_t{3})},
      {"unknown", crdt::Value(true)},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(text->mark(0, 3, c.key, c.value)) << c.key;
    doc.commit();
    auto block = blocks::project(doc, map_at(doc, 1));
    ASSERT_TRUE(block) << c.key;
    EXPECT_TRUE(block->spans.empty()) << c.key;
  }
  ASSERT_TRUE(text->mark(0, 3, "fg", crdt::Value("#FF0000")));
  doc.commit();
  auto block = blocks::project(doc, map_at(doc, 1));
  ASSERT_EQ(block->spans.size(), 1u);
  // "#FF0000" and the short form "f00" have to read as the same color.
  EXPECT_EQ(block->spans[0].style, tsr_blocks::Style::foreground(*tsr_blocks::InlineColor::from_hex("f00")));
}

// A placeholder stands for an embed. This one has none, so the projection swaps it for the
// replacement character, and the text around it stays.
TEST(BlockList, APlaceholderWithoutAnEmbedReadsAsReplacement) {
  auto d = document({para(2, "ab")});
  auto& doc = d.m().document();
  auto text = blocks::block_text(doc, map_at(doc, 1));
  ASSERT_TRUE(text->insert(1, tsr_blocks::kPlaceholder));
  doc.commit();
  auto block = blocks::project(doc, map_at(doc, 1));
  ASSERT_TRUE(block);
  EXPECT_EQ(block->text, std::string("a") + std::string(tsr_blocks::kReplacement) + "b");
  EXPECT_TRUE(block->embeds.empty());
}

TEST(BlockList, StylesAndEmbedsRoundTrip) {
  // Offsets are in bytes: "bold " takes 5, the placeholder 3 and " link" 5, 13 in all. The embed
  // therefore sits at 5, and the word "link" covers 9 to 13.
  Block b = para(2, std::string("bold ") + std::string(tsr_blocks::kPlaceholder) + " link");
  b.spans.push_back({{0, 4}, tsr_blocks::Style(tsr_blocks::Style::Bold)});
  b.spans.push_back({{9, 13}, tsr_blocks::Style::link("https://example.com")});
  // Covers both other spans, so overlapping styles have to survive the round trip too.
  b.spans.push_back({{0, 13}, tsr_blocks::Style::font_size(30)});
  b.embeds.push_back({40, 5, tsr_blocks::EmbedKind(tsr_blocks::EmbedKind::Shape{"circle"})});
  Block heading(3, BlockKind::heading(2), "title");
  heading.indent = 2;
  auto d = document({b, heading});
  auto projection = d.m().project_with_repairs();
  ASSERT_EQ(projection.blocks.size(), 3u);
  // Compared with what the editor holds, not with the blocks passed in. Index 0 is the separator
  // that comes before them.
  EXPECT_EQ(projection.blocks[1], d.editor.blocks()[1]);
  EXPECT_EQ(projection.blocks[2], d.editor.blocks()[2]);
}

// Offset 7 lies between "te" and "xt", outside the bold range 0 to 4, so a single insert is
// enough. Rewriting the text or its marks would show up as further operations.
TEST(BlockList, TypingOneCharacterIsOneInsertion) {
  Block b = para(2, "bold text");
  b.spans.push_back({{0, 4}, tsr_blocks::Style(tsr_blocks::Style::Bold)});
  auto d = document({b});
  auto& doc = d.m().document();
  const auto before = doc.version().get(doc.peer_id());
  type(d.editor, 1, 7, "x");
  ASSERT_EQ(d.flush(), 1u);
  EXPECT_EQ(op_kinds(doc, before), (std::vector<std::string>{"insert"}));
  EXPECT_TRUE(d.m().check(d.editor, d.store));
}

// A move must keep the block's container. Deleting and inserting it again would look the same
// here, but edits made to the old map on another replica would be lost.
TEST(BlockList, AMovedBlockKeepsItsMap) {
  auto d = document({para(2, "a"), para(3, "b"), para(4, "c")});
  auto& doc = d.m().document();
  const auto moved = map_at(doc, 3);
  // The ids after the separator go from 2, 3, 4 to 4, 2, 3.
  d.editor.move_block(3, 1);
  ASSERT_EQ(d.editor.blocks()[1].id, 4u);
  const auto before = doc.version().get(doc.peer_id());
  ASSERT_EQ(d.flush(), 1u);
  EXPECT_EQ(map_at(doc, 1), moved);
  EXPECT_EQ(blocks::birth_id(doc, moved), 4u);
  const auto kinds = op_kinds(doc, before);
  // Other kinds of operation are allowed; what matters is a single move and no delete.
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "move"), 1) << ::testing::PrintToString(kinds);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "delete"), 0) << ::testing::PrintToString(kinds);
  EXPECT_TRUE(d.m().check(d.editor, d.store));
}

// Splitting at 5 gives "hello" and " world", and a backspace at the start of the second joins them
// again. The mirror is checked against the editor after each flush.
TEST(BlockList, SplitsAndMergesFollowTheEditor) {
  auto d = document({para(2, "hello world"), para(3, "tail")});
  d.editor.move_cursor(1, 5, false);
  d.editor.split();
  ASSERT_EQ(d.flush(), 1u);
  EXPECT_TRUE(d.m().check(d.editor, d.store));
  d.editor.move_cursor(2, 0, false);
  d.editor.backspace();
  ASSERT_EQ(d.flush(), 1u);
  EXPECT_TRUE(d.m().check(d.editor, d.store));
  EXPECT_EQ(d.editor.blocks()[1].text, "hello world");
  d.editor.move_cursor(1, 0, false);
  // The selection runs from the start of block 1 to offset 2 of block 2. The style and the kind
  // are both changed before one flush, so that flush has to handle several journal entries across
  // two blocks.
  d.editor.move_cursor(2, 2, true);
  d.editor.toggle_style(tsr_blocks::Style(tsr_blocks::Style::Italic));
  d.editor.set_kind(BlockKind::heading(1));
  ASSERT_TRUE(d.flush());
  EXPECT_TRUE(d.m().check(d.editor, d.store));
}

// push compares a splice's range and removed ids with the mirror before it writes. The unchanged
// version shows that a refused splice leaves no operations behind.
TEST(BlockList, AMismatchedSpliceWritesNothing) {
  auto d = document({para(2, "a"), para(3, "b")});
  auto& doc = d.m().document();
  const auto before = doc.version();
  struct Case {
    const char* name;
    BlockChange change;
    const char* error;
  };
  // Index 1 holds the block with id 2, but the splice claims to remove id 3 there.
  BlockChange wrong_id;
  wrong_id.start = 1;
  wrong_id.end = 2;
  wrong_id.removed = {para(3, "a")};
  wrong_id.inserted = {para(3, "a!")};
  wrong_id.identities = {3};
  BlockChange wrong_range = wrong_id;
  // The range 1 to 3 now covers two blocks while `removed` lists one.
  wrong_range.end = 3;
  // The separator and two paragraphs take up indexes 0 to 2, so a range starting at 3 lies outside
  // the list.
  BlockChange past_end;
  past_end.start = 3;
  past_end.end = 4;
  past_end.removed = {para(9, "")};
  past_end.inserted = {};
  const Case cases[] = {
      {"removed ids differ", wrong_id, "collaboration mirror differs from the local block journal identity"},
      {"counts differ", wrong_range, "collaboration mirror differs from the local block journal range"},
      {"past the end", past_end, "collaboration mirror differs from the local block journal range"},
  };
  for (const auto& c : cases) {
    auto r = d.m().push("user", false, {Change{c.change}});
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().display(), c.error) << c.name;
    EXPECT_EQ(doc.version(), before) << c.name;
  }
}

// A kind this program can't read is edited as a paragraph. Typing must not write "paragraph" over
// the stored value; only an explicit change of kind replaces it.
TEST(BlockList, AKindFromANewerReplicaSurvivesWhileParagraph) {
  auto d = document({para(2, "a")});
  auto& doc = d.m().document();
  ASSERT_TRUE(blocks::set(doc, map_at(doc, 1), "kind", crdt::Value("{\"Hologram\":3}")));
  doc.commit();
  type(d.editor, 1, 1, "b");
  ASSERT_TRUE(d.flush());
  EXPECT_EQ(string_at(doc, map_at(doc, 1), "kind"), "{\"Hologram\":3}");
  d.editor.set_kind(BlockKind::Quote);
  ASSERT_TRUE(d.flush());
  EXPECT_EQ(string_at(doc, map_at(doc, 1), "kind"), tsr_blocks::kind_to_json(BlockKind::Quote));
}

}  // namespace
