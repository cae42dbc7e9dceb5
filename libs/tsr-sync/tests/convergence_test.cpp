// Replicas over real editors and stores on their own id lanes, editing at
// random (typing, splits, joins, bold, kinds, block moves, embeds,
// properties, item orders, comments, agent edits, restores, undo and redo
// in both scopes) and
// exchanging their updates in 512-byte batches that a scheduler delivers
// late, twice and out of order. A failure names its seed; TSR_SYNC_SEED
// replays one seed (TSR_SYNC_STEPS sets the rounds, 120 by default).
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>

#include "sync_test.hpp"
#include "tsr_sync/mirror.hpp"
#include "tsr_sync/props.hpp"

namespace tsr_sync::testing {
namespace {

struct Rng {
  std::uint64_t state;
  std::size_t next(std::size_t n) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::size_t>(state >> 33) % n;
  }
};

Document replica_of(Document& a, crdt::PeerId peer) {
  Document b;
  auto snapshot = a.m().snapshot();
  auto mirror = Mirror::from_snapshot(*snapshot, peer);
  b.mirror.emplace(std::move(*mirror));
  b.editor = Editor::create({para(9, "")});
  EXPECT_TRUE(b.m().rebuild_into(b.editor, b.store));
  b.editor.set_journal_enabled(true);
  b.store.set_journal_enabled(true);
  return b;
}

// Each replica types its own four capital letters, so a character names
// the replica that typed it (the starting text is lower case).
char letter_of(std::size_t replica, Rng& rng) { return static_cast<char>('A' + 4 * replica + rng.next(4)); }
std::optional<std::size_t> typist(char c) {
  if (c < 'A' || c >= 'A' + 20) return std::nullopt;
  return static_cast<std::size_t>(c - 'A') / 4;
}

// Per replica, how many of its characters stand in blocks that `self` did
// not create (blocks of its own id lane are the ones an undo of its may
// take away with whatever others typed into them).
std::vector<std::size_t> typed_outside_own_blocks(const Editor& e, std::size_t self, std::size_t replicas) {
  std::vector<std::size_t> counts(replicas, 0);
  for (const auto& block : e.blocks()) {
    if ((block.id >> tsr_blocks::journal::IdLane::kLaneBits) == self + 1) continue;
    for (char c : block.text)
      if (auto who = typist(c); who && *who < replicas) ++counts[*who];
  }
  return counts;
}

struct Replica {
  std::size_t index = 0;
  std::optional<crdt::Frontiers> saved;  // a version to restore later
  crdt::Bytes snapshot;                  // the same version as a snapshot
  bool restored = false;                 // its steps may now re-create others' text
};

void edit(Document& d, Replica& self, std::size_t replicas, Rng& rng) {
  using tsr_model::props::Collection;
  auto& e = d.editor;
  const std::size_t b = 1 + rng.next(e.blocks().size() - 1);
  e.move_cursor(b, rng.next(e.blocks()[b].text.size() + 1), false);
  const bool agent = rng.next(5) == 0;
  if (agent) {
    const std::uint64_t group = tsr_blocks::journal::next_sequence();
    e.set_journal_context(1, tsr_blocks::journal::kOriginCommand, group);
    d.store.set_journal_context(1, tsr_blocks::journal::kOriginCommand, group);
  }
  switch (rng.next(16)) {
    case 0:
    case 1:
    case 2: {
      const char ch = letter_of(self.index, rng);
      e.as_typing([&](Editor& t) { t.insert_text(std::string_view(&ch, 1)); });
      break;
    }
    case 3: e.split(); break;
    case 4: e.backspace(); break;
    case 5:
      if (e.blocks()[b].text.size() > 1) {
        e.move_cursor(b, 0, false);
        e.move_cursor(b, 1 + rng.next(e.blocks()[b].text.size() - 1), true);
        e.toggle_style(tsr_blocks::Style(tsr_blocks::Style::Bold));
      }
      break;
    case 6: e.set_kind(rng.next(2) ? BlockKind::heading(2) : BlockKind::Paragraph); break;
    case 7:
      d.store.set(Target::slide(1 + rng.next(3)), "k", PropValue::number(static_cast<double>(rng.next(9))));
      break;
    case 8:
      if (e.blocks().size() > 2) e.move_block(b, 1 + rng.next(e.blocks().size() - 1));
      break;
    case 9:
      e.insert_embed(tsr_blocks::EmbedKind(tsr_blocks::EmbedKind::InlineImage{"p" + std::to_string(rng.next(4)) + ".png"}));
      break;
    case 10: {
      static const char* const orders[] = {"1,2,3", "3,1,2", "2,3", "1"};
      d.store.set(Target::slide(1), tsr_model::props::order_key(Collection::Effects),
                  PropValue::text(orders[rng.next(4)]));
      break;
    }
    case 11: {
      const auto comment = Target::item_of(Owner::slide(4), Collection::Comments, 1 + rng.next(3));
      d.store.set(comment, "text", PropValue::text(std::string(1, letter_of(self.index, rng))));
      break;
    }
    case 12:
      ASSERT_TRUE(d.flush());
      if (self.saved && rng.next(2) == 0) {
        auto r = rng.next(2) == 0 ? d.m().restore_version(*self.saved, d.editor, d.store)
                                  : d.m().restore_snapshot_version(self.snapshot, d.editor, d.store);
        ASSERT_TRUE(r) << r.error().display();
        self.restored = true;
      } else {
        self.saved = d.m().document().frontiers();
        auto snapshot = d.m().snapshot();
        ASSERT_TRUE(snapshot);
        self.snapshot = std::move(*snapshot);
      }
      break;
    default: {
      // Undo or redo of this replica's own steps, in either scope (flushed first).
      ASSERT_TRUE(d.flush());
      const bool redo = rng.next(3) == 0;
      const auto before = typed_outside_own_blocks(e, self.index, replicas);
      auto r = rng.next(3) == 0 ? d.m().undo_or_redo_agent(redo, true, d.editor, d.store)
                                : d.m().undo_or_redo(redo, d.editor, d.store);
      ASSERT_TRUE(r) << r.error().display();
      // A restore's undo may take back text it re-created, and its redo is
      // a restore again: both are left out.
      if (!redo && !self.restored) {
        const auto after = typed_outside_own_blocks(e, self.index, replicas);
        for (std::size_t other = 0; other < replicas; ++other) {
          if (other == self.index) continue;
          EXPECT_GE(after[other], before[other])
              << "an undo of replica " << self.index << " removed characters replica " << other << " typed";
        }
      }
    }
  }
  if (agent) {
    e.set_journal_context(0, std::nullopt, 0);
    d.store.set_journal_context(0, std::nullopt, 0);
  }
}

// One seeded run: `replicas` documents, `steps` rounds of an edit, a flush,
// an export of 512-byte batches and a few deliveries.
void run(std::uint64_t seed, std::size_t replicas, int steps) {
  SCOPED_TRACE("seed " + std::to_string(seed) + " (replay with TSR_SYNC_SEED=" + std::to_string(seed) + ")");
  Rng rng{seed};
  std::vector<Document> docs;
  docs.push_back(document({para(2, "start"), para(3, "more")}, 1));
  for (std::size_t i = 1; i < replicas; ++i) docs.push_back(replica_of(docs[0], i + 1));
  std::vector<Replica> states(replicas);
  for (std::size_t i = 0; i < replicas; ++i) {
    states[i].index = i;
    docs[i].editor.set_id_lane(static_cast<std::uint32_t>(i + 1));
    docs[i].store.set_id_lane(static_cast<std::uint32_t>(i + 1));
  }
  struct Message {
    std::size_t to;
    crdt::Bytes blob;
  };
  std::deque<Message> queue;
  std::vector<crdt::VersionVector> sent(replicas);
  for (std::size_t i = 0; i < replicas; ++i) sent[i] = docs[i].m().document().version();
  auto deliver_one = [&] {
    if (queue.empty()) return;
    const std::size_t k = rng.next(queue.size());  // out of order
    Message m = queue[k];
    if (rng.next(4) != 0) queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(k));  // else again later
    auto& d = docs[m.to];
    auto r = d.m().pull_into(std::span<const crdt::Bytes>(&m.blob, 1), d.editor, d.store);
    ASSERT_TRUE(r) << r.error().display();
  };
  for (int step = 0; step < steps; ++step) {
    const std::size_t who = rng.next(replicas);
    auto& d = docs[who];
    edit(d, states[who], replicas, rng);
    if (::testing::Test::HasFatalFailure() || ::testing::Test::HasNonfatalFailure()) return;
    ASSERT_TRUE(d.flush()) << "step " << step;
    auto batch = d.m().updates_batched(sent[who], 512);
    ASSERT_TRUE(batch) << batch.error().display();
    sent[who] = d.m().document().version();
    for (std::size_t to = 0; to < replicas; ++to)
      if (to != who)
        for (const auto& blob : *batch) queue.push_back({to, blob});
    for (std::size_t n = rng.next(3); n > 0; --n) {
      deliver_one();
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
  // Full delivery of everything queued (no blob twice from here on is
  // needed: the ones delivered again were kept in the queue).
  while (!queue.empty()) {
    deliver_one();
    if (::testing::Test::HasFatalFailure()) return;
  }
  for (std::size_t i = 0; i < replicas; ++i)
    ASSERT_EQ(docs[i].m().document().version(), docs[0].m().document().version()) << "replica " << i;
  for (std::size_t i = 0; i < replicas; ++i) {
    EXPECT_EQ(docs[i].editor.blocks(), docs[0].editor.blocks()) << "replica " << i;
    EXPECT_EQ(props::from_store(docs[i].store), props::from_store(docs[0].store)) << "replica " << i;
    EXPECT_TRUE(docs[i].m().check(docs[i].editor, docs[i].store)) << "replica " << i;
    auto snapshot = docs[i].m().snapshot();
    ASSERT_TRUE(snapshot);
    auto reloaded = Mirror::from_snapshot(*snapshot, std::nullopt);
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(reloaded->rebuild().blocks, docs[0].editor.blocks()) << "replica " << i << " reloaded";
  }
}

TEST(Convergence, SeededReplicasConvergeAfterFullDelivery) {
  if (const char* one = std::getenv("TSR_SYNC_SEED")) {
    run(std::strtoull(one, nullptr, 10), 3 + std::strtoull(one, nullptr, 10) % 3, std::getenv("TSR_SYNC_STEPS") ? std::atoi(std::getenv("TSR_SYNC_STEPS")) : 120);
    return;
  }
  for (std::uint64_t seed : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}) {
    run(seed, 3 + seed % 3, 160);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace tsr_sync::testing
