/*
 * Checks comment threads kept as plain properties in a Props store: adding, replying, reading
 * back, resolving, removing and listing. The tests approach the store from two sides. Some go
 * through add and reply and then look at the raw keys and values that were written. Others write
 * raw values over a good thread and check what read_thread, threads and reply make of the damage.
 * The tests share constants but no store, so they can run in any order.
 */
#include "tsr_model/comments.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace tsr_model::comments {
namespace {

using props::Collection;
using props::Props;
using props::PropValue;
using props::Target;
using props::WriteAccess;

// The two owners differ in kind as well as in id. That lets the tests pair an anchor with the
// wrong kind of owner, and look up a real thread id under an owner that does not hold it.
const Owner kSlide = Owner::slide(1);
const Owner kElement = Owner::element(5);
const Author kAda{"u-1", "Ada"};
const Author kBob{"u-2", "Bob"};

// Addresses a thread's item directly, so a test can read or damage single keys without going
// through the comment functions.
Target item(const Owner& owner, std::uint64_t id) {
  return Target::item_of(owner, Collection::Comments, id);
}

// The offsets are passed on unchecked and in the given order, because some tests need a reversed
// range such as 5 to 3.
Anchor text_anchor(std::uint64_t block, std::uint32_t from, std::uint32_t to) {
  return Anchor{Anchor::Text{block, TextRange{TextRange::Offsets{from, to}}}};
}

// Folds both outcomes into one string, so one EXPECT_EQ can compare a result with an error
// constant. The id of a successful add is dropped.
std::string error_of(const std::expected<std::uint64_t, std::string>& got) {
  return got ? "" : got.error();
}
std::string error_of(const std::expected<void, std::string>& got) { return got ? "" : got.error(); }

TEST(Comments, AddRefusalsAndWritesNothing) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::uint8_t> bytes{1, 2};
  struct Case {
    Owner owner;
    Anchor anchor;
    std::string text;
    WriteAccess access;
    std::string_view error;
  };
  // Each row is meant to break one rule. The deck cannot own a thread, and a slide anchor needs a
  // slide owner just as an element anchor needs an element owner. Point coordinates must be
  // finite, block 0 is no block, offsets may not run backwards, and an empty end cursor is no
  // range. The last row uses U+2003, an em space, so the blank check has to know more than ASCII
  // whitespace.
  const Case cases[] = {
      {Owner::deck(), Anchor{Anchor::Slide{}}, "hi", WriteAccess::All, kChooseOwner},
      {kSlide, Anchor{Anchor::Slide{}}, "hi", WriteAccess::None, kReadOnly},
      {kElement, Anchor{Anchor::Slide{}}, "hi", WriteAccess::All, kInvalidAnchor},
      {kSlide, Anchor{Anchor::Element{}}, "hi", WriteAccess::All, kInvalidAnchor},
      {kSlide, Anchor{Anchor::Point{inf, 1}}, "hi", WriteAccess::All, kInvalidAnchor},
      {kSlide, Anchor{Anchor::Point{1, std::nan("")}}, "hi", WriteAccess::All, kInvalidAnchor},
      {kSlide, text_anchor(0, 1, 2), "hi", WriteAccess::All, kInvalidAnchor},
      {kSlide, text_anchor(9, 5, 3), "hi", WriteAccess::All, kInvalidRange},
      {kSlide, Anchor{Anchor::Text{9, TextRange{TextRange::Cursors{bytes, {}}}}}, "hi",
       WriteAccess::All, kInvalidRange},
      {kSlide, Anchor{Anchor::Slide{}}, "   ", WriteAccess::All, kEmptyText},
      {kSlide, Anchor{Anchor::Slide{}}, "\u2003\n", WriteAccess::All, kEmptyText},
  };
  for (const auto& c : cases) {
    // A new store for every row, so the check for no targets below cannot be upset by an earlier
    // row.
    Props store;
    store.set_write_access(c.access);
    EXPECT_EQ(error_of(add(store, c.owner, c.anchor, kAda, c.text)), c.error) << c.error;
    EXPECT_TRUE(store.targets().empty()) << c.error;
  }
}

