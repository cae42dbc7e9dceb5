// The operation log: changes that continue each other are stored joined,
// yet every commit still reads back as it was made, and exports, slices,
// undo and snapshots see the same operations as before.
#include <gtest/gtest.h>

#include <string>

#include "crdt/undo.hpp"
#include "crdt_test.hpp"

namespace crdt {
namespace {

using test::peer;

std::size_t count(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Each character takes one counter, so the four commits get the ids {3, 0} to {3, 3}. They
// continue each other in counter, position and message, which is what lets the log join them.
TEST(Log, TypingCommittedACharacterAtATimeIsOneOperation) {
  auto d = peer(3);
  auto t = d.text("t");
  for (const char* s : {"a", "b", "c", "d"}) {
    ASSERT_TRUE(t.insert(t.len(), s));
    d.commit("user", "user");
  }
  // Each commit reads back as made.
  for (Counter k = 0; k < 4; ++k) {
    // Looking up any counter inside the joined change must give back the single commit that made
    // it. With no other peer involved, the Lamport time equals the counter, and each commit after
    // the first depends on the id just before it: {3, 2} depends on {3, 1}.
    auto info = d.change_at({3, k});
    ASSERT_TRUE(info) << k;
    EXPECT_EQ(info->id, (Id{3, k})) << k;
    EXPECT_EQ(info->length, 1) << k;
    EXPECT_EQ(info->lamport, static_cast<Lamport>(k)) << k;
    const std::vector<Id> deps = k == 0 ? std::vector<Id>{} : std::vector<Id>{Id{3, k - 1}};
    EXPECT_EQ(info->deps, deps) << k;
    EXPECT_EQ(info->message, "user") << k;
  }
  // The stored form holds one change with one insertion.
  const auto json = d.changes_json({3, 0, 4});
  EXPECT_EQ(count(json, "\"peer\""), 1u) << json;
  EXPECT_EQ(count(json, "\"insert\""), 1u) << json;
  // A slice of the joined change travels on its own.
  auto e = peer(4);
  // Spans are half open, so the first covers counters 0 and 1 and the second 2 and 3. The cut
  // falls inside the one stored insertion, which the export has to split.
  const IdSpan first{3, 0, 2}, rest{3, 2, 4};
  ASSERT_TRUE(e.import(*d.export_updates_in(std::span(&first, 1))));
  EXPECT_EQ(e.text("t").to_string(), "ab");
  // This half builds on {3, 1}, so it is imported after the half that brings that id.
  ASSERT_TRUE(e.import(*d.export_updates_in(std::span(&rest, 1))));
  EXPECT_EQ(e.text("t").to_string(), "abcd");
  auto loaded = Doc::from_snapshot(*d.export_snapshot());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->deep_value_json(), d.deep_value_json());
  EXPECT_EQ(loaded->version(), d.version());
}

// Each case puts something between two commits that would otherwise be joined, and the count of
// two insertions shows that they were not.
TEST(Log, ChangesThatDoNotContinueStayApart) {
  struct Case {
    const char* name;
    void (*between)(Doc& d, Doc& other);
  };
  const Case cases[] = {
      {"another message", [](Doc& d, Doc&) {
         // The map operation takes counter 1, so "b" gets counter 2 and no longer follows "a"
         // directly.
         ASSERT_TRUE(d.map("m").set("x", Value{1}));
         d.commit("user", "agent:self");
       }},
      {"no message", [](Doc& d, Doc&) {
         ASSERT_TRUE(d.map("m").set("x", Value{1}));
         d.commit();
       }},
      {"a peer's change seen", [](Doc& d, Doc& other) {
         ASSERT_TRUE(other.map("m").set("y", Value{2}));
         other.commit();
         // Nothing here uses a counter of peer 3, so "a" and "b" stay neighbours at 0 and 1. Only
         // the dependency on the imported change sets them apart.
         ASSERT_TRUE(d.import(*other.export_updates(d.version())));
       }},
  };
  for (auto& c : cases) {
    auto d = peer(3);
    auto other = peer(9);
    ASSERT_TRUE(d.text("t").insert(0, "a"));
    d.commit("user", "user");
    c.between(d, other);
    ASSERT_TRUE(d.text("t").insert(1, "b"));
    d.commit("user", "user");
    // The version holds the counter after the last one used, which makes it the open end of the
    // span: 3 in the first two cases, 2 in the last.
    const auto json = d.changes_json({3, 0, d.version().get(3)});
    EXPECT_EQ(count(json, "\"insert\""), 2u) << c.name << ": " << json;
    auto copy = Doc::from_snapshot(*d.export_snapshot());
    ASSERT_TRUE(copy) << c.name;
    EXPECT_EQ(copy->deep_value_json(), d.deep_value_json()) << c.name;
  }
}

TEST(Log, LongHistoriesOfSmallCommitsUndoAndExchangeAsBefore) {
  auto d = peer(5);
  UndoManager undo(d);
  auto t = d.text("t");
  auto m = d.map("m");
  test::Rng rng{11};
  std::string want;
  for (int step = 0; step < 400; ++step) {
    // An empty text forces an insertion, so the removal below has at least one character to choose
    // from.
    if (rng.chance(70) || want.empty()) {
      // Favouring the end yields many commits that continue each other, while the other positions
      // break such runs up. The + 1 lets the random choice include the end as well.
      const std::size_t at = rng.chance(80) ? want.size() : rng.below(want.size() + 1);
      const char ch = static_cast<char>('a' + rng.below(26));
      ASSERT_TRUE(t.insert(at, std::string_view(&ch, 1)));
      want.insert(at, 1, ch);
    } else if (rng.chance(50)) {
      const std::size_t at = rng.below(want.size());
      ASSERT_TRUE(t.remove(at, 1));
      want.erase(at, 1);
    } else {
      ASSERT_TRUE(m.set("k", Value{static_cast<std::int64_t>(step)}));
    }
    d.commit("user", "user");
  }
  EXPECT_EQ(t.to_string(), want);
  auto e = peer(6);
  ASSERT_TRUE(e.import(*d.export_updates({})));
  EXPECT_EQ(e.deep_value_json(), d.deep_value_json());
  auto loaded = Doc::from_snapshot(*d.export_snapshot());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->deep_value_json(), d.deep_value_json());
  // Every commit is a step of its own; undoing the last few takes exactly
  // their characters back.
  const auto before = t.to_string();
  for (int k = 0; k < 3; ++k) ASSERT_TRUE(undo.undo());
  for (int k = 0; k < 3; ++k) ASSERT_TRUE(undo.redo());
  EXPECT_EQ(t.to_string(), before);
}

}  // namespace
}  // namespace crdt
