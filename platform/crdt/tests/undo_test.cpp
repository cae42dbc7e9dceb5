#include <gtest/gtest.h>

#include <functional>

#include "crdt/undo.hpp"
#include "crdt_test.hpp"

namespace crdt {
namespace {

using test::peer;
using test::sync;

// The whole visible state, marks included.
std::string view(Doc& d) {
  std::string out = d.deep_value_json();
  for (auto& r : d.text("t").runs()) {
    out += "|" + r.text;
    for (auto& [k, v] : r.marks) out += " " + k + "=" + value_json(v);
  }
  return out;
}

struct Case {
  const char* name;
  std::function<void(Doc&)> setup;  // committed before the manager records
  std::function<void(Doc&)> step;
};

TEST(Undo, EveryKindUndoesAndRedoesToTheExactValue) {
  auto ok = [](auto r) { ASSERT_TRUE(r); };
  const Case cases[] = {
      {"map set over a value", [&](Doc& d) { ok(d.map("m").set("k", Value{1})); },
       [&](Doc& d) { ok(d.map("m").set("k", Value{2})); }},
      {"map set of a new key", [&](Doc&) {}, [&](Doc& d) { ok(d.map("m").set("k", Value{"v"})); }},
      {"map delete", [&](Doc& d) { ok(d.map("m").set("k", Value{1})); },
       [&](Doc& d) { ok(d.map("m").remove("k")); }},
      {"list insert",
       [&](Doc& d) {
         ok(d.list("l").insert(0, Value{1}));
         ok(d.list("l").insert(1, Value{2}));
       },
       [&](Doc& d) { ok(d.list("l").insert(1, Value{9})); }},
      {"list delete",
       [&](Doc& d) {
         for (int i = 0; i < 4; ++i) ok(d.list("l").insert(0, Value{i}));
       },
       [&](Doc& d) { ok(d.list("l").remove(1, 2)); }},
      {"movable insert", [&](Doc& d) { ok(d.movable_list("v").insert(0, Value{1})); },
       [&](Doc& d) { ok(d.movable_list("v").insert(0, Value{0})); }},
      {"movable delete",
       [&](Doc& d) {
         for (int i = 0; i < 3; ++i) ok(d.movable_list("v").insert(0, Value{i}));
       },
       [&](Doc& d) { ok(d.movable_list("v").remove(0)); }},
      {"movable set",
       [&](Doc& d) {
         for (int i = 0; i < 3; ++i) ok(d.movable_list("v").insert(0, Value{i}));
       },
       [&](Doc& d) { ok(d.movable_list("v").set(1, Value{"x"})); }},
      {"movable move",
       [&](Doc& d) {
         for (int i = 0; i < 4; ++i) ok(d.movable_list("v").insert(i, Value{i}));
       },
       [&](Doc& d) {
         ok(d.movable_list("v").move(0, 3));
         ok(d.movable_list("v").move(2, 0));
       }},
      {"text insert", [&](Doc& d) { ok(d.text("t").insert(0, "héllo")); },
       [&](Doc& d) { ok(d.text("t").insert(2, "🙂ab")); }},
      {"text delete", [&](Doc& d) { ok(d.text("t").insert(0, "héllo world")); },
       [&](Doc& d) {
         ok(d.text("t").remove(1, 3));
         ok(d.text("t").remove(3, 2));
       }},
      {"text mark",
       [&](Doc& d) {
         ok(d.text("t").insert(0, "hello world"));
         ok(d.text("t").mark(0, 5, "bold", Value{true}));
       },
       [&](Doc& d) {
         ok(d.text("t").mark(3, 8, "bold", Value{}));
         ok(d.text("t").mark(2, 9, "size", Value{3}));
       }},
      {"map child", [&](Doc&) {},
       [&](Doc& d) {
         auto c = d.map("m").child("c", ContainerKind::Map);
         ASSERT_TRUE(c);
         ok(d.map_at(*c).set("x", Value{1}));
         auto t = d.map_at(*c).child("t", ContainerKind::Text);
         ASSERT_TRUE(t);
         ok(d.text_at(*t).insert(0, "in"));
       }},
      {"list child", [&](Doc& d) { ok(d.movable_list("v").insert(0, Value{1})); },
       [&](Doc& d) {
         auto c = d.movable_list("v").insert_container(1, ContainerKind::Text);
         ASSERT_TRUE(c);
         ok(d.text_at(*c).insert(0, "child"));
       }},
      {"delete of a list child",
       [&](Doc& d) {
         auto c = d.list("l").insert_container(0, ContainerKind::Map);
         ASSERT_TRUE(c);
         ok(d.map_at(*c).set("x", Value{1}));
         auto t = d.map_at(*c).child("t", ContainerKind::Text);
         ASSERT_TRUE(t);
         ok(d.text_at(*t).insert(0, "deep"));
       },
       [&](Doc& d) { ok(d.list("l").remove(0)); }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = peer(1);
    UndoManager undo(d);
    c.setup(d);
    d.commit("setup");
    undo.clear();
    auto before = view(d);
    c.step(d);
    d.commit("user");
    auto after = view(d);
    ASSERT_NE(before, after);
    ASSERT_EQ(undo.undo_count(), 1u);
    for (int round = 0; round < 2; ++round) {
      auto undone = undo.undo();
      ASSERT_TRUE(undone);
      EXPECT_TRUE(*undone);
      EXPECT_EQ(view(d), before) << "undo, round " << round;
      auto redone = undo.redo();
      ASSERT_TRUE(redone);
      EXPECT_TRUE(*redone);
      EXPECT_EQ(view(d), after) << "redo, round " << round;
    }
    // A peer that takes every change sees the same.
    auto other = peer(2);
    ASSERT_TRUE(other.import(*d.export_updates({})));
    EXPECT_EQ(view(other), after);
  }
}

TEST(Undo, GroupsFormOneStepAndExcludedOrPausedCommitsNone) {
  auto d = peer(1);
  UndoManager undo(d);
  undo.add_exclude_origin_prefix("sys:");
  auto m = d.map("m");
  undo.group_start();
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(m.set("k" + std::to_string(i), Value{i}));
    d.commit("user");
  }
  undo.group_end();
  EXPECT_EQ(undo.undo_count(), 1u);
  EXPECT_EQ(undo.top_undo_span(), (IdSpan{1, 0, 3}));
  ASSERT_TRUE(m.set("sys", Value{1}));
  d.commit("sys:repair");
  EXPECT_EQ(undo.undo_count(), 1u);
  undo.pause();
  ASSERT_TRUE(m.set("paused", Value{1}));
  d.commit("user");
  undo.resume();
  EXPECT_EQ(undo.undo_count(), 1u);
  ASSERT_TRUE(*undo.undo());
  EXPECT_EQ(d.deep_value_json(), "{\"m\":{\"paused\":1,\"sys\":1}}");
  EXPECT_FALSE(*undo.undo());
  ASSERT_TRUE(*undo.redo());
  EXPECT_EQ(d.deep_value_json(), "{\"m\":{\"k0\":0,\"k1\":1,\"k2\":2,\"paused\":1,\"sys\":1}}");
}

TEST(Undo, TheStepLimitDropsTheOldest) {
  auto d = peer(1);
  UndoManager undo(d);
  undo.set_max_undo_steps(1000);
  auto l = d.list("l");
  for (int i = 0; i < 1001; ++i) {
    ASSERT_TRUE(l.insert(l.size(), Value{i}));
    d.commit("user");
  }
  EXPECT_EQ(undo.undo_count(), 1000u);
  while (undo.undo_count() > 0) ASSERT_TRUE(*undo.undo());
  EXPECT_EQ(d.deep_value_json(), "{\"l\":[0]}");
  EXPECT_EQ(undo.redo_count(), 1000u);
}

TEST(Undo, MetadataGivenAtPushComesBackAtPop) {
  auto d = peer(1);
  UndoManager undo(d);
  std::int64_t next = 0;
  std::vector<std::pair<UndoSide, IdSpan>> pushed;
  std::vector<std::pair<UndoSide, StepMeta>> popped;
  undo.set_on_push([&](UndoSide side, const IdSpan& span) {
    pushed.push_back({side, span});
    auto t = d.text("t");
    return StepMeta{Value{++next}, {*t.capture_cursor(t.len())}};
  });
  undo.set_on_pop([&](UndoSide side, const IdSpan&, const StepMeta& meta) {
    popped.push_back({side, meta});
  });
  ASSERT_TRUE(d.text("t").insert(0, "abc"));
  d.commit("user");
  auto first = undo.top_undo_meta();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->value, Value{1});
  // Remote text before the cursor moves it along.
  auto b = peer(2);
  sync(d, b);
  ASSERT_TRUE(b.text("t").insert(0, "XY"));
  sync(d, b);
  ASSERT_TRUE(*undo.undo());
  ASSERT_EQ(popped.size(), 1u);
  EXPECT_EQ(popped[0].first, UndoSide::Undo);
  EXPECT_EQ(popped[0].second, *first);
  auto at = d.resolve_cursor(popped[0].second.cursors.at(0));
  ASSERT_TRUE(at);
  EXPECT_EQ(at->unicode, 2u);  // "XY", then where "abc" stood
  ASSERT_EQ(pushed.size(), 2u);
  EXPECT_EQ(pushed[1].first, UndoSide::Redo);
  auto redo_meta = undo.top_redo_meta();
  ASSERT_TRUE(redo_meta);
  EXPECT_EQ(redo_meta->value, Value{2});
  ASSERT_TRUE(*undo.redo());
  ASSERT_EQ(popped.size(), 2u);
  EXPECT_EQ(popped[1].first, UndoSide::Redo);
  EXPECT_EQ(popped[1].second, *redo_meta);
  EXPECT_EQ(d.text("t").to_string(), "XYabc");
}

TEST(Undo, ClearCountsAndSpansFollowEachCall) {
  auto d = peer(1);
  UndoManager undo(d);
  auto m = d.map("m");
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(m.set("k", Value{i}));
    ASSERT_TRUE(m.set("j", Value{i}));
    d.commit("user");
  }
  EXPECT_EQ(undo.undo_count(), 3u);
  EXPECT_EQ(undo.top_undo_span(), (IdSpan{1, 4, 6}));
  EXPECT_EQ(undo.top_redo_span(), std::nullopt);
  ASSERT_TRUE(*undo.undo());
  EXPECT_EQ(undo.undo_count(), 2u);
  EXPECT_EQ(undo.redo_count(), 1u);
  EXPECT_EQ(undo.top_undo_span(), (IdSpan{1, 2, 4}));
  EXPECT_EQ(undo.top_redo_span(), (IdSpan{1, 6, 8}));  // the inverse's own counters
  ASSERT_TRUE(*undo.undo());
  EXPECT_EQ(undo.redo_count(), 2u);
  undo.clear_redo();
  EXPECT_EQ(undo.redo_count(), 0u);
  EXPECT_EQ(undo.undo_count(), 1u);
  EXPECT_FALSE(*undo.redo());
  // A new step empties redo.
  ASSERT_TRUE(*undo.undo());
  EXPECT_EQ(undo.redo_count(), 1u);
  ASSERT_TRUE(m.set("n", Value{1}));
  d.commit("user");
  EXPECT_EQ(undo.redo_count(), 0u);
  EXPECT_EQ(undo.undo_count(), 1u);
  ASSERT_TRUE(*undo.undo());
  undo.clear();
  EXPECT_EQ(undo.undo_count(), 0u);
  EXPECT_EQ(undo.redo_count(), 0u);
  EXPECT_FALSE(*undo.undo());
  EXPECT_FALSE(*undo.redo());
}