TEST(Comments, ReplyRefusals) {
  Props store;
  const auto id = add(store, kSlide, Anchor{Anchor::Slide{}}, kAda, "First");
  ASSERT_TRUE(id);
  EXPECT_EQ(error_of(reply(store, kSlide, *id + 1, kBob, "x")), kMissingThread);
  // The id exists, but under the slide. A thread is found only together with its owner, so this
  // counts as missing rather than as some other error.
  EXPECT_EQ(error_of(reply(store, kElement, *id, kBob, "x")), kMissingThread);
  EXPECT_EQ(error_of(reply(store, kSlide, *id, kBob, " \t")), kEmptyText);
  store.set_write_access(WriteAccess::None);
  EXPECT_EQ(error_of(reply(store, kSlide, *id, kBob, "x")), kReadOnly);
  // Access is given back because the refusals below must come from the thread's contents, not from
  // kReadOnly.
  store.set_write_access(WriteAccess::All);

  // The largest sequence leaves no room for another message.
  Reply last{kBob, "last", common::Uuid::new_v4(), 1, UINT64_MAX};
  // Written straight to the item because reply picks the sequence itself. It takes the highest one
  // plus 1, which has no value after UINT64_MAX.
  last.write(store, item(kSlide, *id));
  EXPECT_EQ(error_of(reply(store, kSlide, *id, kBob, "x")), kSequenceExhausted);

  // Without any readable message the thread is invalid and not listed.
  for (const auto& key : store.keys(item(kSlide, *id))) {
    // Messages live under keys that start with "r.". Only those are cleared, so the item itself
    // remains, and the error becomes kInvalidThread instead of kMissingThread.
    if (key.starts_with("r.")) store.set(item(kSlide, *id), key, std::nullopt);
  }
  EXPECT_EQ(error_of(reply(store, kSlide, *id, kBob, "x")), kInvalidThread);
  EXPECT_TRUE(threads(store, kSlide).empty());
}

TEST(Comments, AddWritesTheStoredFormAndReadsBack) {
  Props store;
  common::ManualClock clock(1'700'000'000'123);
  // 2^53 + 7 is 9007199254740999, an odd number above 2^53, which a double cannot hold exactly.
  // Such a block id has to be stored as text or it would come back as a different block.
  const std::uint64_t big_block = (1ull << 53) + 7;
  auto id = add(store, kElement, text_anchor(big_block, 2, 9), kAda, " Hello ", clock);
  ASSERT_TRUE(id);
  const Target t = item(kElement, *id);
  EXPECT_EQ(store.get(t, "anchor"), PropValue::text("text"));
  EXPECT_EQ(store.get(t, "block"), PropValue::text(std::to_string(big_block)));
  EXPECT_EQ(store.get(t, "from"), PropValue::number(2));
  // The time is far below 2^53, so it fits a number exactly and needs no text form.
  EXPECT_EQ(store.get(t, "created"), PropValue::number(1'700'000'000'123.0));
  EXPECT_EQ(store.get(t, "created-by"), PropValue::text("u-1"));
  EXPECT_EQ(store.get(t, "created-by-name"), PropValue::text("Ada"));
  EXPECT_EQ(store.get(t, "resolved"), PropValue::boolean(false));
  EXPECT_EQ(store.items(kElement, Collection::Comments), std::vector<std::uint64_t>{*id});

  auto thread = read_thread(store, kElement, *id);
  ASSERT_TRUE(thread);
  EXPECT_EQ(thread->anchor, text_anchor(big_block, 2, 9));
  ASSERT_EQ(thread->replies.size(), 1u);
  EXPECT_EQ(thread->replies[0].text, " Hello ");  // kept untrimmed
  // The text given to add becomes the first message, with sequence 0. Replies count on from there.
  EXPECT_EQ(thread->replies[0].sequence, 0u);
  EXPECT_EQ(thread->author, kAda);
  EXPECT_EQ(thread->created, 1'700'000'000'123u);
  // The opening message has no special place: it is one JSON text under a key made from its own
  // id, the same form that read_message parses.
  EXPECT_EQ(store.get(t, message_key(thread->replies[0].id)),
            PropValue::text(message_json(thread->replies[0])));

  // A small block id is a number; cursors are Base64 texts.
  const Anchor cursors{Anchor::Text{12, TextRange{TextRange::Cursors{{0xff, 0}, {7}}}}};
  auto second = add(store, kSlide, cursors, kAda, "c");
  ASSERT_TRUE(second);
  EXPECT_EQ(store.get(item(kSlide, *second), "block"), PropValue::number(12));
  // The bytes ff 00 split into the six-bit groups 63, 48 and 0, which standard Base64 writes as
  // "/wA=" with one padding sign.
  EXPECT_EQ(store.get(item(kSlide, *second), "from"), PropValue::text("/wA="));
  EXPECT_EQ(read_thread(store, kSlide, *second)->anchor, cursors);

  // One undo step takes the whole thread away.
  store.undo();
  EXPECT_FALSE(read_thread(store, kSlide, *second));
  // The earlier thread survives the undo, so each add is a step of its own and does not merge with
  // the one before.
  EXPECT_TRUE(read_thread(store, kElement, *id));
}

