/*
 * Checks the collaboration protocol from frame bytes up to role names. Hand-built frames pin the
 * field order and the exact error for bad content, while round trips cover the remaining message
 * types. The size tests sit on both sides of the limit, and the snapshot tests compare the
 * transfer's state before and after a refused part.
 */
#include "tsr_sync_protocol/protocol.hpp"

#include <gtest/gtest.h>

#include "json_text/parse.hpp"
#include "tsr_sync_protocol/role_json.hpp"

namespace tsr_sync_protocol {
namespace {

// Gives 16 consecutive byte values from the seed, so id(1) holds 1 to 16. A misplaced or reversed
// byte shows up in a comparison.
common::Uuid id(std::uint8_t seed) {
  common::Uuid u;
  for (std::size_t i = 0; i < 16; ++i) u.bytes[i] = static_cast<std::uint8_t>(seed + i);
  return u;
}

// Only the lane varies, so two results can differ only in how the optional is written.
Bytes hello_bytes(std::optional<std::uint32_t> lane) {
  ClientMsg m{ClientMsg::Hello{2, id(1), id(40), DocKind::Chat, lane, {0}, true}};
  return *m.encode();
}

TEST(ClientMsg, HelloWritesItsFieldsInOrder) {
  // Hello's variant index 0, the version 2, and the length 16 that leads the replica id.
  Bytes want = {0, 2, 16};
  for (int i = 0; i < 16; ++i) want.push_back(static_cast<std::uint8_t>(1 + i));
  want.push_back(16);
  for (int i = 0; i < 16; ++i) want.push_back(static_cast<std::uint8_t>(40 + i));
  want.push_back(1);  // Chat
  Bytes absent = want, present = want;
  absent.push_back(0);
  // Tag 1 for a present lane, then the lane itself, 3.
  present.insert(present.end(), {1, 3});
  // Both frames end alike: a version list of length 1 holding the byte 0, then 1 for the snapshot
  // flag.
  for (Bytes* b : {&absent, &present}) b->insert(b->end(), {1, 0, 1});
  EXPECT_EQ(hello_bytes(std::nullopt), absent);
  EXPECT_EQ(hello_bytes(3u), present);
}

TEST(ServerMsg, RefusesOutOfRangeContent) {
  // One encoded member, starting with the length of its id. It is reused inside the Members frames
  // below.
  Bytes member = {16};
  for (int i = 0; i < 16; ++i) member.push_back(static_cast<std::uint8_t>(i));
  member.insert(member.end(), {1, 'a', 5, 1});  // name "a", colour 5, editor
  struct Case {
    std::string_view name;
    Bytes frame;
    CodecError want;
  };
  // Index 5 is Members and the 1 is the member count.
  Bytes role4 = {5, 1};
  role4.insert(role4.end(), member.begin(), member.end());
  role4.push_back(4);  // granted
  // Differs from role4 in the last byte alone, so its success further down proves that the role
  // value caused the refusal and not the rest of the frame.
  Bytes role3 = role4;
  role3.back() = 3;
  // An Update with empty data and a present origin whose length says 15. All 15 bytes are there,
  // so the error is about the length and not about missing input.
  Bytes short_id = {2, 0, 1, 15};
  for (int i = 0; i < 15; ++i) short_id.push_back(static_cast<std::uint8_t>(i));
  // Variant 9 and reject code 7 are the first values past their ranges. The Ack stops before its
  // number, the bad tag follows an empty update, and the bad text is a single 0xFF byte, which
  // UTF-8 never contains.
  const Case cases[] = {
      {"server variant 9", {9}, CodecError::InvalidVariantIndex},
      {"reject code 7", {6, 7, 0}, CodecError::InvalidVariantIndex},
      {"role 4", role4, CodecError::InvalidVariantIndex},
      {"15-byte id", short_id, CodecError::InvalidUuidLength},
      {"cut short", {3}, CodecError::UnexpectedEnd},
      {"bad tag", {2, 0, 2}, CodecError::InvalidOptionTag},
      {"bad text", {6, 0, 1, 0xFF}, CodecError::InvalidUtf8},
  };
  for (const auto& c : cases) {
    auto got = ServerMsg::decode(c.frame);
    ASSERT_FALSE(got.has_value()) << c.name;
    EXPECT_EQ(got.error(), FrameError::of(c.want)) << c.name;
    EXPECT_EQ(got.error().display(), "malformed collaboration frame: " + std::string(describe(c.want))) << c.name;
  }
  auto valid = ServerMsg::decode(role3);
  // The streamed text is evaluated only when the assertion fails, which is when error() may be
  // called.
  ASSERT_TRUE(valid.has_value()) << valid.error().display();
  EXPECT_EQ(std::get<ServerMsg::Members>(valid->msg).granted, Role::Viewer);
}

TEST(Frames, SizeLimitAndTrailingBytes) {
  // Presence with a state that fills the frame to exactly the limit: tag 4,
  // a four-byte length, then the state.
  const std::size_t state = kMaxFrameBytes - 5;
  ServerMsg big{ServerMsg::Presence{Bytes(state, 7)}};
  auto frame = big.encode();
  ASSERT_TRUE(frame.has_value());
  ASSERT_EQ(frame->size(), kMaxFrameBytes);
  EXPECT_TRUE(ServerMsg::decode(*frame).has_value());
  EXPECT_TRUE(check_frame_size(*frame).has_value());

  // The fill byte 7 is the Noop index, so without an early size check this would be reported as
  // trailing bytes.
  Bytes over(kMaxFrameBytes + 1, 7);
  EXPECT_EQ(check_frame_size(over).error().display(), "collaboration frame exceeds the size limit");
  EXPECT_EQ(ServerMsg::decode(over).error().kind, FrameError::Kind::TooLarge);
  // The state alone is as long as the limit, so its index and length bytes take the frame past it.
  ClientMsg huge{ClientMsg::Presence{Bytes(kMaxFrameBytes, 1)}};
  EXPECT_EQ(huge.encode().error().display(), "collaboration frame exceeds the size limit");

  // The Ack is complete in two bytes, 3 and 5, so one added byte is left over after a successful
  // read.
  Bytes ack = *ServerMsg{ServerMsg::Ack{5}}.encode();
  ack.push_back(0);
  EXPECT_EQ(ServerMsg::decode(ack).error().display(), "trailing bytes in collaboration frame");
}

TEST(Frames, EveryVariantRoundTrips) {
  // The name has a letter outside ASCII, so its byte length is greater than its number of
  // characters; the text prefix counts bytes.
  Member alice{id(3), "Alice Ünal", 4, Role::Commenter};
  Member bob{id(9), "Bob", 250, Role::Owner};
  // Covers a missing and a present lane, one above 16 bits, the largest sequence number, which
  // needs ten varint bytes, and an empty presence state.
  const ClientMsg clients[] = {
      {ClientMsg::Hello{2, id(1), id(2), DocKind::Document, std::nullopt, {0}, false}},
      {ClientMsg::Hello{2, id(1), id(2), DocKind::Chat, 70000u, {1, 2, 3}, true}},
      {ClientMsg::Update{~0ull, {9, 8, 7}}},
      {ClientMsg::Presence{{}}},
      {ClientMsg::Noop{}},
      {ClientMsg::SnapshotPart{131072, 300000, Bytes(50, 1)}},
      {ClientMsg::Checkpoint{{1, 4, 2, 8}}},
  };
  for (const auto& m : clients) {
    auto bytes = m.encode();
    ASSERT_TRUE(bytes.has_value()) << m.msg.index();
    auto back = decode<ClientMsg>(*bytes);
    ASSERT_TRUE(back.has_value()) << m.msg.index() << ": " << back.error().display();
    EXPECT_EQ(*back, m) << m.msg.index();
  }
  // Role and granted role differ in the Welcome, so swapping the two in the writer or the reader
  // would be noticed. The same holds for the member list and the single member.
  const ServerMsg servers[] = {
      {ServerMsg::Welcome{12, Role::Editor, Role::Owner, {0}, {alice, bob}, bob, true}},
      {ServerMsg::Snapshot{0, 10, {1, 2, 3}}},
      {ServerMsg::Update{{4, 5}, std::nullopt}},
      {ServerMsg::Update{{4, 5}, id(77)}},
      {ServerMsg::Ack{1}},
      {ServerMsg::Presence{{6}}},
      {ServerMsg::Members{{alice}, Role::Viewer}},
      {ServerMsg::Rejected{RejectCode::ReplicaExpired, "gone"}},
      {ServerMsg::Noop{}},
      {ServerMsg::Stored{{0}}},
  };
  for (const auto& m : servers) {
    auto bytes = m.encode();
    ASSERT_TRUE(bytes.has_value()) << m.msg.index();
    auto back = ServerMsg::decode(*bytes);
    ASSERT_TRUE(back.has_value()) << m.msg.index() << ": " << back.error().display();
    EXPECT_EQ(*back, m) << m.msg.index();
  }
}

TEST(SnapshotTransfer, AcceptsPartsInOrderOnly) {
  auto part = [](std::size_t n, std::uint8_t v) { return Bytes(n, v); };
  {
    // Parts of 4, 4 and 2 bytes make up the total of 10. Different fill bytes show that they are
    // joined in order, and the buffer must be empty once the whole has been handed out.
    SnapshotTransfer t;
    EXPECT_TRUE(std::holds_alternative<SnapshotTransfer::More>(*t.accept(0, 10, part(4, 1))));
    EXPECT_TRUE(std::holds_alternative<SnapshotTransfer::More>(*t.accept(4, 10, part(4, 2))));
    auto done = t.accept(8, 10, part(2, 3));
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(std::get<Bytes>(*done), (Bytes{1, 1, 1, 1, 2, 2, 2, 2, 3, 3}));
    EXPECT_TRUE(t.buffer.empty());
  }
  struct Case {
    std::string_view name;
    std::uint32_t offset, total;
    std::size_t size;
  };
  // Each case follows a first part of 4 bytes at offset 0 with total 10.
  const Case cases[] = {
      {"repeated part at offset 4 after the first", 0, 10, 4},
      {"empty part", 4, 10, 0},
      {"different total", 4, 12, 4},
      {"new offset-0 part while 4 bytes are buffered", 0, 10, 2},
      {"gap", 5, 10, 2},
      {"past the total", 4, 10, 7},
  };
  // A new transfer for each case keeps the refusals independent. Comparing both buffer and total
  // with their earlier values shows that a refused part changes nothing.
  for (const auto& c : cases) {
    SnapshotTransfer t;
    ASSERT_TRUE(t.accept(0, 10, part(4, 1)).has_value());
    const Bytes before = t.buffer;
    const auto total_before = t.total;
    auto got = t.accept(c.offset, c.total, part(c.size, 5));
    ASSERT_FALSE(got.has_value()) << c.name;
    EXPECT_EQ(got.error().display(), "invalid collaboration snapshot part") << c.name;
    EXPECT_EQ(t.buffer, before) << c.name;
    EXPECT_EQ(t.total, total_before) << c.name;
  }
  // One object takes two refusals, for a total that is too large and for a part one byte over the
  // frame limit. It then accepts a first part with both sizes exactly at their limits, so neither
  // refusal left a trace.
  SnapshotTransfer fresh;
  EXPECT_FALSE(fresh.accept(0, 67'108'865, part(4, 1)).has_value());
  EXPECT_FALSE(fresh.accept(0, kMaxSnapshotBytes, part(kMaxFrameBytes + 1, 1)).has_value());
  EXPECT_TRUE(fresh.buffer.empty());
  EXPECT_TRUE(std::holds_alternative<SnapshotTransfer::More>(*fresh.accept(0, kMaxSnapshotBytes, part(kMaxFrameBytes, 1))));
}

TEST(Role, NamesRightsAndJson) {
  EXPECT_EQ(Role(Role::Commenter).as_str(), "commenter");
  EXPECT_FALSE(Role(Role::Commenter).can_edit());
  EXPECT_TRUE(Role(Role::Editor).can_edit());
  EXPECT_TRUE(Role(Role::Commenter).can_comment());
  EXPECT_FALSE(Role(Role::Viewer).can_comment());

  // An empty want means that the read must fail with the given error text.
  struct Case {
    std::string_view json;
    std::optional<Role::Value> want;
    std::string_view error;
  };
  // A role may also be written as an object with the name as key and null as value. Names are
  // case-sensitive, so "Commenter" is refused.
  const Case cases[] = {
      {R"("commenter")", Role::Commenter, ""},
      {R"({"owner":null})", Role::Owner, ""},
      {R"("Commenter")", std::nullopt,
       "unknown variant `Commenter`, expected one of `owner`, `editor`, `commenter`, `viewer`"},
  };
  for (const auto& c : cases) {
    auto value = json_text::parse(c.json);
    ASSERT_TRUE(value.has_value()) << c.json;
    auto got = json_text::Reader().read<Role>(*value);
    if (c.want) {
      ASSERT_TRUE(got.has_value()) << c.json;
      EXPECT_EQ(Role::Value(*got), *c.want) << c.json;
    } else {
      ASSERT_FALSE(got.has_value()) << c.json;
      EXPECT_EQ(got.error().message, c.error) << c.json;
    }
  }
  EXPECT_EQ(to_json(Role::Viewer), json_text::Value::string("viewer"));
}

}  // namespace
}  // namespace tsr_sync_protocol