TEST(Undo, CommitsUnderTheOptionsSetForTheNextCommit) {
  auto d = peer(1);
  UndoManager undo(d);
  ASSERT_TRUE(d.map("m").set("k", Value{1}));
  d.commit("user", "user");
  ASSERT_TRUE(d.map("m").set("pending", Value{1}));  // still open: a step of its own
  d.set_next_commit_options("undo", "user:self");
  ASSERT_TRUE(*undo.undo());
  EXPECT_EQ(d.last_commit_origin(), "undo");
  auto change = d.change_at({1, d.version().get(1) - 1});
  ASSERT_TRUE(change);
  EXPECT_EQ(change->message, "user:self");
  EXPECT_EQ(d.deep_value_json(), "{\"m\":{\"k\":1}}");
  EXPECT_EQ(undo.undo_count(), 1u);
}

TEST(Undo, AnUndoTakesBackOnlyThisReplicasStep) {
  auto a = peer(1), b = peer(2);
  UndoManager undo(a);
  ASSERT_TRUE(a.text("t").insert(0, "hello"));
  ASSERT_TRUE(a.map("m").set("a", Value{1}));
  a.commit("user");
  sync(a, b);
  ASSERT_TRUE(b.text("t").insert(2, "XX"));
  ASSERT_TRUE(b.map("m").set("b", Value{2}));
  b.commit("user");
  sync(a, b);
  EXPECT_EQ(undo.undo_count(), 1u);  // the import made no step
  ASSERT_TRUE(*undo.undo());
  sync(a, b);
  for (auto* d : {&a, &b}) {
    EXPECT_EQ(d->text("t").to_string(), "XX");
    EXPECT_EQ(d->deep_value_json(), "{\"m\":{\"b\":2},\"t\":\"XX\"}");
  }
  // Nothing of b's is ever undone.
  EXPECT_FALSE(*undo.undo());
  EXPECT_EQ(a.deep_value_json(), "{\"m\":{\"b\":2},\"t\":\"XX\"}");
  ASSERT_TRUE(*undo.redo());
  sync(a, b);
  EXPECT_EQ(b.text("t").to_string(), "heXXllo");
  EXPECT_EQ(a.deep_value_json(), b.deep_value_json());
}