TEST(Comments, ClockBeforeTheEpochReadsZero) {
  // A clock at -5 must give time 0, not a negative or wrapped value. The sequence 3 is the
  // caller's and passes through unchanged.
  common::ManualClock clock(-5);
  auto reply = Reply::create(kAda, "x", 3, clock);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->at, 0u);
  EXPECT_EQ(reply->sequence, 3u);
  EXPECT_EQ(reply->id.version(), 4);
}

TEST(Comments, MessageJsonForms) {
  // The fields here run author, text, id, time, sequence, while the JSON starts with the id. Keep
  // the two orders apart when adding a field.
  Reply r{kAda, "a \"q\"", *common::Uuid::parse("67e55044-10b1-426f-9247-bb680e5fe0c8"), 12, 3};
  const std::string json = message_json(r);
  // Compared character by character, so field order, escaping and the lack of spaces are all part
  // of the stored form.
  EXPECT_EQ(json,
            R"({"id":"67e55044-10b1-426f-9247-bb680e5fe0c8","author":{"id":"u-1","name":"Ada"},)"
            R"("text":"a \"q\"","at":12,"sequence":3})");
  EXPECT_EQ(read_message(json), r);
  // Any order, unknown fields ignored, array forms for both records.
  EXPECT_EQ(
      read_message(
          R"({"sequence":3,"x":1,"at":12,"text":"a \"q\"","author":{"name":"Ada","id":"u-1"},)"
          R"("id":"67E55044-10B1-426F-9247-BB680E5FE0C8"})"),
      r);
  // In the array form position alone gives the meaning, in the same order as the written object,
  // and the nested author array is id, then name.
  EXPECT_EQ(
      read_message(R"(["67e55044-10b1-426f-9247-bb680e5fe0c8",["u-1","Ada"],"a \"q\"",12,3])"), r);

  struct Bad {
    std::string json;
    std::string error;
  };
  // Unknown fields are ignored, but a known field given twice is an error, in the message as well
  // as in the nested author. Missing fields are refused at both levels too, and so is a negative
  // time.
  const Bad bad[] = {
      {R"({"id":"67e55044-10b1-426f-9247-bb680e5fe0c8","id":"67e55044-10b1-426f-9247-bb680e5fe0c8",)"
       R"("author":{"id":"u","name":"n"},"text":"t","at":1,"sequence":0})",
       "duplicate field `id`"},
      {R"({"id":"67e55044-10b1-426f-9247-bb680e5fe0c8","author":{"id":"u","name":"n","name":"m"},)"
       R"("text":"t","at":1,"sequence":0})",
       "duplicate field `name`"},
      {R"({"id":"67e55044-10b1-426f-9247-bb680e5fe0c8","author":{"id":"u","name":"n"},"text":"t","at":1})",
       "missing field `sequence`"},
      {R"({"id":"67e55044-10b1-426f-9247-bb680e5fe0c8","author":{"id":"u"},"text":"t","at":1,"sequence":0})",
       "missing field `name`"},
      {R"({"id":"67e55044-10b1-426f-9247-bb680e5fe0c8","author":{"id":"u","name":"n"},"text":"t","at":-1,)"
       R"("sequence":0})",
       "invalid value"},
      {"not json", ""},
  };
  for (const auto& b : bad) {
    auto got = read_message(b.json);
    ASSERT_FALSE(got) << b.json;
    // The expected text need only occur somewhere in the error, so the wording around it may
    // change.
    EXPECT_NE(got.error().find(b.error), std::string::npos) << got.error();
  }
}

