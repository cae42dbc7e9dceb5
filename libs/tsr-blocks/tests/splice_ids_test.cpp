// Ids that a splice must not take over: a newcomer that carries an id the
// document already uses gets a fresh one, while the block already in the
// document keeps it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editor_helpers.hpp"
#include "tsr_blocks/editor.hpp"

namespace {

using namespace tsr_blocks;
using namespace tsr_blocks::testing;

constexpr std::uint64_t kLane = std::uint64_t{1} << 44;

// Block ids, each followed by its embeds' ids.
std::vector<std::uint64_t> all_ids(const std::vector<Block>& blocks) {
  std::vector<std::uint64_t> out;
  for (const Block& b : blocks) {
    out.push_back(b.id);
    for (const Embed& e : b.embeds) out.push_back(e.id);
  }
  return out;
}

Block with_images(std::uint64_t id, std::string text, std::vector<std::uint64_t> embed_ids) {
  Block b = para(id, std::move(text));
  for (std::uint64_t e : embed_ids) {
    b.embeds.push_back(inline_image(e, b.text.size()));
    b.text += kPlaceholder;
  }
  return b;
}

// "---" 14, "a" 10, a picture 11 with embed 12, "c" 13; the next fresh id is 15.
Editor three_blocks() { return Editor::create({para(10, "a"), picture(11, 12), para(13, "c")}); }

// The same blocks and a peer's block 5·2^44 + 7 (embed 5·2^44 + 8), the
// separator 5·2^44 + 9, then lane 3, whose next fresh id is 3·2^44.
Editor in_lane_three() {
  Editor e = Editor::create({para(10, "a"), picture(11, 12), para(13, "c"),
                             with_images(5 * kLane + 7, "p", {5 * kLane + 8})});
  e.set_id_lane(3);
  return e;
}

// Id 10 twice: typed into, moved behind its neighbour by a peer, then the
// typing undone, which puts the old block back at its old place.
Editor id_ten_twice() {
  Editor e = Editor::create({para(10, "a"), para(11, "b")});
  e.replace_block(1, para(10, "ab"), 2);
  const std::vector<Block> moved = {e.blocks()[0], para(11, "b"), para(10, "ab")};
  EXPECT_TRUE(e.apply_remote(moved));
  EXPECT_TRUE(e.undo());
  EXPECT_EQ(all_ids(e.blocks()), (std::vector<std::uint64_t>{12, 10, 10}));
  return e;
}

TEST(SpliceIds, NewcomersNeverTakeAnIdInUse) {
  struct Case {
    std::string name;
    std::function<Editor()> make;
    std::function<void(Editor&)> edit;
    std::vector<std::uint64_t> ids;         // blocks and embeds afterwards
    std::vector<std::uint64_t> journalled;  // ids the journal entry inserted
    std::uint64_t next;                     // the next fresh id afterwards
  };
  const Case cases[] = {
      {"a block id already in the document",
       three_blocks,
       [](Editor& e) { e.replace_block(1, para(13, "x"), 1); },
       {14, 15, 11, 12, 13},
       {15},
       16},
      {"the separator's id",
       three_blocks,
       [](Editor& e) { e.replace_block(1, para(14, "x"), 1); },
       {14, 15, 11, 12, 13},
       {15},
       16},
      {"a block id that an embed uses",
       three_blocks,
       [](Editor& e) { e.replace_block(3, para(12, "x"), 1); },
       {14, 10, 11, 12, 15},
       {15},
       16},
      {"an embed id that a block uses",
       three_blocks,
       [](Editor& e) { e.replace_block(1, with_images(10, "a", {13}), 1); },
       {14, 10, 15, 11, 12, 13},
       {10},
       16},
      {"an embed id reused from another block",
       three_blocks,
       [](Editor& e) { e.replace_block(3, with_images(13, "c", {12}), 1); },
       {14, 10, 11, 12, 13, 15},
       {13},
       16},
      {"an embed id equal to its own block's",
       three_blocks,
       [](Editor& e) { e.replace_block(1, with_images(10, "a", {10}), 1); },
       {14, 10, 15, 11, 12, 13},
       {10},
       16},
      {"two embeds of one block sharing an id",
       three_blocks,
       [](Editor& e) {
         e.replace_block(1, with_images(10, "a", {20, 20}), 1);
       },
       {14, 10, 20, 21, 11, 12, 13},
       {10},
       22},
      {"an inserted block repeating an id",
       three_blocks,
       [](Editor& e) { e.replace_blocks(2, 2, {para(13, "new")}); },
       {14, 10, 15, 11, 12, 13},
       {15},
       16},
      {"two new blocks sharing an id",
       three_blocks,
       [](Editor& e) {
         e.replace_blocks(1, 2, {para(10, "a"), para(10, "b")});
       },
       {14, 10, 15, 11, 12, 13},
       {10, 15},
       16},
      {"a zero id",
       three_blocks,
       [](Editor& e) { e.replace_block(1, para(0, "x"), 1); },
       {14, 15, 11, 12, 13},
       {15},
       16},
      {"ids the splice takes out are free to reuse",
       three_blocks,
       [](Editor& e) {
         e.replace_blocks(1, 3, {para(12, "p"), para(10, "q")});
       },
       {14, 12, 10, 13},
       {12, 10},
       15},
      {"a kept id at its own place",
       three_blocks,
       [](Editor& e) { e.replace_block(2, picture(11, 12, "q.png"), 0); },
       {14, 10, 11, 12, 13},
       {11},
       15},
      {"an id from another lane in the document",
       in_lane_three,
       [](Editor& e) { e.replace_block(1, para(5 * kLane + 7, "x"), 1); },
       {5 * kLane + 9, 3 * kLane, 11, 12, 13, 5 * kLane + 7, 5 * kLane + 8},
       {3 * kLane},
       3 * kLane + 1},
      {"an embed id from another lane in the document",
       in_lane_three,
       [](Editor& e) { e.replace_block(1, with_images(10, "a", {5 * kLane + 8}), 1); },
       {5 * kLane + 9, 10, 3 * kLane, 11, 12, 13, 5 * kLane + 7, 5 * kLane + 8},
       {10},
       3 * kLane + 1},
      {"an id from another lane not in the document",
       in_lane_three,
       [](Editor& e) { e.replace_block(1, para(6 * kLane + 1, "x"), 1); },
       {5 * kLane + 9, 6 * kLane + 1, 11, 12, 13, 5 * kLane + 7, 5 * kLane + 8},
       {6 * kLane + 1},
       3 * kLane},
      {"a twin left by undo after a peer's change",
       id_ten_twice,
       [](Editor& e) { e.replace_block(1, para(10, "aX"), 2); },
       {12, 13, 10},
       {13},
       14},
      {"the other twin",
       id_ten_twice,
       [](Editor& e) { e.replace_block(2, para(10, "abX"), 3); },
       {12, 10, 13},
       {13},
       14},
  };
  for (const Case& c : cases) {
    Editor e = c.make();
    e.set_journal_enabled(true);
    c.edit(e);
    EXPECT_EQ(all_ids(e.blocks()), c.ids) << c.name;
    const auto entries = e.drain_journal();
    ASSERT_EQ(entries.size(), 1u) << c.name;
    std::vector<std::uint64_t> inserted;
    for (const Block& b : entries.back().inserted) inserted.push_back(b.id);
    EXPECT_EQ(inserted, c.journalled) << c.name;
    EXPECT_EQ(e.allocate_id(), c.next) << c.name;

    // Undo puts the document back as it was, ids included, and redo brings
    // the same ids again.
    const std::vector<Block> after = e.blocks();
    ASSERT_TRUE(e.undo()) << c.name;
    EXPECT_EQ(e.blocks(), c.make().blocks()) << c.name;
    ASSERT_TRUE(e.redo()) << c.name;
    EXPECT_EQ(e.blocks(), after) << c.name;
  }
}

// A peer's list is refused whole when two of its ids clash, whichever blocks
// and embeds carry them, and the document stays as it was.
TEST(SpliceIds, RemoteListsWithClashingIdsAreRefused) {
  const struct {
    std::string name;
    std::vector<Block> blocks;
  } cases[] = {
      {"two blocks", {para(14, "---"), para(10, "a"), para(10, "b")}},
      {"a block and an embed", {para(14, "---"), with_images(10, "a", {}), picture(20, 10)}},
      {"two embeds", {para(14, "---"), picture(20, 30), picture(21, 30)}},
      {"another lane's id twice", {para(14, "---"), para(5 * kLane, "a"), picture(21, 5 * kLane)}},
  };
  for (const auto& c : cases) {
    Editor e = three_blocks();
    const std::vector<Block> before = e.blocks();
    const auto revision = e.revision();
    EXPECT_FALSE(e.apply_remote(c.blocks)) << c.name;
    EXPECT_EQ(e.blocks(), before) << c.name;
    EXPECT_EQ(e.revision(), revision) << c.name;
    // A later edit still refuses the document's own ids.
    e.replace_block(1, para(13, "x"), 1);
    EXPECT_EQ(all_ids(e.blocks()), (std::vector<std::uint64_t>{14, 15, 11, 12, 13})) << c.name;
  }
}

// After any mix of edits, undo, redo, remote replacements and scratch
// commits, a splice renumbers exactly the newcomers whose ids the blocks
// outside its range (or an earlier newcomer) already carry, as a scan of the
// whole document finds them.
TEST(SpliceIds, RandomSessionsRefuseWhatAScanFinds) {
  std::uint64_t seed = 0x2545f4914f6cdd1dull;
  auto next = [&](std::uint64_t n) {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return n == 0 ? 0 : seed % n;
  };
  // An id the document uses, or now and then one it does not.
  auto some_id = [&](const Editor& e) -> std::uint64_t {
    const auto known = all_ids(e.blocks());
    if (next(5) == 0) return 1000 + next(20);
    return known[next(known.size())];
  };
  auto some_block = [&](const Editor& e) {
    std::vector<std::uint64_t> embeds;
    for (auto n = next(3); n > 0; --n) embeds.push_back(some_id(e));
    return with_images(some_id(e), "n" + std::to_string(next(100)), embeds);
  };
  std::size_t renumbered = 0;
  for (int session = 0; session < 8; ++session) {
    Editor e = Editor::create(
        {para(10, "a"), picture(11, 12), with_images(13, "c", {14, 15}), para(16, "d")});
    if (session % 2 == 1) e.set_id_lane(2);
    for (int op = 0; op < 120; ++op) {
      const std::size_t count = e.blocks().size();
      const std::size_t first = 1 + next(count - 1);
      switch (next(7)) {
        case 0:
          e.replace_block(first, some_block(e), 0);
          break;
        case 1: {
          std::vector<Block> blocks;
          for (auto n = next(3); n > 0; --n) blocks.push_back(some_block(e));
          e.replace_blocks(first, first + next(3), std::move(blocks));
          break;
        }
        case 2:
          e.undo();
          break;
        case 3:
          e.redo();
          break;
        case 4: {
          // A peer reorders, drops or adds blocks after the separator.
          std::vector<Block> remote = e.blocks();
          if (remote.size() > 2) std::swap(remote[1 + next(remote.size() - 1)], remote.back());
          if (remote.size() > 3 && next(2) == 0) remote.erase(remote.begin() + 1);
          if (next(2) == 0)
            remote.push_back(with_images(7 * kLane + op, "peer", {7 * kLane + 500 + op}));
          e.apply_remote(std::move(remote));
          break;
        }
        case 5: {
          Editor copy = e.scratch();
          copy.replace_block(first, some_block(copy), 0);
          e.commit_scratch(copy);
          break;
        }
        case 6:
          type(e, "k");
          break;
      }

      // The splice counts on every id of the document being recorded as used.
      for (const std::uint64_t id : all_ids(e.blocks())) {
        ASSERT_TRUE(e.ids().is_used(id)) << "session " << session << " op " << op << " id " << id;
      }

      // Probe a splice of random newcomers over a random range.
      const std::size_t size = e.blocks().size();
      const std::size_t start = next(size + 1);
      const std::size_t end = start + next(size - start + 1);
      std::vector<Block> newcomers;
      for (auto n = 1 + next(3); n > 0; --n) newcomers.push_back(some_block(e));
      std::vector<std::uint64_t> taken;
      for (std::size_t i = 0; i < size; ++i) {
        if (i >= start && i < end) continue;
        taken.push_back(e.blocks()[i].id);
        for (const Embed& x : e.blocks()[i].embeds) taken.push_back(x.id);
      }
      std::vector<bool> expect_fresh;
      for (const std::uint64_t id : all_ids(newcomers)) {
        const bool fresh = id == 0 || std::find(taken.begin(), taken.end(), id) != taken.end();
        expect_fresh.push_back(fresh);
        taken.push_back(id);  // a renumbered one takes its new id, which nothing else carries
      }
      Editor probe = e;
      std::vector<Block> prepared = newcomers;
      probe.prepare_blocks(start, end, prepared);
      const auto before = all_ids(newcomers);
      const auto after = all_ids(prepared);
      ASSERT_EQ(before.size(), after.size());
      for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i] != before[i], expect_fresh[i])
            << "session " << session << " op " << op << " id " << before[i] << " at " << i;
        renumbered += after[i] != before[i];
      }
    }
  }
  EXPECT_GT(renumbered, 100u);
}

}  // namespace