TEST(Undo, ADeletionComesBackWhereItsCharactersStand) {
  auto a = peer(1), b = peer(2);
  ASSERT_TRUE(a.text("t").insert(0, "abcd"));
  a.commit("setup");
  UndoManager undo(a);
  ASSERT_TRUE(a.text("t").remove(1, 2));
  a.commit("user");
  sync(a, b);
  ASSERT_TRUE(b.text("t").insert(0, "X"));
  ASSERT_TRUE(b.text("t").insert(3, "Y"));  // "XadY" -> after d
  ASSERT_TRUE(b.text("t").insert(2, "Z"));  // between a and d
  b.commit("user");
  sync(a, b);
  EXPECT_EQ(a.text("t").to_string(), "XaZdY");
  ASSERT_TRUE(*undo.undo());
  sync(a, b);
  EXPECT_EQ(a.text("t").to_string(), "XaZbcdY");
  EXPECT_EQ(b.text("t").to_string(), a.text("t").to_string());
  ASSERT_TRUE(*undo.redo());
  EXPECT_EQ(a.text("t").to_string(), "XaZdY");
}

TEST(Undo, StepsOverOneKeyUndoAndRedoInTurn) {
  auto d = peer(1);
  UndoManager undo(d);
  auto m = d.map("m");
  auto t = d.text("t");
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(m.set("k", Value{i}));
    ASSERT_TRUE(t.insert(t.len(), std::to_string(i)));
    d.commit("user");
  }
  auto value = [&] { return value_json(m.get("k").value_or(Value{"none"})) + " " + t.to_string(); };
  const char* undone[] = {"1 01", "0 0", "\"none\" "};
  for (auto* want : undone) {
    ASSERT_TRUE(*undo.undo());
    EXPECT_EQ(value(), want);
  }
  const char* redone[] = {"0 0", "1 01", "2 012"};
  for (auto* want : redone) {
    ASSERT_TRUE(*undo.redo());
    EXPECT_EQ(value(), want);
  }
}

