/*
 * Checks the live messages in both directions: exact bytes for host messages, refusals for server
 * frames, the JSON form of a navigation, and round trips. The fixed byte tables catch a change of
 * format that a round trip would miss, since there writer and reader could change together and
 * still agree.
 */
#include "tsr_sync_protocol/live.hpp"

#include <gtest/gtest.h>

#include "json_text/write.hpp"
#include "tsr_sync_protocol/live_json.hpp"

namespace tsr_sync_protocol::live {
namespace {

TEST(LiveHostMsg, EncodesTheDocumentedBytes) {
  // The braces hold the navigation, which is written inline as 1, 1, 0, 0 after the 3, 9, 0. The
  // two empty optionals come last.
  Position bare{3, 9, 0, {1, true, false, false}, std::nullopt, std::nullopt};
  Next end{{NextKind::End{}}, std::nullopt, std::nullopt};
  Position with_end = bare;
  with_end.next = end;
  struct Case {
    std::string_view name;
    LiveHostMsg msg;
    Bytes want;
  };
  // In the frame with Next, the two optional tags become 0 and 1. The 2 that follows is the index
  // of End, and the closing zeros are the absent optionals inside Next.
  const Case cases[] = {
      {"Hello 1", {LiveHostMsg::Hello{1}}, {0, 1}},
      {"Paused", {LiveHostMsg::Paused{}}, {3}},
      {"Noop", {LiveHostMsg::Noop{}}, {4}},
      {"Position bare", {bare}, {1, 3, 9, 0, 1, 1, 0, 0, 0, 0}},
      {"Position with Next End", {with_end}, {1, 3, 9, 0, 1, 1, 0, 0, 0, 1, 2, 0, 0}},
      {"Picture", {LiveHostMsg::Picture{300, {7, 7}}}, {2, 0xAC, 0x02, 2, 7, 7}},
  };
  for (const auto& c : cases) {
    auto got = c.msg.encode();
    ASSERT_TRUE(got.has_value()) << c.name;
    EXPECT_EQ(*got, c.want) << c.name;
    const auto& b = *got;
    if (c.name == std::string_view("Position bare")) {
      // The last two bytes are the tags of the absent optionals; they are written as zeros, not
      // left out.
      EXPECT_EQ(b[b.size() - 2], 0) << c.name;
      EXPECT_EQ(b[b.size() - 1], 0) << c.name;
    }
  }
  // The picture data alone fills the limit, so the index, number and length in front push the
  // frame over it.
  LiveHostMsg big{LiveHostMsg::Picture{1, Bytes(kMaxFrameBytes, 0)}};
  EXPECT_EQ(big.encode().error().display(), "collaboration frame exceeds the size limit");
}

TEST(LiveServerMsg, DecodesAndRefuses) {
  auto step = LiveServerMsg::decode(Bytes{1, 2, 7});
  ASSERT_TRUE(step.has_value());
  EXPECT_EQ(std::get<LiveServerMsg::Step>(step->msg), (LiveServerMsg::Step{2, 7}));
  // The delta is a single signed byte, so 0xFF means -1. As a varint it would call for another
  // byte.
  auto back = LiveServerMsg::decode(Bytes{1, 0xFF, 8});
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(std::get<LiveServerMsg::Step>(back->msg).delta, -1);

  struct Case {
    std::string_view name;
    Bytes frame;
    std::string_view error;
  };
  // Server indexes run from 0 to 4 and reject codes from 0 to 2, so 5 and 3 are the first values
  // refused. The byte 4 alone is a whole Noop, which makes the 0 after it trailing, and the
  // Welcome stops after its first field.
  const Case cases[] = {
      {"variant 5", {5}, "malformed collaboration frame: invalid variant index"},
      {"reject code 3", {3, 3, 0}, "malformed collaboration frame: invalid variant index"},
      {"trailing byte", {4, 0}, "trailing bytes in collaboration frame"},
      {"cut short", {0, 1}, "malformed collaboration frame: unexpected end of input"},
  };
  for (const auto& c : cases) {
    auto got = LiveServerMsg::decode(c.frame);
    ASSERT_FALSE(got.has_value()) << c.name;
    EXPECT_EQ(got.error().display(), c.error) << c.name;
  }
  // Each byte is a valid Noop index, so getting TooLarge and not TrailingBytes shows that the size
  // is checked before decoding.
  EXPECT_EQ(LiveServerMsg::decode(Bytes(kMaxFrameBytes + 1, 4)).error().kind, FrameError::Kind::TooLarge);
}

// The room-creating request carries the navigation as JSON with sorted keys.
TEST(LiveNavigation, WritesItsJsonFormWithSortedKeys) {
  struct Case {
    Navigation navigation;
    std::string_view want;
  };
  // The initialisers follow the struct's field order, not the key order: the step comes first and
  // next is the third entry.
  const Case cases[] = {
      {{0, false, true, false}, R"({"next":true,"overview":false,"previous":false,"step":0})"},
      {{7, true, false, true}, R"({"next":false,"overview":true,"previous":true,"step":7})"},
  };
  for (const auto& c : cases) EXPECT_EQ(json_text::write(to_json(c.navigation)), c.want) << c.want;
}

TEST(Live, EveryVariantRoundTrips) {
  // Fills both optionals and those nested in Next, with a value too wide for 32 bits.
  Position full{2, 5, 99, {3, false, true, true}, 1234567890123ull,
                Next{{NextKind::Build{2, 4}}, 42u, std::string("Then the demo")}};
  const LiveHostMsg hosts[] = {
      {LiveHostMsg::Hello{1}},
      {full},
      {Position{1, 1, 0, {}, std::nullopt, Next{{NextKind::Slide{4}}, std::nullopt, std::nullopt}}},
      {LiveHostMsg::Picture{7, {1, 2, 3}}},
      {LiveHostMsg::Paused{}},
      {LiveHostMsg::Noop{}},
  };
  for (const auto& m : hosts) {
    // Dereferencing the encode result relies on these small messages fitting the frame limit.
    auto back = decode<LiveHostMsg>(*m.encode());
    ASSERT_TRUE(back.has_value()) << m.msg.index();
    EXPECT_EQ(*back, m) << m.msg.index();
  }
  const LiveServerMsg servers[] = {
      {LiveServerMsg::Welcome{8, 3, {1, 2, ~0ull}}},
      {LiveServerMsg::Step{-1, 9}},
      {LiveServerMsg::Guests{12}},
      {LiveServerMsg::Rejected{LiveRejectCode::Ended, "Room over"}},
      {LiveServerMsg::Noop{}},
  };
  for (const auto& m : servers) {
    auto back = LiveServerMsg::decode(*m.encode());
    ASSERT_TRUE(back.has_value()) << m.msg.index();
    EXPECT_EQ(*back, m) << m.msg.index();
  }
}

}  // namespace
}  // namespace tsr_sync_protocol::live