TEST(Comments, DamagedMessagesAreSkipped) {
  Props store;
  auto id = add(store, kSlide, Anchor{Anchor::Point{10, 20}}, kAda, "open");
  ASSERT_TRUE(id);
  const Target t = item(kSlide, *id);
  // This message is valid in itself. Where it is skipped below, the key it is stored under must be
  // the cause.
  Reply stray{kBob, "stray", common::Uuid::new_v4(), 5, 1};
  // Key and JSON id disagree.
  store.set(t, message_key(common::Uuid::new_v4()), PropValue::text(message_json(stray)));
  // Not JSON; not a text; key not a UUID.
  store.set(t, message_key(common::Uuid::new_v4()), PropValue::text("{"));
  store.set(t, message_key(common::Uuid::new_v4()), PropValue::number(1));
  store.set(t, "r.nope", PropValue::text(message_json(stray)));
  auto thread = read_thread(store, kSlide, *id);
  ASSERT_TRUE(thread);
  // One readable message is enough to keep the thread valid. The four damaged entries are left out
  // without failing the read.
  ASSERT_EQ(thread->replies.size(), 1u);
  EXPECT_EQ(thread->replies[0].text, "open");
  EXPECT_EQ(thread->anchor, (Anchor{Anchor::Point{10, 20}}));
}

TEST(Comments, ConcurrentRepliesOrderByIdThenContinue) {
  Props store;
  auto id = add(store, kSlide, Anchor{Anchor::Slide{}}, kAda, "open");
  ASSERT_TRUE(id);
  // Both messages carry sequence 1, as when two people reply at once. This one is written first
  // and has the earlier time, yet it must come second because its id is the larger. Neither write
  // order nor clock decides a tie.
  Reply a{kAda, "a", *common::Uuid::parse("ffffffff-0000-4000-8000-000000000000"), 1, 1};
  Reply b{kBob, "b", *common::Uuid::parse("00000000-0000-4000-8000-000000000001"), 2, 1};
  a.write(store, item(kSlide, *id));
  b.write(store, item(kSlide, *id));
  ASSERT_TRUE(reply(store, kSlide, *id, kBob, "next"));
  auto thread = read_thread(store, kSlide, *id);
  ASSERT_TRUE(thread);
  ASSERT_EQ(thread->replies.size(), 4u);
  EXPECT_EQ(thread->replies[0].text, "open");
  EXPECT_EQ(thread->replies[1].text, "b");
  EXPECT_EQ(thread->replies[2].text, "a");
  EXPECT_EQ(thread->replies[3].text, "next");
  // The next sequence is the highest one plus 1, here 1 + 1 = 2, and not the number of messages,
  // which was 3.
  EXPECT_EQ(thread->replies[3].sequence, 2u);
}

