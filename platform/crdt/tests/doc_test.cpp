/*
 * Checks the document API one behaviour at a time against literal JSON, counters, positions and
 * error codes. Most tests start from peer(id), whose fixed peer id makes operation ids and the
 * winner of a conflict predictable. Merge tests edit two documents apart, join them with sync() or
 * a one-way export and import, and then compare both sides. Edits need no explicit commit before
 * an export, and a handle taken before an import reads the merged state afterwards.
 */
#include <gtest/gtest.h>

#include "crdt/doc.hpp"
#include "crdt_test.hpp"

namespace crdt {
namespace {

using test::peer;
using test::sync;

TEST(Doc, RefusesTheReservedPeer) {
  Doc d;
  EXPECT_EQ(d.set_peer_id(kReservedPeer).error().code, ErrorCode::InvalidPeer);
  // The neighbouring id is accepted, which pins the refusal to the exact reserved value.
  EXPECT_TRUE(d.set_peer_id(kReservedPeer - 1));
  EXPECT_EQ(d.peer_id(), kReservedPeer - 1);
}

TEST(Doc, ValuesReadBackAsWrittenAndAsJson) {
  auto d = peer(1);
  auto m = d.map("m");
  struct Case {
    const char* key;
    Value value;
    const char* json;
  };
  // The integer is -(2^53 + 1), which a double cannot hold, so a detour through floating point
  // would change its last digit. Binary values have no JSON form of their own and print as an
  // array of byte numbers.
  const Case cases[] = {
      {"n", Value{}, "null"},
      {"b", Value{true}, "true"},
      {"i", Value{std::int64_t{-9007199254740993}}, "-9007199254740993"},
      {"f", Value{1.5}, "1.5"},
      {"s", Value{"a\"b"}, "\"a\\\"b\""},
      {"bin", Value{Binary{{1, 255}}}, "[1,255]"},
      {"l", Value{ValueList{Value{1}, Value{"x"}}}, "[1,\"x\"]"},
      {"o", Value{ValueMap{{"k", Value{false}}}}, "{\"k\":false}"},
  };
  for (auto& c : cases) {
    ASSERT_TRUE(m.set(c.key, c.value)) << c.key;
    EXPECT_EQ(m.get(c.key), c.value) << c.key;
    EXPECT_EQ(value_json(*m.get(c.key)), c.json) << c.key;
  }
  auto copy = peer(2);
  // An empty version asks for the whole history, so the copy is built from encoded updates and
  // every value kind passes through that format.
  ASSERT_TRUE(copy.import(*d.export_updates({})));
  EXPECT_EQ(copy.deep_value_json(), d.deep_value_json());
}

TEST(Doc, TransactionsGatherUntilCommitWithTheirMessage) {
  auto d = peer(7);
  auto m = d.map("m");
  ASSERT_TRUE(m.set("a", Value{1}));
  ASSERT_TRUE(m.set("b", Value{2}));
  // Closes the first transaction: the two sets become one change with counters 0 and 1.
  d.commit("user", "user:42");
  EXPECT_EQ(d.last_commit_origin(), "user");
  ASSERT_TRUE(m.set("c", Value{3}));
  auto vv = d.version();  // auto-commits the open transaction
  // A version holds the next free counter, so operations 0, 1 and 2 read as 3.
  EXPECT_EQ(vv.get(7), 3);
  // Any counter inside a change finds it: 1 lies in [0, 2), so the change starting at 0 comes
  // back.
  auto first = d.change_at({7, 1});
  ASSERT_TRUE(first);
  EXPECT_EQ(first->id, (Id{7, 0}));
  EXPECT_EQ(first->length, 2);
  EXPECT_EQ(first->message, "user:42");
  auto second = d.change_at({7, 2});
  ASSERT_TRUE(second);
  EXPECT_EQ(second->id, (Id{7, 2}));
  // The automatic commit has no message, and the earlier one must not carry over to it.
  EXPECT_EQ(second->message, std::nullopt);
  EXPECT_FALSE(d.change_at({7, 3}));
  EXPECT_EQ(d.frontiers().ids, (std::vector<Id>{{7, 2}}));
  // The message travels to other replicas.
  auto other = peer(8);
  ASSERT_TRUE(other.import(*d.export_updates({})));
  EXPECT_EQ(other.change_at({7, 0})->message, "user:42");
}

TEST(Doc, ChangesHaveAJsonForm) {
  auto d = peer(3);
  ASSERT_TRUE(d.map("meta").set("format", Value{1}));
  // An insert takes one counter per character, not per byte: "hé" uses counters 1 and 2, which
  // with the map set at 0 gives length 3.
  ASSERT_TRUE(d.text("t").insert(0, "hé"));
  d.commit("user", "m");
  auto json = d.changes_json({3, 0, 3});
  EXPECT_EQ(json,
            "[{\"peer\":\"3\",\"counter\":0,\"length\":3,\"lamport\":0,\"deps\":[],\"message\":"
            "\"m\",\"ops\":["
            "{\"counter\":0,\"container\":\"04:meta\",\"kind\":\"map_set\",\"key\":\"format\"},"
            "{\"counter\":1,\"container\":\"31:t\",\"kind\":\"insert\"}]}]");
}

TEST(Doc, TypingOnInOneTransactionIsOneOperation) {
  auto d = peer(3);
  auto t = d.text("t");
  // Each insert continues right where the last one ended, so the three merge into one operation
  // over counters 0 to 2. The "x" at index 1 breaks the chain and starts another at counter 3.
  for (const char* s : {"a", "b", "c"}) ASSERT_TRUE(t.insert(t.len(), s));
  ASSERT_TRUE(t.insert(1, "x"));  // elsewhere: an operation of its own
  d.commit();
  EXPECT_EQ(d.changes_json({3, 0, 4}),
            "[{\"peer\":\"3\",\"counter\":0,\"length\":4,\"lamport\":0,\"deps\":[],\"message\":"
            "null,\"ops\":["
            "{\"counter\":0,\"container\":\"31:t\",\"kind\":\"insert\"},"
            "{\"counter\":3,\"container\":\"31:t\",\"kind\":\"insert\"}]}]");
  auto other = peer(4);
  ASSERT_TRUE(other.import(*d.export_updates({})));
  EXPECT_EQ(other.text("t").to_string(), "axbc");
}

TEST(Doc, ConcurrentSetsOfAKeyPickOneWinner) {
  auto a = peer(1), b = peer(2);
  // Both documents are new, so neither set has seen the other and they tie on lamport time.
  ASSERT_TRUE(a.map("m").set("k", Value{"a"}));
  ASSERT_TRUE(b.map("m").set("k", Value{"b"}));
  sync(a, b);
  EXPECT_EQ(a.map("m").get("k"), b.map("m").get("k"));
  EXPECT_EQ(a.map("m").get("k"), Value{"b"});  // equal lamports: the higher peer wins
}

TEST(Doc, MergeableChildrenAtOneKeyHoldBothReplicasKeys) {
  auto a = peer(1), b = peer(2);
  auto ca = a.map("root").child("shared", ContainerKind::Map);
  auto cb = b.map("root").child("shared", ContainerKind::Map);
  ASSERT_TRUE(ca && cb);
  // The ids match before any exchange, so they depend on the parent, key and kind and not on the
  // peer that made the child. That lets the two maps merge instead of one replacing the other.
  EXPECT_EQ(*ca, *cb);
  ASSERT_TRUE(a.map_at(*ca).set("from_a", Value{1}));
  ASSERT_TRUE(b.map_at(*cb).set("from_b", Value{2}));
  sync(a, b);
  EXPECT_EQ(a.map_at(*ca).keys(), (std::vector<std::string>{"from_a", "from_b"}));
  EXPECT_EQ(a.deep_value_json(), b.deep_value_json());
  EXPECT_EQ(a.deep_value_json(), "{\"root\":{\"shared\":{\"from_a\":1,\"from_b\":2}}}");
}

TEST(Doc, ListInsertsRemovesAndChildren) {
  auto d = peer(1);
  auto l = d.list("l");
  ASSERT_TRUE(l.insert(0, Value{"b"}));
  ASSERT_TRUE(l.insert(0, Value{"a"}));
  ASSERT_TRUE(l.insert(2, Value{"c"}));
  auto child = l.insert_container(1, ContainerKind::Text);
  ASSERT_TRUE(child);
  ASSERT_TRUE(d.text_at(*child).insert(0, "t"));
  EXPECT_EQ(d.deep_value_json(), "{\"l\":[\"a\",\"t\",\"b\",\"c\"]}");
  // Index 2, count 2: "b" and "c" go, and the child text at index 1 stays.
  ASSERT_TRUE(l.remove(2, 2));
  EXPECT_EQ(d.deep_value_json(), "{\"l\":[\"a\",\"t\"]}");
  EXPECT_EQ(l.insert(5, Value{1}).error().code, ErrorCode::OutOfBounds);
  // Moving needs a movable list; a plain list refuses it even when both indices are valid.
  EXPECT_EQ(l.move(0, 1).error().code, ErrorCode::WrongKind);
}

TEST(Doc, MovableListMovesKeepIdentity) {
  auto d = peer(1);
  auto l = d.movable_list("l");
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(l.insert(static_cast<std::size_t>(i), Value{i}));
  auto id = l.element_id(0);
  // The target is the index the element has afterwards: moving 0 to 3 in [0,1,2,3] gives
  // [1,2,3,0].
  ASSERT_TRUE(l.move(0, 3));
  EXPECT_EQ(d.deep_value_json(), "{\"l\":[1,2,3,0]}");
  EXPECT_EQ(l.element_id(3), id);
  ASSERT_TRUE(l.move(3, 1));
  EXPECT_EQ(d.deep_value_json(), "{\"l\":[1,0,2,3]}");
  // A set replaces the value in place, so the element keeps the id it had before both moves.
  ASSERT_TRUE(l.set(1, Value{"zero"}));
  EXPECT_EQ(l.element_id(1), id);
  EXPECT_EQ(d.deep_value_json(), "{\"l\":[1,\"zero\",2,3]}");
}

TEST(Doc, TwoConcurrentMovesLeaveTheElementOnce) {
  auto a = peer(1), b = peer(2);
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(a.movable_list("l").insert(static_cast<std::size_t>(i), Value{i}));
  sync(a, b);
  // Alone, this gives [1,2,0] and the other move gives [1,0,2]. If a move were a removal plus a
  // fresh insert, merging would leave two copies of 0.
  ASSERT_TRUE(a.movable_list("l").move(0, 2));
  ASSERT_TRUE(b.movable_list("l").move(0, 1));
  sync(a, b);
  EXPECT_EQ(a.deep_value_json(), b.deep_value_json());
  EXPECT_EQ(a.movable_list("l").size(), 3u);
  std::string json = a.deep_value_json();
  // Counting the digit works because the other values are 1 and 2, so a '0' can only come from the
  // moved element.
  EXPECT_EQ(std::count(json.begin(), json.end(), '0'), 1) << json;
}

TEST(Doc, AnEditInsideAMovedElementsChildLands) {
  auto a = peer(1), b = peer(2);
  auto l = a.movable_list("blocks");
  ASSERT_TRUE(l.insert(0, Value{"x"}));
  auto child = l.insert_container(1, ContainerKind::Map);
  ASSERT_TRUE(child);
  sync(a, b);
  ASSERT_TRUE(a.movable_list("blocks").move(1, 0));
  // The edit names the child by its id and not by its index, so it still lands after the other
  // replica has moved the element.
  ASSERT_TRUE(b.map_at(*child).set("edited", Value{true}));
  sync(a, b);
  EXPECT_EQ(a.deep_value_json(), "{\"blocks\":[{\"edited\":true},\"x\"]}");
  EXPECT_EQ(b.deep_value_json(), a.deep_value_json());
}

TEST(Doc, TextAtScalarAndBytePositions) {
  auto d = peer(1);
  auto t = d.text("t");
  ASSERT_TRUE(t.insert(0, "héllo"));
  // In bytes, "h" is 0, "é" is 1 and 2, and the first "l" starts at 3. Offset 2 would split "é"
  // and is refused below.
  ASSERT_TRUE(t.insert(3, "X", PosKind::Utf8));  // after "hé"
  EXPECT_EQ(t.to_string(), "héXllo");
  EXPECT_EQ(t.insert(2, "!", PosKind::Utf8).error().code, ErrorCode::OutOfBounds);  // inside "é"
  EXPECT_EQ(t.len(), 6u);
  EXPECT_EQ(t.len(PosKind::Utf8), 7u);
  // Two characters from index 1 are "é" and "X", three bytes in all. The byte removal that follows
  // takes "ll" out of "hllo".
  ASSERT_TRUE(t.remove(1, 2));
  EXPECT_EQ(t.to_string(), "hllo");
  ASSERT_TRUE(t.remove(1, 2, PosKind::Utf8));
  EXPECT_EQ(t.to_string(), "ho");
  // The byte 0xff never occurs in UTF-8, so the insert is refused.
  EXPECT_EQ(t.insert(0, "\xff").error().code, ErrorCode::Malformed);
}

TEST(Doc, MarkEdgesFollowTheirExpandRule) {
  struct Case {
    const char* key;
    Expand expand;
    std::size_t at;  // typing position in "abcd" marked over [1, 3)
    bool marked;
  };
  // Typing inside the range, at 2, is marked under either rule. The rules differ at the end edge,
  // 3, where After extends the mark and None does not; at the start edge, 1, neither does.
  const Case cases[] = {
      {"bold", Expand::After, 3, true}, {"bold", Expand::After, 1, false},
      {"link", Expand::None, 3, false}, {"link", Expand::None, 1, false},
      {"bold", Expand::After, 2, true}, {"link", Expand::None, 2, true},
  };
  for (auto& c : cases) {
    auto d = peer(1);
    d.configure_mark(c.key, c.expand);
    auto t = d.text("t");
    ASSERT_TRUE(t.insert(0, "abcd"));
    ASSERT_TRUE(t.mark(1, 3, c.key, Value{true}));
    // Typed by another replica, so the rule holds for merged edits too.
    auto other = peer(2);
    ASSERT_TRUE(other.import(*d.export_updates({})));
    // This replica never calls configure_mark, yet both must end up with the same runs.
    ASSERT_TRUE(other.text("t").insert(c.at, "Z"));
    ASSERT_TRUE(d.import(*other.export_updates(d.version())));
    bool marked = false;
    for (auto& run : t.runs())
      if (run.text.find('Z') != std::string::npos) marked = run.marks.count(c.key) > 0;
    EXPECT_EQ(marked, c.marked) << c.key << " typed at " << c.at;
    EXPECT_EQ(t.runs(), other.text("t").runs()) << c.key << " typed at " << c.at;
  }
}

TEST(Doc, RunsCarryTheirMarks) {
  auto d = peer(1);
  auto t = d.text("t");
  ASSERT_TRUE(t.insert(0, "hello world"));
  ASSERT_TRUE(t.mark(0, 5, "bold", Value{true}));
  ASSERT_TRUE(t.mark(3, 8, "fg", Value{"#ff0000"}));
  // Cuts bold back to [0, 4) while "fg" stays on [3, 8), so they overlap on the one character at
  // index 3 and the text splits into four runs.
  ASSERT_TRUE(t.unmark(4, 5, "bold"));
  std::vector<TextRun> want = {
      {"hel", {{"bold", Value{true}}}},
      {"l", {{"bold", Value{true}}, {"fg", Value{"#ff0000"}}}},
      {"o wo", {{"fg", Value{"#ff0000"}}}},
      {"rld", {}},
  };
  EXPECT_EQ(t.runs(), want);
}

TEST(Doc, CursorsKeepTheirCharacter) {
  auto a = peer(1), b = peer(2);
  ASSERT_TRUE(a.text("t").insert(0, "world"));
  sync(a, b);
  auto cursor = a.text("t").capture_cursor(2);  // before "r"
  ASSERT_TRUE(cursor);
  auto decoded = Cursor::decode(cursor->encode());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, *cursor);
  // Adds three characters but four bytes in front, so the cursor goes from 2 to 5 in characters
  // and to 6 in bytes.
  ASSERT_TRUE(b.text("t").insert(0, "hé "));
  sync(a, b);
  auto at = a.resolve_cursor(*decoded);
  ASSERT_TRUE(at);
  EXPECT_EQ(at->unicode, 5u);
  EXPECT_EQ(at->utf8, 6u);
  // There is no character after this position, so the cursor has to stay at the end as the text
  // grows.
  auto end = a.text("t").capture_cursor(a.text("t").len());
  ASSERT_TRUE(end);
  ASSERT_TRUE(a.text("t").insert(0, "x"));
  EXPECT_EQ(a.resolve_cursor(*end)->unicode, a.text("t").len());
}

TEST(Doc, CursorSidesPickTheCharacterTheyFollow) {
  struct Case {
    Side side;
    std::size_t at;      // in "abcd"
    std::size_t insert;  // where "XY" is typed
    std::size_t want;
  };
  // At 2 in "abcd", Left follows "b" and stays at 2, while Middle and Right follow "c" to 4. At 4,
  // Left holds on to "d", but Middle moves with the end to 6. Left at 0 has no character before it
  // and still ends up in front of "a", at 2.
  const Case cases[] = {
      {Side::Middle, 2, 2, 4}, {Side::Left, 2, 2, 2}, {Side::Right, 2, 2, 4},
      {Side::Left, 4, 4, 4},   {Side::Middle, 4, 4, 6}, {Side::Left, 0, 0, 2},
      {Side::Left, 3, 0, 5},
  };
  for (auto& c : cases) {
    auto d = peer(1);
    ASSERT_TRUE(d.text("t").insert(0, "abcd"));
    auto cursor = d.text("t").capture_cursor(c.at, c.side);
    ASSERT_TRUE(cursor);
    ASSERT_TRUE(d.text("t").insert(c.insert, "XY"));
    auto at = d.resolve_cursor(*cursor);
    ASSERT_TRUE(at);
    EXPECT_EQ(at->unicode, c.want) << "side " << int(c.side) << " at " << c.at << " typed at " << c.insert;
  }
}

TEST(Doc, CursorsResolveToNothingOnceTheirContainerIsGone) {
  auto d = peer(1);
  auto text = d.map("m").child("body", ContainerKind::Text);
  ASSERT_TRUE(text);
  ASSERT_TRUE(d.text_at(*text).insert(0, "abc"));
  auto cursor = d.text_at(*text).capture_cursor(1);
  ASSERT_TRUE(cursor);
  EXPECT_TRUE(d.resolve_cursor(*cursor));
  // Removing the key takes the text away with it, so the cursor must give nothing instead of an
  // old position.
  ASSERT_TRUE(d.map("m").remove("body"));
  EXPECT_FALSE(d.resolve_cursor(*cursor));
}

}  // namespace
}  // namespace crdt