TEST(Undo, AMapKeyOverwrittenSinceStaysAsItIs) {
  auto a = peer(1), b = peer(2);
  UndoManager undo(a);
  ASSERT_TRUE(a.map("m").set("k", Value{1}));
  a.commit("user");
  sync(a, b);
  ASSERT_TRUE(b.map("m").set("k", Value{7}));
  b.commit("user");
  sync(a, b);
  EXPECT_FALSE(*undo.undo());
  EXPECT_EQ(a.deep_value_json(), "{\"m\":{\"k\":7}}");
}

// The steps of a document's manager, handed to a manager over the document
// loaded from its snapshot under another peer, undo and redo there in turn;
// later edits there stack on top, and the first manager is left empty.
TEST(Undo, StepsTakenOverByACopyUndoAndRedoThere) {
  auto a = peer(1);
  UndoManager first(a);
  first.set_on_push([](UndoSide, const IdSpan& span) { return StepMeta{Value{std::int64_t{span.start}}, {}}; });
  auto m = a.map("m");
  auto t = a.text("t");
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(m.set("k", Value{i}));
    ASSERT_TRUE(t.insert(t.len(), std::to_string(i)));
    a.commit("user");
  }
  ASSERT_TRUE(*first.undo());
  const auto meta = first.top_undo_meta();
  auto bytes = a.export_snapshot();
  ASSERT_TRUE(bytes);
  auto loaded = Doc::from_snapshot(*bytes);
  ASSERT_TRUE(loaded);
  Doc b = std::move(*loaded);
  ASSERT_TRUE(b.set_peer_id(2));
  UndoManager second(b);
  second.take_steps(first);
  EXPECT_EQ(first.undo_count() + first.redo_count(), 0u);
  ASSERT_EQ(second.undo_count(), 2u);
  ASSERT_EQ(second.redo_count(), 1u);
  EXPECT_EQ(second.top_undo_meta(), meta);
  auto value = [&] {
    return value_json(b.map("m").get("k").value_or(Value{"none"})) + " " + b.text("t").to_string();
  };
  EXPECT_EQ(value(), "1 01");
  const char* turns[][2] = {{"r", "2 012"}, {"u", "1 01"}, {"u", "0 0"}, {"u", "\"none\" "},
                            {"r", "0 0"},   {"r", "1 01"}, {"r", "2 012"}};
  for (const auto& [kind, want] : turns) {
    const bool redo = kind[0] == 'r';
    ASSERT_TRUE(*(redo ? second.redo() : second.undo())) << want;
    EXPECT_EQ(value(), want);
  }
  // A new edit on the copy is the top step; undoing it leaves the old ones.
  ASSERT_TRUE(b.text("t").insert(3, "!"));
  b.commit("user");
  EXPECT_EQ(second.undo_count(), 4u);
  EXPECT_EQ(second.redo_count(), 0u);
  ASSERT_TRUE(*second.undo());
  EXPECT_EQ(value(), "2 012");
  ASSERT_TRUE(*second.undo());
  EXPECT_EQ(value(), "1 01");
  // The first manager records its own document's edits again from scratch.
  ASSERT_TRUE(t.insert(0, "x"));
  a.commit("user");
  EXPECT_EQ(first.undo_count(), 1u);
}

}  // namespace
}  // namespace crdt