TEST(Comments, UnreadableAnchors) {
  struct Case {
    std::string anchor;
    std::optional<PropValue> from, to, block;
  };
  const PropValue three = PropValue::number(3);
  // The columns are kind, from, to, block. In turn: an end of 7.5 is not whole, a number start is
  // mixed with a cursor end, a start is negative, and 4294967296 is 2^32, one more than a 32-bit
  // offset holds. Then "AAA" lacks its Base64 padding, block "-4" is no id, and the end is absent.
  // Finally a point has no coordinates and "pin" is no known kind.
  const Case cases[] = {
      {"text", three, PropValue::number(7.5), PropValue::number(4)},
      {"text", three, PropValue::text("AAAA"), PropValue::number(4)},
      {"text", PropValue::number(-1), three, PropValue::number(4)},
      {"text", three, PropValue::number(4294967296.0), PropValue::number(4)},
      {"text", PropValue::text("AAA"), PropValue::text("AAAA"), PropValue::number(4)},
      {"text", three, three, PropValue::text("-4")},
      {"text", three, std::nullopt, PropValue::number(4)},
      {"point", std::nullopt, std::nullopt, std::nullopt},
      {"pin", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    Props store;
    // Starts from a valid thread, so its opening message stays readable and the anchor alone makes
    // the thread invalid.
    auto id = add(store, kSlide, Anchor{Anchor::Slide{}}, kAda, "open");
    ASSERT_TRUE(id);
    const Target t = item(kSlide, *id);
    store.set(t, "anchor", PropValue::text(c.anchor));
    store.set(t, "from", c.from);
    store.set(t, "to", c.to);
    store.set(t, "block", c.block);
    EXPECT_FALSE(read_thread(store, kSlide, *id)) << c.anchor;
    EXPECT_TRUE(threads(store, kSlide).empty());
    EXPECT_EQ(error_of(reply(store, kSlide, *id, kBob, "x")), kInvalidThread);
  }
  // Reading checks neither the owner kind nor the order of the offsets.
  Props store;
  auto id = add(store, kSlide, Anchor{Anchor::Slide{}}, kAda, "open");
  store.set(item(kSlide, *id), "anchor", PropValue::text("text"));
  // add writes a small block id as a number, but a text holding the same id reads equally well.
  store.set(item(kSlide, *id), "block", PropValue::text("4"));
  store.set(item(kSlide, *id), "from", PropValue::number(9));
  store.set(item(kSlide, *id), "to", PropValue::number(2));
  // The range 9 to 2 comes back as stored, although add refuses a reversed range with
  // kInvalidRange.
  EXPECT_EQ(read_thread(store, kSlide, *id)->anchor, text_anchor(4, 9, 2));
}

TEST(Comments, CommentsOnlyAccessAndResolveRemove) {
  Props store;
  // This access level is enough to add, reply and resolve.
  store.set_write_access(WriteAccess::CommentsOnly);
  auto id = add(store, kElement, Anchor{Anchor::Element{}}, kAda, "open");
  ASSERT_TRUE(id);
  EXPECT_TRUE(reply(store, kElement, *id, kBob, "ok"));
  EXPECT_FALSE(resolve(store, kSlide, *id, true));  // another owner
  EXPECT_TRUE(resolve(store, kElement, *id, true));
  // The result tells whether something changed, so setting the same state again gives false, just
  // like a refusal.
  EXPECT_FALSE(resolve(store, kElement, *id, true));  // unchanged
  EXPECT_TRUE(read_thread(store, kElement, *id)->resolved);
  store.set_write_access(WriteAccess::None);
  // The thread is resolved at this point, so reopening it would be a real change. Only the missing
  // access stops it.
  EXPECT_FALSE(resolve(store, kElement, *id, false));
  EXPECT_FALSE(remove(store, kElement, *id));
  store.set_write_access(WriteAccess::All);
  EXPECT_FALSE(remove(store, kSlide, *id));
  EXPECT_TRUE(remove(store, kElement, *id));
  EXPECT_TRUE(store.items(kElement, Collection::Comments).empty());
  // Removal has two parts, the entry in the owner's list and the item's own keys. Both must be
  // gone.
  EXPECT_TRUE(store.keys(item(kElement, *id)).empty());
}

TEST(Comments, AllAndGet) {
  Props store;
  auto on_element = add(store, Owner::element(3), Anchor{Anchor::Element{}}, kAda, "e");
  auto on_slide2 = add(store, Owner::slide(2), Anchor{Anchor::Slide{}}, kAda, "s2");
  auto on_slide1 = add(store, Owner::slide(1), Anchor{Anchor::Slide{}}, kAda, "s1");
  ASSERT_TRUE(on_element && on_slide2 && on_slide1);
  std::vector<std::string> texts;
  for (const auto& t : all(store)) texts.push_back(t.replies[0].text);
  // The threads were added in the reverse order, so the result shows sorting by owner: slide 1,
  // slide 2, then the element.
  EXPECT_EQ(texts, (std::vector<std::string>{"s1", "s2", "e"}));

  // get takes no owner. It finds the thread by id alone and reports which owner holds it.
  auto found = get(store, *on_slide2);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->owner, Owner::slide(2));
  EXPECT_FALSE(get(store, 999'999));
  // An item that is not in its owner's order list is not found.
  store.set_items(Owner::slide(2), Collection::Comments, {});
  EXPECT_FALSE(get(store, *on_slide2));
}

}  // namespace
}  // namespace tsr_model::comments
