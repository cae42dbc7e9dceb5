/*
 * Checks going back in a document's history: reverting to an earlier version and undoing a span of
 * operations. Neither removes history; both write new operations that restore the earlier state
 * and that other replicas receive like ordinary edits. Undo calls that belong together share one
 * UndoRemap, which follows containers that had to be made again under a new id. The last test
 * covers finding which containers a span changed and where they sit in the document.
 */
#include <gtest/gtest.h>

#include <functional>

#include "crdt/undo.hpp"
#include "crdt_test.hpp"

namespace crdt {
namespace {

using test::peer;
using test::sync;

// The snapshot taken at the saved version is loaded afterwards as the expected state, so the
// result is compared with a real document and not with a written-out value. The list "later" does
// not exist at that version and must be missing from the JSON after the revert as well.
TEST(Revert, BringsTheStateBackWhileTheHistoryStays) {
  auto a = peer(1), b = peer(2);
  ASSERT_TRUE(a.text("t").insert(0, "hello"));
  ASSERT_TRUE(a.map("m").set("k", Value{1}));
  ASSERT_TRUE(a.movable_list("v").insert(0, Value{"x"}));
  a.commit("user");
  auto saved = a.frontiers();
  auto snapshot = a.export_snapshot();
  ASSERT_TRUE(snapshot);
  ASSERT_TRUE(a.text("t").insert(5, " world"));
  ASSERT_TRUE(a.text("t").remove(0, 1));
  ASSERT_TRUE(a.text("t").mark(0, 4, "bold", Value{true}));
  ASSERT_TRUE(a.map("m").set("k", Value{2}));
  ASSERT_TRUE(a.map("m").set("new", Value{3}));
  ASSERT_TRUE(a.movable_list("v").insert(0, Value{"y"}));
  ASSERT_TRUE(a.movable_list("v").move(0, 1));
  ASSERT_TRUE(a.list("later").insert(0, Value{1}));
  a.commit("user");
  sync(a, b);
  auto before = a.version();
  auto done = a.revert_to(saved);
  ASSERT_TRUE(done);
  EXPECT_TRUE(*done);
  auto loaded = Doc::from_snapshot(*snapshot);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(a.deep_value_json(), loaded->deep_value_json());
  EXPECT_EQ(a.text("t").runs(), loaded->text("t").runs());
  // A growing counter shows that the revert was written as new operations of peer 1 instead of
  // winding the version back.
  EXPECT_GT(a.version().get(1), before.get(1));
  EXPECT_TRUE(a.version().includes_all(before));
  sync(a, b);
  EXPECT_EQ(b.deep_value_json(), loaded->deep_value_json());
  // At the current version there is nothing to write.
  auto vv = a.version();
  auto again = a.revert_to(a.frontiers());
  ASSERT_TRUE(again);
  EXPECT_FALSE(*again);
  EXPECT_EQ(a.version(), vv);
}

TEST(Revert, AConcurrentEditSurvivesTheMerge) {
  auto a = peer(1), b = peer(2);
  ASSERT_TRUE(a.text("t").insert(0, "abc"));
  a.commit("user");
  auto saved = a.frontiers();
  ASSERT_TRUE(a.text("t").insert(3, "def"));
  ASSERT_TRUE(a.map("m").set("a", Value{1}));
  a.commit("user");
  sync(a, b);
  ASSERT_TRUE(b.text("t").insert(1, "B"));
  ASSERT_TRUE(b.map("m").set("b", Value{2}));
  b.commit("user");
  // At this point a has not seen b's edits. The revert takes back only "def" and the key a, so
  // after the merge the "B" that b put at index 1 remains, giving "aBbc", and so does the key b.
  ASSERT_TRUE(*a.revert_to(saved));
  sync(a, b);
  EXPECT_EQ(a.deep_value_json(), b.deep_value_json());
  EXPECT_EQ(a.deep_value_json(), "{\"m\":{\"b\":2},\"t\":\"aBbc\"}");
}

TEST(Revert, UnknownVersionsAreRefused) {
  auto a = peer(1);
  ASSERT_TRUE(a.map("m").set("k", Value{1}));
  a.commit();
  // Nothing from peer 9 was ever imported, so this version cannot be resolved, and the document
  // must stay as it was.
  auto r = a.revert_to(Frontiers{{{9, 4}}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, ErrorCode::NotFound);
  EXPECT_EQ(a.deep_value_json(), "{\"m\":{\"k\":1}}");
}

TEST(SpanUndo, AShallowReplicaUndoesOnlyWhatItHolds) {
  auto a = peer(1);
  ASSERT_TRUE(a.map("m").set("k", Value{1}));
  a.commit("user");
  auto shallow = a.export_shallow_snapshot();
  ASSERT_TRUE(shallow);
  auto b = Doc::from_snapshot(*shallow);
  ASSERT_TRUE(b);
  ASSERT_TRUE(b->set_peer_id(2));
  ASSERT_TRUE(b->map("m").set("k", Value{2}));
  b->commit("user");
  UndoRemap remap;
  // Operation 0 of peer 1 is part of the snapshot's base and exists there only as state, so there
  // is no operation left to undo. The set by peer 2 came later and can be undone.
  auto early = b->undo_span({1, 0, 1}, remap);
  ASSERT_FALSE(early);
  EXPECT_EQ(early.error().code, ErrorCode::ShallowMismatch);
  ASSERT_TRUE(*b->undo_span({2, 0, 1}, remap));
  EXPECT_EQ(b->deep_value_json(), "{\"m\":{\"k\":1}}");  // the base state's value
  // Empty frontiers name the document before its first operation, which lies ahead of the shallow
  // start.
  auto back = b->revert_to(Frontiers{});
  ASSERT_FALSE(back);
  EXPECT_EQ(back.error().code, ErrorCode::ShallowMismatch);
}

TEST(SpanUndo, MatchesTheManagersUndoAfterAClear) {
  // ASSERT macros need a function returning void, and a failure inside leaves only this lambda,
  // not the test that called it.
  auto setup = [](Doc& d, UndoManager& undo) {
    ASSERT_TRUE(d.text("t").insert(0, "one two"));
    ASSERT_TRUE(d.map("m").set("k", Value{1}));
    d.commit("user");
    ASSERT_TRUE(d.text("t").remove(0, 4));
    ASSERT_TRUE(d.text("t").insert(3, "!"));
    ASSERT_TRUE(d.map("m").set("k", Value{2}));
    ASSERT_TRUE(d.movable_list("v").insert(0, Value{5}));
    d.commit("user");
    (void)undo;
  };
  // The two documents can share peer 1 because they never exchange changes; the same edits then
  // give both the same operation ids.
  auto by_manager = peer(1), by_span = peer(1);
  UndoManager m1(by_manager), m2(by_span);
  setup(by_manager, m1);
  setup(by_span, m2);
  // The span is read before clear empties the manager, and it stays usable because it names
  // operations in the document, not an entry of the undo stack. It covers just the second commit,
  // so "two!" goes back to "one two" and k to 1.
  auto span = m2.top_undo_span();
  ASSERT_TRUE(span);
  m2.clear();
  ASSERT_TRUE(*m1.undo());
  UndoRemap remap;
  auto done = by_span.undo_span(*span, remap);
  ASSERT_TRUE(done);
  EXPECT_TRUE(*done);
  EXPECT_EQ(by_span.deep_value_json(), by_manager.deep_value_json());
  EXPECT_EQ(by_span.deep_value_json(), "{\"m\":{\"k\":1},\"t\":\"one two\"}");
  EXPECT_EQ(m2.undo_count(), 1u);  // a span undo under a user origin is a step of its own
}

TEST(SpanUndo, TheRemapFindsARecreatedContainerUnderItsOldId) {
  auto d = peer(1);
  auto blocks = d.movable_list("blocks");
  ASSERT_TRUE(blocks.insert(0, Value{"first"}));
  d.commit("setup");
  auto v0 = d.version().get(1);
  auto child = blocks.insert_container(1, ContainerKind::Map);
  ASSERT_TRUE(child);
  d.commit("user");
  // step1 inserts the child map and step2 fills in its title. Both are undone newest first, and
  // the spans of those undos are kept so that they can be undone in turn, again newest first.
  IdSpan step1{1, v0, d.version().get(1)};
  ASSERT_TRUE(d.map_at(*child).set("title", Value{"hi"}));
  d.commit("user");
  IdSpan step2{1, step1.end, d.version().get(1)};
  auto full = d.deep_value_json();
  UndoRemap remap;
  auto v = d.version().get(1);
  ASSERT_TRUE(*d.undo_span(step2, remap));
  IdSpan undo2{1, v, d.version().get(1)};
  v = d.version().get(1);
  ASSERT_TRUE(*d.undo_span(step1, remap));
  IdSpan undo1{1, v, d.version().get(1)};
  EXPECT_EQ(d.deep_value_json(), "{\"blocks\":[\"first\"]}");
  // Undoing the removal cannot bring back the old container, so a new one is made and the remap
  // records old id to new id.
  ASSERT_TRUE(*d.undo_span(undo1, remap));
  ASSERT_EQ(remap.containers.count(*child), 1u);
  auto recreated = remap.containers.at(*child);
  EXPECT_NE(recreated, *child);
  // This span still refers to the old id; the title reaches the new map only because the same
  // remap is passed in.
  ASSERT_TRUE(*d.undo_span(undo2, remap));
  EXPECT_EQ(d.deep_value_json(), full);
  EXPECT_EQ(d.map_at(recreated).get("title"), Value{"hi"});
}

TEST(Inspection, ChangedContainersAndTheirPaths) {
  auto d = peer(1);
  auto blocks = d.movable_list("blocks");
  for (int i = 0; i < 5; ++i) {
    auto b = blocks.insert_container(static_cast<std::size_t>(i), ContainerKind::Map);
    ASSERT_TRUE(b);
    ASSERT_TRUE(d.map_at(*b).child("text", ContainerKind::Text));
  }
  ASSERT_TRUE(d.map("assets").set("a1", Value{"x"}));
  d.commit("setup");
  ASSERT_TRUE(blocks.move(4, 0));  // the block at 3 was at 2
  d.commit("setup");
  auto v3 = blocks.get(3);
  ASSERT_TRUE(v3 && v3->container());
  auto block3 = *v3->container();
  auto t3 = d.map_at(block3).get("text");
  ASSERT_TRUE(t3 && t3->container());
  auto text3 = std::optional<ContainerId>(*t3->container());
  auto props = d.map("props");
  struct Case {
    const char* name;
    std::function<void()> edit;
    ContainerId container;
    std::vector<PathStep> path;
  };
  // The id of a mergeable child follows from its parent, key and kind, so it can be written down
  // here before the edit below creates the child.
  auto slide = ContainerId::root("props", ContainerKind::Map).child("slide:12", ContainerKind::Map);
  std::vector<Case> cases = {
      {"text in a block",
       [&] { ASSERT_TRUE(d.text_at(*text3).insert(0, "hi")); },
       *text3,
       {std::string("blocks"), std::size_t{3}, std::string("text")}},
      {"set in a mergeable child",
       [&] {
         auto c = props.child("slide:12", ContainerKind::Map);
         ASSERT_TRUE(c);
         ASSERT_TRUE(d.map_at(*c).set("layout", Value{"title"}));
       },
       slide,
       {std::string("props"), std::string("slide:12")}},
      {"delete in a root",
       [&] { ASSERT_TRUE(d.map("assets").remove("a1")); },
       ContainerId::root("assets", ContainerKind::Map),
       {std::string("assets")}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto start = d.version().get(1);
    c.edit();
    d.commit("user");
    auto changed = d.changed_containers({1, start, d.version().get(1)});
    ASSERT_FALSE(changed.empty());
    // Only the last entry is compared, as an edit may touch more than one container.
    EXPECT_EQ(changed.back(), c.container);
    EXPECT_EQ(d.path_to(changed.back()), c.path);
  }
  // The mergeable child names its parent, key and kind.
  EXPECT_EQ(slide.parent(), ContainerId::root("props", ContainerKind::Map));
  EXPECT_EQ(slide.key(), "slide:12");
  EXPECT_EQ(slide.kind(), ContainerKind::Map);
  // A container no longer reachable has no path.
  ASSERT_TRUE(blocks.remove(3));
  // The block at index 3 held this text, so removing the block cuts off the text too, although its
  // id is still known.
  EXPECT_EQ(d.path_to(*text3), std::nullopt);
}

}  // namespace
}  // namespace crdt