namespace crdt {
namespace {

// An insertion, then its deletion, each a step; undoing both leaves what was
// there before, though the first undo brought the element back as a new one.
TEST(Undo, AnInsertionWhoseDeletionWasUndoneUndoesToo) {
  struct Kind {
    const char* name;
    std::function<void(Doc&)> insert, remove;
  };
  auto ok = [](auto r) { ASSERT_TRUE(r); };
  const Kind kinds[] = {
      {"text", [&](Doc& d) { ok(d.text("t").insert(2, "i")); }, [&](Doc& d) { ok(d.text("t").remove(2, 1)); }},
      {"list", [&](Doc& d) { ok(d.list("l").insert(1, Value{9})); }, [&](Doc& d) { ok(d.list("l").remove(1)); }},
      {"movable list", [&](Doc& d) { ok(d.movable_list("v").insert(1, Value{9})); },
       [&](Doc& d) { ok(d.movable_list("v").remove(1)); }},
  };
  for (const auto& k : kinds) {
    Doc d;
    ASSERT_TRUE(d.set_peer_id(1));
    ok(d.text("t").insert(0, "start"));
    for (int i = 0; i < 2; ++i) ok(d.list("l").insert(0, Value{i}));
    for (int i = 0; i < 2; ++i) ok(d.movable_list("v").insert(0, Value{i}));
    d.commit();
    const std::string before = d.deep_value_json();
    UndoManager undo(d);
    k.insert(d);
    d.commit();
    const std::string inserted = d.deep_value_json();
    k.remove(d);
    d.commit();
    for (int round = 0; round < 2; ++round) {
      ASSERT_EQ(undo.undo(), true) << k.name << " round " << round;
      EXPECT_EQ(d.deep_value_json(), inserted) << k.name << " round " << round;
      ASSERT_EQ(undo.undo(), true) << k.name << " round " << round;
      EXPECT_EQ(d.deep_value_json(), before) << k.name << " round " << round;
      ASSERT_EQ(undo.redo(), true) << k.name << " round " << round;
      EXPECT_EQ(d.deep_value_json(), inserted) << k.name << " round " << round;
      ASSERT_EQ(undo.redo(), true) << k.name << " round " << round;
    }
  }
}

}  // namespace
}  // namespace crdt