namespace crdt {
namespace {

TEST(Doc, ChildrenNestOnlySoDeep) {
  auto d = peer(1);
  ContainerId at = ContainerId::root("m", ContainerKind::Map);
  // The root already counts as depth 1, so kMaxContainerDepth - 1 children bring the path exactly
  // to the limit.
  for (std::size_t depth = 1; depth < kMaxContainerDepth; ++depth) {
    auto next = d.map_at(at).child("c", ContainerKind::Map);
    ASSERT_TRUE(next) << depth;
    at = *next;
  }
  EXPECT_EQ(at.depth(), kMaxContainerDepth);
  EXPECT_EQ(d.map_at(at).child("c", ContainerKind::Map).error().code, ErrorCode::OutOfBounds);
  EXPECT_TRUE(ContainerId::parse(at.repr()));
  // ContainerId::child builds an id past the limit without complaint, so parse has to refuse it as
  // well as the map handle.
  EXPECT_FALSE(ContainerId::parse(at.child("c", ContainerKind::Map).repr()));
  auto copy = peer(2);
  ASSERT_TRUE(copy.import(*d.export_updates({})));
  EXPECT_EQ(copy.deep_value_json(), d.deep_value_json());
}

TEST(Doc, AContainerKnowsWhetherItIsAChildAtAKey) {
  const auto blocks = ContainerId::root("blocks", ContainerKind::MovableList);
  const auto block = blocks.child("5@1", ContainerKind::Map);
  struct Case {
    const char* name;
    ContainerId id;
    // A reference, so the table relies on `blocks` and `block` outliving it.
    const ContainerId& parent;
    std::string_view key;
    bool want;
  };
  // Both the parent and the whole key must match: "tex" and "text2" share a prefix with "text" and
  // still fail, and a grandchild is not a child.
  const Case cases[] = {
      {"the child", block.child("text", ContainerKind::Text), block, "text", true},
      {"another key", block.child("text", ContainerKind::Text), block, "tex", false},
      {"a grandchild", block.child("text", ContainerKind::Text), blocks, "5@1", false},
      {"the parent itself", block, block, "", false},
      {"a root", ContainerId::root("text", ContainerKind::Text), block, "text", false},
      {"a longer key", block.child("text2", ContainerKind::Text), block, "text", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.id.is_child_of(c.parent, c.key), c.want) << c.name;
}

}  // namespace
}  // namespace crdt
