// Replicas make seeded random edits on every container kind, and in the
// history runs undo, redo and revert to earlier versions as well; a seeded
// scheduler delivers their updates late, twice, out of order and in batches.
// CRDT_SEED=<n> replays one seed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <optional>

#include "crdt/undo.hpp"
#include "crdt_test.hpp"

namespace crdt {
namespace {

using test::Rng;

// Child containers the replicas edit, found from the document itself so
// every replica picks among the same ones.
std::vector<ContainerId> children(Doc& d, ContainerKind kind) {
  // Looks just one level down, at the values held directly by "blocks" and "props". A map that
  // random_edit nests inside one of those maps is not returned, so it gets no edits of its own.
  std::vector<ContainerId> out;
  auto l = d.movable_list("blocks");
  for (std::size_t i = 0; i < l.size(); ++i)
    if (auto v = l.get(i); v && v->container() && v->container()->kind() == kind)
      out.push_back(*v->container());
  auto m = d.map("props");
  for (auto& k : m.keys())
    if (auto v = m.get(k); v && v->container() && v->container()->kind() == kind)
      out.push_back(*v->container());
  return out;
}

// Half of the rolls insert, two in ten remove and three in ten mark. An empty text always takes
// the insert branch, because the other two need at least one existing character.
void edit_text(Doc& d, TextHandle t, Rng& rng) {
  // The words mix characters of one to four UTF-8 bytes, while every position below counts
  // characters. Confusing the two units would put edits at the wrong place or inside a character.
  const char* words[] = {"a", "bc", "é", "日本", "🙂", " "};
  std::size_t len = t.len();
  auto what = rng.below(10);
  if (what < 5 || len == 0) {
    ASSERT_TRUE(t.insert(rng.below(len + 1), words[rng.below(6)]));
  } else if (what < 7) {
    std::size_t at = rng.below(len);
    // The count never runs past the end: with len 5 and at 4, min(3, 1) is 1, so exactly one
    // character goes.
    ASSERT_TRUE(t.remove(at, 1 + rng.below(std::min<std::size_t>(3, len - at))));
  } else {
    // The range [a, b) is never empty and never passes the end: with len 4 and a = 3, b is 3 + 1 +
    // 0 = 4.
    std::size_t a = rng.below(len), b = a + 1 + rng.below(len - a);
    const char* keys[] = {"bold", "link", "size"};
    auto key = keys[rng.below(3)];
    // One mark in five writes null. The rest draw from three strings for "link" or four integers
    // for the other keys, so replicas often write the same or a clashing value over overlapping
    // ranges.
    Value value = rng.chance(20)  ? Value{}
                  : key[0] == 'l' ? Value{"u" + std::to_string(rng.below(3))}
                                  : Value{std::int64_t(rng.below(4))};
    ASSERT_TRUE(t.mark(a, b, key, value));
  }
  (void)d;
}

// Every replica edits the same root names, which is what makes concurrent edits collide. The
// movable list and the root text have two of the nine rolls each, and rolls 7 and 8 both land in
// the default case.
void random_edit(Doc& d, Rng& rng) {
  auto blocks = d.movable_list("blocks");
  switch (rng.below(9)) {
    case 0: {
      auto m = d.map("props");
      auto key = "k" + std::to_string(rng.below(4));
      // The second chance is drawn only when the first fails, so about 20% remove, 24% create a
      // child and 56% set. The key may be absent when it is removed, and that must succeed too.
      if (rng.chance(20))
        ASSERT_TRUE(m.remove(key));
      else if (rng.chance(30))
        ASSERT_TRUE(m.child(key, rng.chance(50) ? ContainerKind::Map : ContainerKind::Text));
      else
        ASSERT_TRUE(m.set(key, Value{std::int64_t(rng.below(100))}));
      break;
    }
    case 1: {
      auto l = d.list("list");
      if (l.size() > 0 && rng.chance(40))
        ASSERT_TRUE(l.remove(rng.below(l.size())));
      else
        ASSERT_TRUE(l.insert(rng.below(l.size() + 1), Value{std::int64_t(rng.below(100))}));
      break;
    }
    case 2:
    case 3: {
      std::size_t n = blocks.size();
      auto what = rng.below(10);
      // An empty list has to insert, since below(0) returns 0 and there is no element 0 to move,
      // set or remove.
      if (n == 0 || what < 3) {
        auto kind = rng.chance(50) ? ContainerKind::Map : ContainerKind::Text;
        if (rng.chance(30))
          ASSERT_TRUE(blocks.insert(rng.below(n + 1), Value{"plain"}));
        else
          ASSERT_TRUE(blocks.insert_container(rng.below(n + 1), kind));
      } else if (what < 6) {
        // Source and target may be the same index, and the move must still succeed.
        ASSERT_TRUE(blocks.move(rng.below(n), rng.below(n)));
      } else if (what < 8) {
        // Setting over an element that holds a container replaces it, so children() no longer
        // finds that container here.
        ASSERT_TRUE(blocks.set(rng.below(n), Value{std::int64_t(rng.below(10))}));
      } else {
        ASSERT_TRUE(blocks.remove(rng.below(n)));
      }
      break;
    }
    case 4:
    case 5:
      edit_text(d, d.text("text"), rng);
      break;
    case 6: {
      // With no child text to pick, this edit does nothing, so a whole step may end up without a
      // single operation.
      auto texts = children(d, ContainerKind::Text);
      if (!texts.empty()) edit_text(d, d.text_at(texts[rng.below(texts.size())]), rng);
      break;
    }
    default: {
      auto maps = children(d, ContainerKind::Map);
      if (maps.empty()) break;
      auto m = d.map_at(maps[rng.below(maps.size())]);
      auto key = "f" + std::to_string(rng.below(3));
      if (rng.chance(25))
        ASSERT_TRUE(m.child(key, ContainerKind::Map));
      else
        ASSERT_TRUE(m.set(key, Value{"v" + std::to_string(rng.below(9))}));
      break;
    }
  }
}

struct Message {
  std::size_t to;
  Bytes blob;
};

// A version a replica passed, with the snapshot it took there.
struct Saved {
  // The frontiers name the version to revert to. The snapshot keeps its expected state
  // independently of the document that later reverts.
  Frontiers frontiers;
  Bytes snapshot;
};

// Undo, redo or revert instead of an edit; a revert must give the state of
// the snapshot taken at its version.
// How many undos, redos and reverts changed something.
struct Done {
  int undos = 0, redos = 0, reverts = 0;
  int exact = 0;  // undos checked against the state before their step
};

// A replica's latest edit step: the state before it and its counters.
struct LastEdit {
  // `after` tells whether anything was imported or written since the step: if the version has
  // moved on, the comparison with `before` no longer holds.
  std::string before;
  IdSpan span;
  VersionVector after;
};

void history_action(Doc& d, UndoManager& undo, std::vector<Saved>& saved, Rng& rng,
                    std::uint64_t roll, Done& done, std::optional<LastEdit>& last) {
  // Set before the undo or redo, because UndoManager::apply first commits open edits without these
  // options and then puts them back for the inverse.
  d.set_next_commit_options("undo", "user");
  // Ordinary edits clear the redo steps, and they make up about three quarters of all steps.
  // Pushing the roll to 15, inside the redo range 12 to 19, lets redos happen before the next edit
  // drops them.
  if (undo.redo_count() > 0 && rng.chance(40)) roll = 15;
  if (roll < 12) {
    // Undoing one's own latest step before anything arrived gives back the
    // state before it exactly.
    bool exact = last && d.version() == last->after && undo.top_undo_span() == last->span;
    // The result has two layers: an error fails the assertion, while a plain false means nothing
    // was undone, as with an empty stack, and adds 0 to the count.
    auto r = undo.undo();
    ASSERT_TRUE(r);
    done.undos += *r;
    if (exact) {
      EXPECT_EQ(d.deep_value_json(), last->before)
          << "undo of the latest step, counters " << last->span.start << ".." << last->span.end;
      ++done.exact;
    }
  } else if (roll < 20) {
    auto r = undo.redo();
    ASSERT_TRUE(r);
    done.redos += *r;
  } else if (!saved.empty()) {
    auto& at = saved[rng.below(saved.size())];
    // Neither string starts with "undo", so the excluded prefix does not keep a revert out of the
    // undo steps.
    d.set_next_commit_options("user:restore", "user");
    auto r = d.revert_to(at.frontiers);
    ASSERT_TRUE(r);
    done.reverts += *r;
    auto loaded = Doc::from_snapshot(at.snapshot);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(d.deep_value_json(), loaded->deep_value_json()) << "revert";
    // The JSON shows a text as a plain string, so marks are compared through the runs.
    EXPECT_EQ(d.text("text").runs(), loaded->text("text").runs()) << "revert";
  }
  // An undo or redo with an empty stack returns before using the options. Left in place, they
  // would reach the next commit.
  d.clear_next_commit_options();
  // One edit step serves at most one exact check; the next needs a new edit first.
  last.reset();
}

// `done` (history runs) counts what the history actions changed.
void run(std::uint64_t seed, std::size_t replicas, int steps, Done* done = nullptr) {
  // Every choice of the run comes from this one generator, so adding, dropping or reordering a
  // draw changes everything a seed does after it.
  Rng rng{seed};
  bool history = done != nullptr;
  std::vector<Doc> docs(replicas);
  // Each manager subscribes with a callback that holds its own address, so it must not move when
  // the vector grows. The vector is declared after `docs`, so the managers are destroyed first and
  // can still unsubscribe from live documents.
  std::vector<std::unique_ptr<UndoManager>> undo;
  std::vector<std::vector<Saved>> saved(replicas);
  std::vector<std::optional<LastEdit>> last(replicas);
  for (std::size_t i = 0; i < replicas; ++i) {
    // Ids must differ between replicas, since an operation is named by its peer and counter.
    ASSERT_TRUE(docs[i].set_peer_id(100 + i));
    docs[i].configure_mark("link", Expand::None);
    undo.push_back(std::make_unique<UndoManager>(docs[i]));
    undo.back()->add_exclude_origin_prefix("undo");
  }
  std::deque<Message> wire;
  for (int step = 0; step < steps; ++step) {
    auto who = rng.below(replicas);
    auto& d = docs[who];
    // Taken before the step, this is both the start of the step's counters and the base of its
    // export, so each blob carries one step without the history it depends on.
    auto before = d.version();
    // Without history the roll is 100, past the limit of 25, so every step is an edit and no
    // number is drawn for it.
    auto roll = history ? rng.below(100) : 100;
    if (roll < 25) {
      history_action(d, *undo[who], saved[who], rng, roll, *done, last[who]);
      // A fatal assertion in a helper returns only from that helper, so the run has to stop
      // itself.
      if (testing::Test::HasFatalFailure()) return;
      d.commit("user", "step " + std::to_string(step));
    } else {
      auto state = history ? d.deep_value_json() : std::string();
      for (std::size_t k = 1 + rng.below(3); k > 0; --k) random_edit(d, rng);
      if (testing::Test::HasFatalFailure()) return;
      d.commit("user", "step " + std::to_string(step));
      auto peer = d.peer_id();
      // The span is half open: a peer going from counter 7 to 10 gives [7, 10), the form the undo
      // manager records. A step without operations gives [7, 7), which matches no undo step
      // because empty commits are not recorded.
      last[who] = LastEdit{state, {peer, before.get(peer), d.version().get(peer)}, d.version()};
    }
    if (history && rng.chance(20)) {
      auto snapshot = d.export_snapshot();
      ASSERT_TRUE(snapshot);
      // At most six versions are kept, the oldest dropped first.
      if (saved[who].size() >= 6) saved[who].erase(saved[who].begin());
      saved[who].push_back({d.frontiers(), std::move(*snapshot)});
    }
    auto blob = d.export_updates(before);
    ASSERT_TRUE(blob);
    for (std::size_t to = 0; to < replicas; ++to)
      if (to != who) {
        wire.push_back({to, *blob});
        if (rng.chance(10)) wire.push_back({to, *blob});  // delivered twice
      }
    // Deliver a few, from anywhere in the queue, sometimes as one batch.
    for (std::size_t n = rng.below(4); n > 0 && !wire.empty(); --n) {
      std::vector<Bytes> batch;
      std::size_t to = 0;
      for (std::size_t b = 1 + rng.below(3); b > 0 && !wire.empty(); --b) {
        auto at = rng.below(wire.size());
        // A batch goes to one replica. A message drawn for another one ends the batch and stays on
        // the wire.
        if (!batch.empty() && wire[at].to != to) break;
        to = wire[at].to;
        batch.push_back(std::move(wire[at].blob));
        wire.erase(wire.begin() + static_cast<std::ptrdiff_t>(at));
      }
      ASSERT_TRUE(docs[to].import_batch(batch));
    }
  }
  // The rest must all arrive before comparing: only then has every replica been given every step.
  while (!wire.empty()) {
    auto at = rng.below(wire.size());
    ASSERT_TRUE(docs[wire[at].to].import(wire[at].blob));
    wire.erase(wire.begin() + static_cast<std::ptrdiff_t>(at));
  }
  auto& first = docs[0];
  for (std::size_t i = 1; i < replicas; ++i) {
    EXPECT_EQ(docs[i].deep_value_json(), first.deep_value_json()) << "replica " << i;
    EXPECT_EQ(docs[i].version(), first.version()) << "replica " << i;
    EXPECT_EQ(docs[i].frontiers(), first.frontiers()) << "replica " << i;
    EXPECT_EQ(docs[i].text("text").runs(), first.text("text").runs()) << "replica " << i;
  }
  // Every replica must also survive a round trip through a full and a shallow snapshot, again
  // measured against the first replica.
  for (auto& d : docs) {
    for (bool shallow : {false, true}) {
      auto bytes = shallow ? d.export_shallow_snapshot() : d.export_snapshot();
      ASSERT_TRUE(bytes);
      auto loaded = Doc::from_snapshot(*bytes);
      ASSERT_TRUE(loaded);
      EXPECT_EQ(loaded->deep_value_json(), first.deep_value_json()) << "shallow " << shallow;
      EXPECT_EQ(loaded->version(), first.version()) << "shallow " << shallow;
      EXPECT_EQ(loaded->frontiers(), first.frontiers()) << "shallow " << shallow;
    }
  }
}

TEST(Convergence, SeededReplicasConvergeThroughUndoRedoAndRevert) {
  struct Case {
    std::uint64_t seed;
    std::size_t replicas;
    int steps;
  };
  std::vector<Case> cases = {{21, 2, 150}, {22, 3, 150}, {23, 2, 200}, {24, 3, 120},
                             {25, 3, 200}, {26, 2, 120}, {27, 3, 100}, {28, 2, 150}};
  if (const char* replay = std::getenv("CRDT_SEED")) {
    // Text that is no number parses as 0, which runs seed 0 with two replicas.
    std::uint64_t seed = std::strtoull(replay, nullptr, 10);
    cases = {{seed, 2 + seed % 2, 150}};
  }
  Done done;
  for (auto& c : cases) {
    SCOPED_TRACE("seed " + std::to_string(c.seed) +
                 " (replay with CRDT_SEED=" + std::to_string(c.seed) + ")");
    run(c.seed, c.replicas, c.steps, &done);
    if (HasFailure()) break;
  }
  std::printf("undos %d (%d exact), redos %d, reverts %d\n", done.undos, done.exact, done.redos,
              done.reverts);
  // The floors apply to the totals over all cases and keep the test from passing when the history
  // actions change nothing. A single replayed seed may not reach them.
  if (!std::getenv("CRDT_SEED")) {
    EXPECT_GT(done.undos, 20);
    EXPECT_GT(done.redos, 10);
    EXPECT_GT(done.reverts, 10);
    EXPECT_GT(done.exact, 10);
  }
}

TEST(Convergence, SeededReplicasConverge) {
  struct Case {
    std::uint64_t seed;
    std::size_t replicas;
    int steps;
  };
  std::vector<Case> cases = {{1, 3, 120}, {2, 4, 120}, {3, 5, 120}, {4, 3, 200}, {5, 5, 80},
                             {6, 4, 150}, {7, 3, 60},  {8, 5, 150}, {9, 4, 100}, {10, 3, 150}};
  if (const char* replay = std::getenv("CRDT_SEED")) {
    std::uint64_t seed = std::strtoull(replay, nullptr, 10);
    cases = {{seed, 3 + seed % 3, 150}};
  }
  for (auto& c : cases) {
    SCOPED_TRACE("seed " + std::to_string(c.seed) +
                 " (replay with CRDT_SEED=" + std::to_string(c.seed) + ")");
    // No Done is passed, so no history action runs, although the undo managers still listen to
    // every commit.
    run(c.seed, c.replicas, c.steps);
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace crdt
