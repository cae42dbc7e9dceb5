// Replicas over real editors and stores, editing at random (typing, splits,
// joins, bold, kinds, properties, undo and redo of their own steps) and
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

void edit(Document& d, Rng& rng) {
  auto& e = d.editor;
  const std::size_t b = 1 + rng.next(e.blocks().size() - 1);
  e.move_cursor(b, rng.next(e.blocks()[b].text.size() + 1), false);
  switch (rng.next(8)) {
    case 0:
    case 1: {
      const char ch = static_cast<char>('a' + rng.next(26));
      e.as_typing([&](Editor& t) { t.insert_text(std::string_view(&ch, 1)); });
      break;
    }
    case 2: e.split(); break;
    case 3: e.backspace(); break;
    case 4:
      if (e.blocks()[b].text.size() > 1) {
        e.move_cursor(b, 0, false);
        e.move_cursor(b, 1 + rng.next(e.blocks()[b].text.size() - 1), true);
        e.toggle_style(tsr_blocks::Style(tsr_blocks::Style::Bold));
      }
      break;
    case 5: e.set_kind(rng.next(2) ? BlockKind::heading(2) : BlockKind::Paragraph); break;
    case 6:
      d.store.set(Target::slide(1 + rng.next(3)), "k", PropValue::number(static_cast<double>(rng.next(9))));
      break;
    default: {
      // Undo or redo of this replica's own steps (flushed first).
      ASSERT_TRUE(d.flush());
      auto r = d.m().undo_or_redo(rng.next(3) == 0, d.editor, d.store);
      ASSERT_TRUE(r) << r.error().display();
    }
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
    edit(d, rng);
    if (::testing::Test::HasFatalFailure()) return;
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
  for (std::uint64_t seed : {1, 2, 3, 4, 5, 6, 7, 8}) {
    run(seed, 3 + seed % 3, 120);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace tsr_sync::testing