namespace crdt {
namespace {

// Characters an undo brings back stand where their tombstones are, each
// stretch after its own, so a later undo restores the ones between them in
// their places.
TEST(Undo, RestoredCharactersKeepTheirOrderWithTheTombstones) {
  Doc d;
  ASSERT_TRUE(d.set_peer_id(1));
  ASSERT_TRUE(d.text("t").insert(0, "start"));
  d.commit();
  UndoManager undo(d);
  auto text = d.text("t");
  struct Step {
    std::function<Result<void>()> edit;
    const char* after;
  };
  const Step steps[] = {
      {[&] { return text.remove(2, 1); }, "strt"},
      {[&] { return text.remove(0, 1); }, "trt"},
      {[&] { return text.insert(0, "n"); }, "ntrt"},
      {[&] { return text.remove(1, 3); }, "n"},
  };
  for (const auto& s : steps) {
    ASSERT_TRUE(s.edit());
    d.commit();
    ASSERT_EQ(text.to_string(), s.after);
  }
  const char* undone[] = {"ntrt", "trt", "strt", "start"};
  for (const char* want : undone) {
    ASSERT_EQ(undo.undo(), true) << want;
    EXPECT_EQ(text.to_string(), want);
  }
}

}  // namespace
}  // namespace crdt

namespace crdt {
namespace {

// Bold over a stretch, then over more of it: undoing both leaves no mark.
TEST(Undo, MarkStepsUndoneInTurnLeaveNoMark) {
  Doc d;
  ASSERT_TRUE(d.set_peer_id(1));
  ASSERT_TRUE(d.text("t").insert(0, "styled text"));
  d.commit();
  UndoManager undo(d);
  auto text = d.text("t");
  auto marked = [&] {
    std::string out;
    for (auto& r : text.runs()) out += r.marks.empty() ? std::string(r.text.size(), '.') : std::string(r.text.size(), 'b');
    return out;
  };
  ASSERT_TRUE(text.mark(0, 3, "bold", Value{true}));
  d.commit();
  ASSERT_TRUE(text.mark(0, 6, "bold", Value{true}));
  d.commit();
  ASSERT_EQ(marked(), "bbbbbb.....");
  ASSERT_EQ(undo.undo(), true);
  EXPECT_EQ(marked(), "bbb........");
  ASSERT_EQ(undo.undo(), true);
  EXPECT_EQ(marked(), "...........");
  ASSERT_EQ(undo.redo(), true);
  EXPECT_EQ(marked(), "bbb........");
  ASSERT_EQ(undo.redo(), true);
  EXPECT_EQ(marked(), "bbbbbb.....");
}

}  // namespace
}  // namespace crdt

