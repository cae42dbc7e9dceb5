/*
 * Exercises a keyed store whose entries fade after a timeout, largely by passing bytes between two
 * stores. A value goes in through set, leaves through encode or encode_all, enters a peer through
 * apply and is read back with get and keys. Expiry follows a hand-moved clock shared by the stores
 * of a test, so it can be checked to the millisecond without waiting. Which write wins depends on
 * a clock carried in the entry itself, and that one follows the wall time.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "crdt/ephemeral.hpp"

namespace crdt {
namespace {

// The returned function captures this, so the Clock has to outlive the stores built on it and must
// not be moved; declaring it before them ensures that.
struct Clock {
  std::int64_t now = 1'000;
  EphemeralStore::Clock fn() {
    return [this] { return now; };
  }
};

Value state(std::string data) { return Value(ValueMap{{"data", Value(std::move(data))}}); }

// Time adds up over the steps, starting at 1,000: the refresh falls at 30,999, the look at 60,998
// finds an age of 29,999, and the one at 60,999 an age of exactly 30,000, which already counts as
// expired.
TEST(Ephemeral, EntriesExpireAfterTheirLastSetOrReceipt) {
  Clock clock;
  EphemeralStore a(30'000, clock.fn());
  EphemeralStore b(30'000, clock.fn());
  a.set("k", state("1"));
  ASSERT_TRUE(b.apply(*a.encode("k")));
  struct Step {
    const char* name;
    std::int64_t advance;
    bool refresh;  // a new set on a, applied at b
    bool live;
  };
  const Step steps[] = {
      {"just set", 0, false, true},
      {"29,999 ms later", 29'999, false, true},
      {"refreshed at 29,999", 0, true, true},
      {"29,999 after the refresh", 29'999, false, true},
      {"30,000 after the refresh", 1, false, false},
  };
  for (const auto& s : steps) {
    clock.now += s.advance;
    if (s.refresh) {
      a.set("k", state("2"));
      ASSERT_TRUE(b.apply(*a.encode("k")));
    }
    EXPECT_EQ(a.get("k").has_value(), s.live) << s.name;
    EXPECT_EQ(b.get("k").has_value(), s.live) << s.name;
    EXPECT_EQ(b.keys().size(), s.live ? 1u : 0u) << s.name;
  }
  b.remove_outdated();
  EXPECT_TRUE(b.states().empty());
  EXPECT_FALSE(b.encode("k").has_value());  // removed, not just hidden
}

TEST(Ephemeral, NewerWritesWinAndStaleOrRepeatedOnesAreIgnored) {
  Clock clock;
  EphemeralStore a(30'000, clock.fn());
  EphemeralStore b(30'000, clock.fn());
  a.set("k", state("old"));
  const auto old_blob = *a.encode("k");
  a.set("k", state("new"));
  const auto new_blob = *a.encode("k");
  ASSERT_TRUE(b.apply(new_blob));
  // Success means the bytes were readable, not that they changed the store.
  ASSERT_TRUE(b.apply(old_blob));  // arrives late
  ASSERT_TRUE(b.apply(new_blob));  // arrives twice
  EXPECT_EQ(b.get("k"), state("new"));
  // encode still yields an entry after remove, and that entry is what makes the peer drop its
  // copy.
  a.remove("k");
  ASSERT_TRUE(b.apply(*a.encode("k")));
  EXPECT_FALSE(b.get("k").has_value());
  EXPECT_TRUE(b.keys().empty());
}

TEST(Ephemeral, AStoreStartedAfreshStillWritesAboveItsEarlierSession) {
  Clock clock;
  EphemeralStore earlier(30'000, clock.fn());
  EphemeralStore peer(30'000, clock.fn());
  // The injected clock stands still in this test, so only real time can lift the restarted store
  // above these three writes.
  for (int i = 0; i < 3; ++i) earlier.set("me", state(std::to_string(i)));
  ASSERT_TRUE(peer.apply(*earlier.encode("me")));
  // Writes within one millisecond run ahead of the wall time by one each.
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EphemeralStore restarted(30'000, clock.fn());
  restarted.set("me", state("back"));
  ASSERT_TRUE(peer.apply(*restarted.encode("me")));
  EXPECT_EQ(peer.get("me"), state("back"));
}

TEST(Ephemeral, AllEntriesTravelAndDecodeForRewriting) {
  Clock clock;
  EphemeralStore a(30'000, clock.fn());
  a.set("x", state("1"));
  a.set("y", Value(std::int64_t{5}));
  EphemeralStore b(30'000, clock.fn());
  ASSERT_TRUE(b.apply(a.encode_all()));
  EXPECT_EQ(b.keys(), (std::vector<std::string>{"x", "y"}));
  auto entries = EphemeralStore::decode(*a.encode("x"));
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].key, "x");
  EXPECT_GT((*entries)[0].clock, 0u);
  EXPECT_EQ(EphemeralStore::encode_entries(*entries), *a.encode("x"));
}

TEST(Ephemeral, MalformedBytesAreRefusedAndChangeNothing) {
  Clock clock;
  EphemeralStore a(30'000, clock.fn());
  a.set("k", state("ok"));
  a.set("m", state("two"));
  const Bytes good = a.encode_all();
  EphemeralStore b(30'000, clock.fn());
  b.set("mine", state("kept"));
  struct Case {
    const char* name;
    Bytes bytes;
    ErrorCode code;
  };
  Bytes trailing = good;
  trailing.push_back(0);
  // version, count, key "k", clock 1, then a tag byte that is neither 0 nor 1
  const Bytes bad_tag{1, 1, 1, 'k', 1, 7};
  Bytes newer = good;
  newer[0] = EphemeralStore::kVersion + 1;
  // The huge count's bytes 0xFF 0xFF 0x03 read as 65,535, with nothing behind them.
  const Case cases[] = {
      {"empty", {}, ErrorCode::Truncated},
      {"cut inside the second entry's text", Bytes(good.begin(), good.end() - 2),
       ErrorCode::CountTooLarge},
      {"only the version", {1}, ErrorCode::Truncated},
      {"trailing byte", trailing, ErrorCode::Malformed},
      {"unknown value tag", bad_tag, ErrorCode::Malformed},
      {"newer format", newer, ErrorCode::NewerVersion},
      {"huge count", {1, 0xFF, 0xFF, 0x03}, ErrorCode::CountTooLarge},
      {"version zero", {0, 0}, ErrorCode::Malformed},
  };
  for (const auto& c : cases) {
    auto r = b.apply(c.bytes);
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_EQ(r.error().code, c.code) << c.name;
    // With a trailing byte, the entries for k and m are intact and still must not show up: a blob
    // is applied whole or not at all.
    EXPECT_EQ(b.keys(), std::vector<std::string>{"mine"}) << c.name;
  }
}

}  // namespace
}  // namespace crdt
