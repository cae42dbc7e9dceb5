/*
 * Checks what peers show of each other: State goes to JSON and back, and Presence takes entries
 * through apply() and lists them through peers(). apply() accepts any well-formed frame, and the
 * filtering happens at listing time, where a lookup supplies the member's name and colour and the
 * mirror resolves the caret. The clock is passed in, so the expiry case can step time by single
 * milliseconds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sync_test.hpp"
#include "tsr_sync/presence.hpp"

namespace tsr_sync::presence {
namespace {

using testing::document;
using testing::para;

const common::Uuid kAna = *common::Uuid::parse("11111111-1111-4111-8111-111111111111");
const common::Uuid kBo = *common::Uuid::parse("22222222-2222-4222-8222-222222222222");
const common::Uuid kStranger = *common::Uuid::parse("99999999-9999-4999-8999-999999999999");

// Stands in for the member list. Returning nullopt means the user is no member, and peers() then
// leaves the entry out; kStranger exists for that case.
MemberLookup members() {
  return [](const common::Uuid& user) -> std::optional<MemberInfo> {
    if (user == kAna) return MemberInfo{"Ana", 3};
    if (user == kBo) return MemberInfo{"Bo", 5};
    return std::nullopt;
  };
}

// An entry as the relay forwards it: the state's JSON and the sender.
crdt::Bytes forwarded(std::string_view key, std::optional<std::string> user, crdt::Value data,
                      std::uint64_t clock = 1) {
  // Without a user the key is left out of the map altogether, not set to null. To replace an entry
  // under the same key, the cases below pass a higher clock.
  crdt::ValueMap map{{"data", std::move(data)}};
  if (user) map.emplace("user", crdt::Value(*user));
  const crdt::EphemeralStore::Entry e{std::string(key), clock, crdt::Value(std::move(map))};
  return crdt::EphemeralStore::encode_entries(std::span(&e, 1));
}

TEST(Presence, StatesWriteTheFirst512ElementsAndReadBack) {
  State s;
  s.slide = 9;
  s.caret = crdt::Bytes{1, 2, 255};
  // 600 ids against a limit of 512: the writer keeps the front of the list, 0 to 511, and drops
  // the last 88.
  for (std::uint64_t i = 0; i < 600; ++i) s.elements.push_back(i);
  // Both values are exact in binary, so they print in short form and read back equal.
  s.pointer = std::array<float, 2>{0.25f, -3.5f};
  s.typing = true;
  const auto json = s.to_json();
  EXPECT_TRUE(json.starts_with(R"({"slide":9,"caret":[1,2,255],"anchor":null,"elements":[0,1,)"))
      << json;
  EXPECT_TRUE(
      json.ends_with(R"(510,511],"pointer":[0.25,-3.5],"typing":true,"agent_active":false})"))
      << json;
  auto back = State::from_json(json);
  ASSERT_TRUE(back) << back.error();
  State expected = s;
  expected.elements.resize(512);
  EXPECT_EQ(*back, expected);
  // JSON has no infinity. One coordinate that is not finite turns the whole pointer into null,
  // even though the other is 1.
  s.pointer = std::array<float, 2>{std::numeric_limits<float>::infinity(), 1.0f};
  EXPECT_NE(s.to_json().find(R"("pointer":null)"), std::string::npos);
}

TEST(Presence, StatesReadInEveryAcceptedFormAndRefuseTheRest) {
  struct Case {
    const char* name;
    const char* json;
    std::optional<State> state;  // none: refused
    const char* error = "";
  };
  State slide7;
  slide7.slide = 7;
  // Shared by the object row and the array row, so both forms must give the same state. The array
  // takes its values in the order slide, caret, anchor, elements, pointer, typing, agent_active.
  State full;
  full.slide = 4;
  full.caret = crdt::Bytes{1};
  full.anchor = crdt::Bytes{2, 3};
  full.elements = {8, 9};
  full.pointer = std::array<float, 2>{1.5f, 2.0f};
  full.typing = true;
  full.agent_active = true;
  const Case cases[] = {
      {"only the slide", R"({"slide":7})", slide7},
      {"keys in another order, unknown ones skipped",
       R"({"agent_active":true,"pointer":[1.5,2],"zoom":3,"typing":true,"elements":[8,9],"anchor":[2,3],"caret":[1],"slide":4})",
       full},
      {"the seven values as an array", R"([4,[1],[2,3],[8,9],[1.5,2],true,true])", full},
      {"nulls", R"({"slide":null,"caret":null,"pointer":null})", State{}},
      {"typing twice", R"({"typing":true,"typing":false})", std::nullopt,
       "duplicate field `typing`"},
      {"a byte above 255", R"({"caret":[256]})", std::nullopt, ""},
      {"not JSON", R"({"slide":)", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    auto got = State::from_json(c.json);
    if (c.state) {
      ASSERT_TRUE(got) << c.name << ": " << got.error();
      EXPECT_EQ(*got, *c.state) << c.name;
    } else {
      ASSERT_FALSE(got) << c.name;
      EXPECT_NE(got.error().find(c.error), std::string::npos) << c.name << ": " << got.error();
    }
  }
}

TEST(Presence, PeersAreTheReadableEntriesOfMembersSortedByKey) {
  auto d = document({para(2, "hello"), para(3, "world")});
  // The 2 is an index and not a block id: the fixture's own block is 0, "hello" is 1 and "world"
  // is 2. The caret sits after "wor" and must resolve to Position{2, 3} below.
  auto caret = d.m().capture_cursor(2, 3, crdt::Side::Middle);
  ASSERT_TRUE(caret);
  std::int64_t now = 0;
  // The clock captures now by reference, so each later change to now is seen at once. It also
  // means now must outlive the Presence.
  Presence p([&now] { return now; });
  State mine;
  mine.slide = 1;
  ASSERT_TRUE(p.encode("00000000-0000-4000-8000-000000000000", mine));  // never listed: no "user"

  State bo;
  bo.slide = 12;
  bo.caret = caret->encode();
  bo.anchor = crdt::Bytes{9, 9, 9};  // does not decode
  bo.elements = {5, 6};
  bo.typing = true;
  // The keys sort in the opposite order to the one the entries arrive in, so the listing has to
  // sort for itself.
  const std::string ana_key = "1aaaaaaa-0000-4000-8000-000000000000";
  const std::string bo_key = "2aaaaaaa-0000-4000-8000-000000000000";
  struct Entry {
    const char* name;
    std::string key;
    std::optional<std::string> user;
    crdt::Value data;
  };
  const Entry entries[] = {
      {"Bo, listed second", bo_key, kBo.to_string(), crdt::Value(bo.to_json())},
      {"Ana, pointer not finite", ana_key, kAna.to_string(),
       crdt::Value(R"({"slide":3,"pointer":[1e39,2]})")},
      {"no user", "3aaaaaaa-0000-4000-8000-000000000000", std::nullopt,
       crdt::Value(R"({"slide":1})")},
      {"user not a UUID", "4aaaaaaa-0000-4000-8000-000000000000", "ana",
       crdt::Value(R"({"slide":1})")},
      {"user not a member", "5aaaaaaa-0000-4000-8000-000000000000", kStranger.to_string(),
       crdt::Value(R"({"slide":1})")},
      {"data not a state", "6aaaaaaa-0000-4000-8000-000000000000", kAna.to_string(),
       crdt::Value(R"({"typing":1})")},
      {"data not a text", "7aaaaaaa-0000-4000-8000-000000000000", kAna.to_string(),
       crdt::Value(std::int64_t{4})},
  };
  // Even the entries that will never be listed must apply without an error, since a readable frame
  // is all that apply() asks for.
  for (const auto& e : entries) ASSERT_TRUE(p.apply(forwarded(e.key, e.user, e.data))) << e.name;
  // A value that is not a map at all.
  const crdt::EphemeralStore::Entry plain{"8aaaaaaa-0000-4000-8000-000000000000", 1,
                                          crdt::Value("x")};
  ASSERT_TRUE(p.apply(crdt::EphemeralStore::encode_entries(std::span(&plain, 1))));

  auto peers = p.peers(d.m(), members());
  ASSERT_EQ(peers.size(), 2u);
  EXPECT_EQ(peers[0].key, ana_key);
  EXPECT_EQ(peers[0].name, "Ana");
  EXPECT_EQ(peers[0].colour, 3);
  EXPECT_EQ(peers[0].slide, 3u);
  // 1e39 is beyond the largest float, about 3.4e38, so the pointer is dropped while the rest of
  // the state is kept.
  EXPECT_FALSE(peers[0].pointer);
  EXPECT_FALSE(peers[0].caret);
  // The first nullopt is the anchor, whose bytes do not decode. A bad anchor costs neither the
  // caret nor the entry.
  Peer expected{bo_key,       kBo.to_string(), "Bo",         5,    12,   Position{2, 3},
                std::nullopt, {5, 6},          std::nullopt, true, false};
  EXPECT_EQ(peers[1], expected);

  // A caret into a text this document does not hold does not resolve.
  auto other = document({para(7, "elsewhere"), para(8, "more")}, 2);
  auto foreign = other.m().capture_cursor(2, 1, crdt::Side::Middle);
  ASSERT_TRUE(foreign);
  bo.caret = foreign->encode();
  // Clock 2 lets this entry replace the one sent with clock 1. The peer stays listed and only its
  // caret goes.
  ASSERT_TRUE(p.apply(forwarded(bo_key, kBo.to_string(), crdt::Value(bo.to_json()), 2)));
  peers = p.peers(d.m(), members());
  ASSERT_EQ(peers.size(), 2u);
  EXPECT_FALSE(peers[1].caret);
  EXPECT_FALSE(d.m().resolve_cursor(*foreign));

  // Entries not refreshed for 30 s are gone at the next listing.
  now += 29'999;
  ASSERT_TRUE(p.apply(forwarded(bo_key, kBo.to_string(), crdt::Value(bo.to_json()), 3)));
  // The clock now reads 30,000. The entry from time 0 is exactly 30,000 ms old and is gone, so the
  // limit itself already counts as expired. The one refreshed at 29,999 is 1 ms old.
  now += 1;
  peers = p.peers(d.m(), members());
  ASSERT_EQ(peers.size(), 1u);
  EXPECT_EQ(peers[0].key, bo_key);
  now += 29'998;  // 29,999 ms after Bo's refresh
  EXPECT_EQ(p.peers(d.m(), members()).size(), 1u);
  // 59,999 less 29,999 is again exactly 30,000 ms.
  now += 1;
  EXPECT_TRUE(p.peers(d.m(), members()).empty());
  // Listing removes expired entries from the store as well, including the peer's own state encoded
  // at time 0.
  EXPECT_TRUE(p.store().keys().empty());
}

TEST(Presence, AMalformedFrameIsAnErrorAndChangesNothing) {
  Presence p;
  const auto good = forwarded("k", kAna.to_string(), crdt::Value(R"({"slide":1})"));
  ASSERT_TRUE(p.apply(good));
  // Tries each proper prefix from one byte up. None may pass as a shorter but valid frame.
  for (std::size_t cut = 1; cut < good.size(); ++cut) {
    auto r = p.apply(std::span(good).first(cut));
    EXPECT_FALSE(r.has_value()) << "cut at " << cut;
  }
  auto bad = p.apply(crdt::Bytes{1, 1, 1, 'z', 5, 9});
  ASSERT_FALSE(bad);
  EXPECT_FALSE(bad.error().empty());
  // Only the key of the good frame is left, so a frame that fails part way adds no entry.
  EXPECT_EQ(p.store().keys(), std::vector<std::string>{"k"});
}

}  // namespace
}  // namespace tsr_sync::presence