namespace crdt {
namespace {

// A map in a movable list holding a text (a block): an edit of the text,
// then the map's removal. Undoing the removal re-creates the map with a new
// id; undoing the edit then reaches the text under the new map.
TEST(Undo, EditsOfATextReachItUnderARecreatedMap) {
  struct Edit {
    const char* name;
    std::function<Result<void>(TextHandle&)> edit;
    const char* edited;
  };
  const Edit edits[] = {
      {"typing", [](TextHandle& t) { return t.insert(1, "x"); }, "axb"},
      {"deleting", [](TextHandle& t) { return t.remove(0, 1); }, "b"},
  };
  for (const auto& e : edits) {
    Doc d;
    ASSERT_TRUE(d.set_peer_id(1));
    auto list = d.movable_list("blocks");
    auto map = list.insert_container(0, ContainerKind::Map);
    ASSERT_TRUE(map);
    auto text_id = d.map_at(*map).child("text", ContainerKind::Text);
    ASSERT_TRUE(text_id);
    auto text = d.text_at(*text_id);
    ASSERT_TRUE(text.insert(0, "ab"));
    d.commit();
    UndoManager undo(d);
    ASSERT_TRUE(e.edit(text));
    d.commit();
    ASSERT_TRUE(list.remove(0));
    d.commit();
    auto shown = [&] {
      auto v = list.get(0);
      if (!v || !v->container()) return std::string("none");
      auto t = d.map_at(*v->container()).get("text");
      return t && t->container() ? d.text_at(*t->container()).to_string() : std::string("no text");
    };
    ASSERT_EQ(undo.undo(), true) << e.name;
    EXPECT_EQ(shown(), e.edited) << e.name;
    ASSERT_EQ(undo.undo(), true) << e.name;
    EXPECT_EQ(shown(), "ab") << e.name;
  }
}

}  // namespace
}  // namespace crdt
namespace crdt {
namespace {

// Elements restored one at a time stand where they stood, also among each
// other: "c" then "b" inserted after "a", both undone, both redone.
TEST(Undo, RestoredListElementsKeepTheirOrder) {
  Doc d = test::peer(1);
  auto list = d.movable_list("v");
  ASSERT_TRUE(list.insert(0, Value{"a"}));
  d.commit();
  UndoManager undo(d);
  ASSERT_TRUE(list.insert(1, Value{"c"}));
  d.commit();
  ASSERT_TRUE(list.insert(1, Value{"b"}));
  d.commit();
  const char* undone[] = {R"({"v":["a","c"]})", R"({"v":["a"]})"};
  for (const char* want : undone) {
    ASSERT_EQ(undo.undo(), true) << want;
    EXPECT_EQ(d.deep_value_json(), want);
  }
  const char* redone[] = {R"({"v":["a","c"]})", R"({"v":["a","b","c"]})"};
  for (const char* want : redone) {
    ASSERT_EQ(undo.redo(), true) << want;
    EXPECT_EQ(d.deep_value_json(), want);
  }
}

// A mark over part of a typed run: once the typing is undone and redone,
// redoing the mark covers the characters it covered, whichever edge rule
// the key has.
TEST(Undo, ARedoneMarkCoversTheRestoredCharactersItCovered) {
  for (auto expand : {Expand::After, Expand::None}) {
    Doc d = test::peer(1);
    d.configure_mark("m", expand);
    auto text = d.text("t");
    ASSERT_TRUE(text.insert(0, "start"));
    d.commit();
    UndoManager undo(d);
    ASSERT_TRUE(text.insert(0, "kv"));
    d.commit();
    ASSERT_TRUE(text.mark(0, 1, "m", Value{true}));
    d.commit();
    const auto done = view(d);
    ASSERT_EQ(done, R"({"t":"kvstart"}|k m=true|vstart)");
    for (int i = 0; i < 2; ++i) ASSERT_EQ(undo.undo(), true);
    ASSERT_EQ(view(d), R"({"t":"start"}|start)");
    for (int i = 0; i < 2; ++i) ASSERT_EQ(undo.redo(), true);
    EXPECT_EQ(view(d), done) << (expand == Expand::After ? "after" : "none");
  }
}

// A block that is made, typed into, then cut short: the cut-off characters
// come back into it (restored ones), the block goes, and redoing all three
// re-creates it. Its re-created text holds copies of the restored
// characters; redoing the cut must remove those copies, not whatever
// stands at their old positions.
TEST(Undo, ARecreatedMapsTextFollowsTheCharactersItCopied) {
  Doc d = test::peer(1);
  auto list = d.movable_list("blocks");
  ASSERT_TRUE(list.insert(0, Value{"first"}));
  d.commit();
  UndoManager undo(d);
  auto map = list.insert_container(1, ContainerKind::Map);
  ASSERT_TRUE(map);
  auto text_id = d.map_at(*map).child("text", ContainerKind::Text);
  ASSERT_TRUE(text_id);
  ASSERT_TRUE(d.text_at(*text_id).insert(0, "tart"));
  d.commit();
  ASSERT_TRUE(d.text_at(*text_id).insert(0, "io"));
  d.commit();
  ASSERT_TRUE(d.text_at(*text_id).remove(2, 4));
  d.commit();
  auto shown = [&] {
    auto v = list.get(1);
    if (!v || !v->container()) return std::string("none");
    auto t = d.map_at(*v->container()).get("text");
    return t && t->container() ? d.text_at(*t->container()).to_string() : std::string("no text");
  };
  ASSERT_EQ(shown(), "io");
  const char* undone[] = {"iotart", "tart", "none"};
  for (const char* want : undone) {
    ASSERT_EQ(undo.undo(), true) << want;
    EXPECT_EQ(shown(), want);
  }
  const char* redone[] = {"tart", "iotart", "io"};
  for (const char* want : redone) {
    ASSERT_EQ(undo.redo(), true) << want;
    EXPECT_EQ(shown(), want);
  }
}

}  // namespace
}  // namespace crdt

