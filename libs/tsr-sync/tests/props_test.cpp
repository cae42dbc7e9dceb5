/*
 * Checks how property writes land in the document and how they are read back. props::apply puts
 * plain values into one map per target under "props" and order properties such as "@effects" into
 * lists under "orders", and props::project joins both into one view by target. Key readers and
 * writers translate between targets and map keys, and some cases write odd keys directly to see
 * what projection does with them. The last case saves the comments, changes them and restores the
 * saved state.
 */
#include "tsr_sync/props.hpp"

#include <gtest/gtest.h>

#include "sync_test.hpp"

namespace {

using namespace tsr_sync;
using namespace tsr_sync::testing;

// Gives an empty vector both for a missing list and for an empty one, so a case that needs the
// difference also looks the key up in "orders". An element that is not an integer makes std::get
// throw.
std::vector<std::int64_t> order_list(crdt::Doc& doc, std::string_view key) {
  auto v = doc.map("orders").get(key);
  std::vector<std::int64_t> out;
  if (!v || !v->container()) return out;
  auto list = doc.list_at(*v->container());
  for (std::size_t i = 0; i < list.size(); ++i) out.push_back(std::get<std::int64_t>(list.get(i)->data));
  return out;
}

// Lists the kinds of the operations that the document's own peer wrote from the given counter on,
// in order. Take the counter after the setup commit, or the setup's operations are listed too.
std::vector<std::string> op_kinds(crdt::Doc& doc, crdt::Counter before) {
  const auto peer = doc.peer_id();
  auto ops = props::change_ops(doc.changes_json({peer, before, doc.version().get(peer)}));
  std::vector<std::string> out;
  if (ops)
    for (const auto& [p, op] : *ops) out.push_back(op.kind);
  return out;
}

TEST(PropertyProjection, AnOrderPropertyBecomesAList) {
  crdt::Doc doc;
  ASSERT_TRUE(props::apply(doc, Target::slide(12), "@effects", PropValue::text("7, 9,7,x,,3")));
  doc.commit();
  // From "7, 9,7,x,,3" the space is trimmed, and the second 7, the x and the empty piece are
  // dropped, which leaves 7, 9, 3. The projection then gives the cleaned text, not the one
  // written.
  EXPECT_EQ(order_list(doc, "slide:12:effects"), (std::vector<std::int64_t>{7, 9, 3}));
  // An order property leaves no entry in "props", not even an empty map for its target.
  EXPECT_EQ(doc.map("props").keys().size(), 0u);
  auto projection = props::project(doc);
  EXPECT_EQ(projection[Target::slide(12)].at("@effects"), PropValue::text("7,9,3"));

  // Removing the property empties the list but keeps it; empty projects nothing.
  ASSERT_TRUE(props::apply(doc, Target::slide(12), "@effects", std::nullopt));
  doc.commit();
  EXPECT_TRUE(doc.map("orders").get("slide:12:effects"));
  EXPECT_TRUE(order_list(doc, "slide:12:effects").empty());
  EXPECT_TRUE(props::project(doc).empty());
}

TEST(PropertyProjection, AReorderIsOneMove) {
  crdt::Doc doc;
  (void)doc.set_peer_id(1);
  const std::uint64_t first[] = {1, 2, 3}, second[] = {3, 1, 2};
  ASSERT_TRUE(props::apply_order(doc, Owner::slide(1), Collection::Effects, first));
  doc.commit();
  const auto before = doc.version().get(1);
  ASSERT_TRUE(props::apply_order(doc, Owner::slide(1), Collection::Effects, second));
  // Taking 3 to the front turns 1, 2, 3 into 3, 1, 2. Rewriting the list would show up here as
  // deletes and inserts.
  EXPECT_EQ(op_kinds(doc, before), (std::vector<std::string>{"move"}));
  EXPECT_EQ(order_list(doc, "slide:1:effects"), (std::vector<std::int64_t>{3, 1, 2}));
}

TEST(PropertyProjection, WritesOnlyWhatChanges) {
  crdt::Doc doc;
  (void)doc.set_peer_id(1);
  ASSERT_TRUE(props::apply(doc, Target::deck(), "theme.name", PropValue::text("paper")));
  doc.commit();
  const auto before = doc.version().get(1);
  ASSERT_TRUE(props::apply(doc, Target::deck(), "theme.name", PropValue::text("paper")));
  // Removing a property from a target that has no map must not create the map, as that alone would
  // be an operation.
  ASSERT_TRUE(props::apply(doc, Target::slide(4), "missing", std::nullopt));
  // C++ has no arrays of length zero, so the empty order is a span of length 0 over a one-element
  // array.
  const std::uint64_t none[] = {0};
  ASSERT_TRUE(props::apply_order(doc, Owner::slide(4), Collection::Comments, std::span(none, 0)));
  EXPECT_TRUE(op_kinds(doc, before).empty());
  // An empty order for a list that does not exist must not create it. This differs from emptying
  // an existing list, which is kept.
  EXPECT_FALSE(doc.map("orders").get("slide:4:comments"));
}

TEST(PropertyProjection, ProjectionSkipsWhatItCannotRead) {
  crdt::Doc doc;
  auto props_root = doc.map("props");
  // An id that is no number, an unknown collection and an unknown owner kind. Each map holds a
  // readable value, so only the key can be the reason to skip it.
  for (const char* key : {"slide:x", "item:slide:1:colors:2", "page:3"}) {
    auto child = props_root.child(key, crdt::ContainerKind::Map);
    ASSERT_TRUE(child && doc.map_at(*child).set("a", crdt::Value(1.0))) << key;
  }
  auto slide = doc.map_at(*props_root.child("slide:1", crdt::ContainerKind::Map));
  // Numbers are read from doubles only, so an integer is skipped, and so is a double that is not
  // finite. Skipping one value does not cost the target its other values.
  ASSERT_TRUE(slide.set("integer", crdt::Value(std::int64_t{3})));
  ASSERT_TRUE(slide.set("infinite", crdt::Value(std::numeric_limits<double>::infinity())));
  ASSERT_TRUE(slide.set("kept", crdt::Value(2.5)));
  doc.commit();
  auto projection = props::project(doc);
  ASSERT_EQ(projection.size(), 1u);
  EXPECT_EQ(projection.at(Target::slide(1)), (tsr_model::props::KeyMap{{"kept", PropValue::number(2.5)}}));
}

TEST(PropertyProjection, TheCanonicalKeyWinsOverAnotherOfTheSameTarget) {
  crdt::Doc doc;
  auto root = doc.map("props");
  // All three keys read as slide 5. The canonical one is written between the other two, so neither
  // "first wins" nor "last wins" would give the expected value.
  ASSERT_TRUE(doc.map_at(*root.child("slide:05", crdt::ContainerKind::Map)).set("a", crdt::Value("other")));
  ASSERT_TRUE(doc.map_at(*root.child("slide:5", crdt::ContainerKind::Map)).set("a", crdt::Value("canonical")));
  ASSERT_TRUE(doc.map_at(*root.child("slide:+5", crdt::ContainerKind::Map)).set("a", crdt::Value("plus")));
  doc.commit();
  EXPECT_EQ(props::project(doc).at(Target::slide(5)).at("a"), PropValue::text("canonical"));
}

// Reading is looser than writing: "slide:+5" and "slide:05" are both accepted as slide 5. Ids must
// fit in 64 bits without a sign, and 18446744073709551616 is 2 to the power of 64, one too many.
TEST(PropertyProjection, KeyReaders) {
  struct Case {
    const char* text;
    std::optional<Target> target;  // none: the error below
    const char* error;
  };
  const Case cases[] = {
      {"deck", Target::deck(), ""},
      {"slide:12", Target::slide(12), ""},
      {"element:0", Target::element(0), ""},
      {"slide:+5", Target::slide(5), ""},
      {"slide:05", Target::slide(5), ""},
      {"item:slide:12:effects:7", Target::item_of(Owner::slide(12), Collection::Effects, 7), ""},
      {"item:deck:comments:5", Target::item_of(Owner::deck(), Collection::Comments, 5), ""},
      {"slide:x", std::nullopt, "invalid property owner id"},
      {"slide:", std::nullopt, "invalid property owner id"},
      {"slide:18446744073709551616", std::nullopt, "invalid property owner id"},
      {"page:3", std::nullopt, "invalid property owner kind"},
      {"deck:1", std::nullopt, "invalid property owner kind"},
      {"slides", std::nullopt, "invalid property owner"},
      {"item:slide:1:colors:2", std::nullopt, "unknown collection"},
      {"item:effects", std::nullopt, "invalid item key"},
      {"item:x:effects", std::nullopt, "invalid collection key"},
      {"item:slide:1:effects:", std::nullopt, "invalid item id"},
      {"item:slide:1:effects:-", std::nullopt, "invalid item id"},
      {"item:slide:1:effects:+", std::nullopt, "invalid item id"},
      {"item:slide:x:effects:2", std::nullopt, "invalid property owner id"},
  };
  for (const auto& c : cases) {
    auto read = props::read_target(c.text);
    if (c.target) {
      ASSERT_TRUE(read) << c.text << ": " << read.error().display();
      EXPECT_EQ(*read, *c.target) << c.text;
    } else {
      ASSERT_FALSE(read) << c.text;
      EXPECT_EQ(read.error(), Error::invalid(c.error)) << c.text;
    }
  }
  // An item key is "item:", the key of its collection and the item's id, joined by colons. The
  // collection key in the middle has the form that order_key writes and read_collection reads.
  EXPECT_EQ(props::target_key(Target::item_of(Owner::slide(12), Collection::Effects, 7)), "item:slide:12:effects:7");
  EXPECT_EQ(props::order_key(Owner::element(3), Collection::CodeMarks), "element:3:code-marks");
  EXPECT_EQ(props::read_collection("deck:keyframes"), (std::pair{Owner::deck(), Collection::Keyframes}));
}

// targets_comments() judges raw operations and is stricter than read_target(): the owner must be a
// slide, both ids must be above zero and the key must be in canonical form.
// "item:slide:+4:comments:5" is readable as a target but is refused here.
TEST(PropertyProjection, CommentData) {
  struct Case {
    const char* key;
    bool comments;
  };
  const Case cases[] = {
      {"item:slide:4:comments:5", true},
      {"item:slide:0:comments:5", false},
      {"item:deck:comments:5", false},
      {"item:slide:+4:comments:5", false},
      {"item:slide:4:comments:0", false},
      {"item:slide:4:effects:5", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(props::targets_comments({"05:props", "map_set", c.key}), c.comments) << c.key;
    // The same target seen from inside its map. The operation's key is now only the property name,
    // so the target has to be found in the container's id.
    EXPECT_EQ(props::targets_comments({crdt::ContainerId::root("props", crdt::ContainerKind::Map)
                                           .child(c.key, crdt::ContainerKind::Map)
                                           .repr(),
                                       "map_set", "text"}),
              c.comments)
        << c.key << " (child)";
  }
  EXPECT_TRUE(props::targets_comments({"06:orders", "map_set", "slide:4:comments"}));
  EXPECT_FALSE(props::targets_comments({"06:orders", "map_set", "deck:comments"}));
  // The key alone is not enough: the same text counts under "orders" but not under "blocks".
  EXPECT_FALSE(props::targets_comments({"06:blocks", "map_set", "slide:4:comments"}));
  EXPECT_TRUE(props::is_comment(Target::slide(4), "@comments"));
  EXPECT_FALSE(props::is_comment(Target::slide(4), "@effects"));
  // is_comment() works on a parsed target and also accepts comments owned by the deck, which
  // targets_comments() refuses.
  EXPECT_TRUE(props::is_comment(Target::item_of(Owner::deck(), Collection::Comments, 1), "text"));
}

TEST(PropertyProjection, RestoringCommentsDropsRepeatedIds) {
  crdt::Doc doc;
  const auto reply = Target::item_of(Owner::slide(4), Collection::Comments, 5);
  ASSERT_TRUE(props::apply(doc, reply, "text", PropValue::text("first")));
  const std::uint64_t ids[] = {5};
  ASSERT_TRUE(props::apply_order(doc, Owner::slide(4), Collection::Comments, ids));
  doc.commit();
  // The state to return to: one comment with one property. The writes below change that property,
  // add another to the same comment and add a second comment.
  auto saved = props::comments(doc);
  EXPECT_EQ(saved.entries.at("item:slide:4:comments:5").at("text"), crdt::Value("first"));

  ASSERT_TRUE(props::apply(doc, reply, "text", PropValue::text("changed")));
  ASSERT_TRUE(props::apply(doc, reply, "resolved", PropValue::boolean(true)));
  ASSERT_TRUE(props::apply(doc, Target::item_of(Owner::slide(4), Collection::Comments, 6), "text",
                           PropValue::text("new")));
  const std::uint64_t more[] = {5, 6};
  ASSERT_TRUE(props::apply_order(doc, Owner::slide(4), Collection::Comments, more));
  doc.commit();
  saved.orders["slide:4:comments"] = {5, 5};  // as concurrent inserts leave it
  ASSERT_TRUE(props::restore_comments(doc, saved));
  doc.commit();
  auto now = props::comments(doc);
  // The doubled 5 is written back once, and 6, which was added after the save, leaves the order.
  EXPECT_EQ(now.orders.at("slide:4:comments"), (std::vector<std::uint64_t>{5}));
  // Restoring replaces the entry as a whole: the text is "first" again, and "resolved", which the
  // saved state did not have, is removed.
  EXPECT_EQ(now.entries.at("item:slide:4:comments:5"),
            (std::map<std::string, crdt::Value>{{"text", crdt::Value("first")}}));
  // The newer comment loses its properties but its map stays, so look for an empty entry here and
  // not for a missing one.
  EXPECT_TRUE(now.entries.at("item:slide:4:comments:6").empty());
}

}  // namespace