namespace crdt {
namespace {

// A key of a map in a list set twice, then everything undone (the map goes)
// and redone (the map comes back re-created): the last redo sets the key on
// the new map, though the old map's last value already equals it.
TEST(Undo, ARedoneKeyLandsOnTheRecreatedMap) {
  Doc d = test::peer(1);
  auto list = d.movable_list("blocks");
  ASSERT_TRUE(list.insert(0, Value{"first"}));
  d.commit();
  UndoManager undo(d);
  auto map = list.insert_container(1, ContainerKind::Map);
  ASSERT_TRUE(map);
  ASSERT_TRUE(d.map_at(*map).set("kind", Value{"p"}));
  d.commit();
  for (const char* kind : {"h", "p"}) {
    ASSERT_TRUE(d.map_at(*map).set("kind", Value{kind}));
    d.commit();
  }
  auto shown = [&] {
    auto v = list.get(1);
    if (!v || !v->container()) return std::string("none");
    auto k = d.map_at(*v->container()).get("kind");
    auto* text = k ? std::get_if<std::string>(&k->data) : nullptr;
    return text ? *text : std::string("no kind");
  };
  const char* undone[] = {"h", "p", "none"};
  for (const char* want : undone) {
    ASSERT_EQ(undo.undo(), true) << want;
    EXPECT_EQ(shown(), want);
  }
  const char* redone[] = {"p", "h", "p"};
  for (const char* want : redone) {
    ASSERT_EQ(undo.redo(), true) << want;
    EXPECT_EQ(shown(), want);
  }
}

}  // namespace
}  // namespace crdt

namespace crdt {
namespace {

// Three sets of one key of a map in a list, all undone (the map goes) and
// redone (it comes back re-created): each redo writes its own value on the
// new map, though the old map's history would name an earlier one, because
// an undo on the old map and its redo on the new one cancel out.
TEST(Undo, RedoneKeysOfARecreatedMapFollowTheirSteps) {
  Doc d = test::peer(1);
  auto list = d.movable_list("blocks");
  ASSERT_TRUE(list.insert(0, Value{"first"}));
  d.commit();
  UndoManager undo(d);
  auto map = list.insert_container(1, ContainerKind::Map);
  ASSERT_TRUE(map);
  ASSERT_TRUE(d.map_at(*map).set("kind", Value{"p"}));
  d.commit();
  for (const char* kind : {"h", "p", "q"}) {
    ASSERT_TRUE(d.map_at(*map).set("kind", Value{kind}));
    d.commit();
  }
  auto shown = [&] {
    auto v = list.get(1);
    if (!v || !v->container()) return std::string("none");
    auto k = d.map_at(*v->container()).get("kind");
    auto* text = k ? std::get_if<std::string>(&k->data) : nullptr;
    return text ? *text : std::string("no kind");
  };
  const char* undone[] = {"p", "h", "p", "none"};
  for (const char* want : undone) {
    ASSERT_EQ(undo.undo(), true) << want;
    EXPECT_EQ(shown(), want);
  }
  const char* redone[] = {"p", "h", "p", "q"};
  for (const char* want : redone) {
    ASSERT_EQ(undo.redo(), true) << want;
    EXPECT_EQ(shown(), want);
  }
}

}  // namespace
}  // namespace crdt
namespace crdt {
namespace {

// Bold, then part of it plain, then bold again, over typed text: undoing
// all and redoing all gives the marks back. The inner pair of an undo and
// its redo cancels first, which lets the outer pair cancel too.
TEST(Undo, NestedMarkStepsRedoInTurn) {
  Doc d = test::peer(1);
  d.configure_mark("bold", Expand::After);
  auto text = d.text("t");
  ASSERT_TRUE(text.insert(0, "start"));
  d.commit();
  UndoManager undo(d);
  ASSERT_TRUE(text.insert(0, "t"));
  d.commit();
  ASSERT_TRUE(text.mark(0, 5, "bold", Value{true}));
  d.commit();
  ASSERT_TRUE(text.mark(0, 1, "bold", Value{}));
  d.commit();
  ASSERT_TRUE(text.mark(0, 1, "bold", Value{true}));
  d.commit();
  const auto done = view(d);
  ASSERT_EQ(done, R"({"t":"tstart"}|tstar bold=true|t)");
  for (int i = 0; i < 4; ++i) ASSERT_EQ(undo.undo(), true);
  ASSERT_EQ(view(d), R"({"t":"start"}|start)");
  const char* redone[] = {R"({"t":"tstart"}|tstart)", R"({"t":"tstart"}|tstar bold=true|t)",
                          R"({"t":"tstart"}|t|star bold=true|t)", done.c_str()};
  for (const char* want : redone) {
    ASSERT_EQ(undo.redo(), true) << want;
    EXPECT_EQ(view(d), want);
  }
}

}  // namespace
}  // namespace crdt
