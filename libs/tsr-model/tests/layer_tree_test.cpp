/*
 * Checks the tree of layers that arises when elements and groups name a parent group in the
 * property store. A slide's list of ids gives the stacking from back to front, and Tree combines
 * it with the parent links, so group order is derived from the members. Tests link nodes, call an
 * operation such as group, ungroup or move_nodes, then read back parents, children and the
 * stacking order. Refused operations are checked as well, in several places through the store's
 * revision. Later tests cover fresh group ids and links that cross slides.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "tsr_model/arrange.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/groups.hpp"

namespace tsr_model::groups {
namespace {

using props::Props;
using props::PropValue;
using props::Target;
using Ids = std::vector<std::uint64_t>;

// Group ids share one number space with element ids and are told apart by this bit. Small offsets
// keep the expected lists readable.
constexpr std::uint64_t G1 = kGroupBit + 1;
constexpr std::uint64_t G2 = kGroupBit + 2;
constexpr std::uint64_t G3 = kGroupBit + 3;

void link(Props& store, std::uint64_t id, std::uint64_t parent) {
  ASSERT_TRUE(set_parent(store, id, parent));
}

TEST(LayerTree, FreshIdInLaneZero) {
  Props store;
  auto first = fresh_id(store);
  ASSERT_TRUE(first);
  // The bit alone is never handed out here; the first id is one above it.
  EXPECT_EQ(*first, kGroupBit + 1);
  // Ids in use (elements, item owners and parents) are passed over.
  store.set(Target::element(kGroupBit + 2), "layer-name", PropValue::text("g"));
  link(store, 10, kGroupBit + 3);
  EXPECT_EQ(fresh_id(store), kGroupBit + 4);
  // Handing out an id also moves the watermark to it, so the next search starts after it.
  EXPECT_EQ(store.allocation_watermarks().first, kGroupBit + 4);
  // A watermark below the group range starts at 2^62 + 1 again.
  Props other;
  other.set_group_watermark(5);
  EXPECT_EQ(fresh_id(other), kGroupBit + 1);
  // The search stops below 2^63.
  other.set_group_watermark((1ull << 63) - 2);
  // One id is left below the limit, and after it the search fails even though lower ids are free:
  // lane zero does not wrap.
  EXPECT_EQ(fresh_id(other), (1ull << 63) - 1);
  auto exhausted = fresh_id(other);
  ASSERT_FALSE(exhausted);
  EXPECT_EQ(exhausted.error(), kGroupLaneExhausted);
}

TEST(LayerTree, FreshIdStaysInItsLaneAndWraps) {
  // A lane holds 2^44 ids. The lower end belongs to it and the upper end is the first id of the
  // next lane.
  const std::uint64_t lo = kGroupBit + (3ull << 44);
  const std::uint64_t hi = kGroupBit + (4ull << 44);
  Props store;
  store.set_id_lane(3);
  EXPECT_EQ(fresh_id(store), lo);  // watermark outside the lane
  EXPECT_EQ(fresh_id(store), lo + 1);
  store.set_group_watermark(hi - 2);
  EXPECT_EQ(fresh_id(store), hi - 1);
  // At the lane's end the search wraps to its start, skipping used ids.
  store.set(Target::element(lo), "x", PropValue::number(1));
  // The id lo + 1 was handed out before but nothing was stored under it, so it is free again. Ids
  // count as used through what the store holds, so a caller must write to a new id before the
  // watermark comes round again.
  EXPECT_EQ(fresh_id(store), lo + 1);
  EXPECT_EQ(store.allocation_watermarks().first, lo + 1);
}

TEST(LayerTree, TreeOrdersGroupsByTheirBackmostMember) {
  Props store;
  // Slide 1 2 3 4; 2 and 4 in G1, G2 inside G1 holding 3.
  link(store, 2, G1);
  link(store, 4, G1);
  link(store, 3, G2);
  link(store, G2, G1);
  const Ids slide{1, 2, 3, 4};
  const Tree tree(store, slide);
  // G1 stands where its backmost member, 2, stands in the slide, hence after 1. Inside G1, G2
  // takes the place of 3 and so lies between 2 and 4.
  EXPECT_EQ(tree.children(std::nullopt), (Ids{1, G1}));
  EXPECT_EQ(tree.children(G1), (Ids{2, G2, 4}));
  // Each group comes directly before its contents, depth first.
  EXPECT_EQ(tree.nodes(std::nullopt), (Ids{1, G1, 2, G2, 3, 4}));
  EXPECT_EQ(tree.leaves(std::nullopt), (Ids{1, 2, 3, 4}));
  EXPECT_EQ(tree.leaves(G2), (Ids{3}));
  EXPECT_TRUE(tree.children(3).empty());
  // Element 3 goes because its ancestor G1 is also given, 99 because it is not in the tree, and
  // what is left takes tree order instead of the order given.
  EXPECT_EQ(tree.normalize(store, Ids{3, G1, 99, 1}), (Ids{1, G1}));
  EXPECT_EQ(members(slide, store, G1), (Ids{2, 3, 4}));
  // Element 3 pulls in the whole of its outermost group G1. The result follows the order of the
  // selection, so 1 comes last although it lies at the back.
  EXPECT_EQ(expand(store, slide, Ids{3, 1}), (Ids{2, 3, 4, 1}));
  EXPECT_EQ(expand(store, slide, Ids{G2}), (Ids{2, 3, 4}));  // its outermost group
  EXPECT_EQ(expand(store, slide, Ids{G1, 1}), (Ids{2, 3, 4, 1}));
  EXPECT_TRUE(expand(store, slide, Ids{G3}).empty());
}

TEST(LayerTree, CyclesEndAndEveryNodeAppearsOnce) {
  Props store;
  link(store, 1, G1);
  link(store, G1, G2);
  // This closes a loop between G1 and G2, so neither has a way up to the top level. Walking
  // parents or children without a guard would not end.
  link(store, G2, G1);
  link(store, 2, G2);
  const Tree tree(store, Ids{1, 2});
  auto nodes = tree.nodes(std::nullopt);
  // Sorted first because where a loop is broken open is not part of what is promised, only that
  // each node turns up once.
  std::ranges::sort(nodes);
  EXPECT_EQ(nodes, (Ids{1, 2, G1, G2}));
  EXPECT_EQ(tree.leaves(std::nullopt).size(), 2u);
}

TEST(LayerTree, LayoutsLabelsAndFlow) {
  Props store;
  link(store, 1, G1);
  link(store, 2, G2);
  link(store, 3, G2);
  link(store, G2, G3);
  store.set(Target::element(G2), "layout", PropValue::text("row"));
  store.set(Target::element(G3), "layout", PropValue::text("Row"));  // exact texts only
  store.set(Target::element(1), "layout", PropValue::text("grid"));  // not a group
  store.set(Target::element(G1), "layer-name", PropValue::text(" Title "));
  store.set(Target::element(G2), "layer-name", PropValue::text("  "));
  store.set(Target::element(G1), "scene-3d.enabled", PropValue::text("true"));
  store.set(Target::element(G2), "scene-3d.enabled", PropValue::text("yes"));
  EXPECT_EQ(layout_of(store, G2), Layout::Row);
  EXPECT_EQ(layout_of(store, G3), std::nullopt);
  EXPECT_EQ(layout_of(store, 1), std::nullopt);
  // Element 2 sits in a group with a layout, while 1 sits in G1, which has none and so is no
  // container.
  EXPECT_EQ(container_of(store, 2), G2);
  EXPECT_EQ(container_of(store, 1), std::nullopt);
  // A label keeps its surrounding spaces, but a name made up of spaces counts as no name.
  EXPECT_EQ(label(store, G1), " Title ");
  EXPECT_EQ(label(store, G2), std::nullopt);
  EXPECT_TRUE(scene_enabled(store, G1));
  EXPECT_FALSE(scene_enabled(store, G2));
  EXPECT_FALSE(scene_enabled(store, G3));
  EXPECT_EQ(id(Layout::Grid), "grid");

  // G1 has no layout, so its element appears on its own. G2 has one and becomes a single unit with
  // its members inside. G3, above it, has no valid layout and leaves no trace.
  const std::vector<Flow> expected{
      Flow{Flow::Element, 1, {}},
      Flow{Flow::Group, G2, {Flow{Flow::Element, 2, {}}, Flow{Flow::Element, 3, {}}}},
  };
  EXPECT_EQ(flow(store, Ids{1, 2, 3}), expected);
}

TEST(LayerTree, MoveTargets) {
  Props store;
  link(store, 1, G1);
  link(store, 2, G1);
  link(store, 3, G2);  // G2 has no layout
  store.set(Target::element(G1), "layout", PropValue::text("column"));
  const Ids slide{1, 2, 3, 4};
  // Both members of the column G1 are selected, so G1 moves as a whole and its layout stays
  // intact.
  EXPECT_EQ(move_targets(store, slide, Ids{1, 2, 4}), (Ids{G1, 4}));
  // Only one of G1's two members is selected, so it is moved by itself. G2 is fully selected, but
  // without a layout it is not put in place of 3.
  EXPECT_EQ(move_targets(store, slide, Ids{1, 3}), (Ids{1, 3}));
}

TEST(LayerTree, Group) {
  Props store;
  link(store, 2, G1);
  link(store, 3, G1);
  link(store, 4, G2);
  const Ids slide{1, 2, 3, 4, 5};
  struct Refused {
    Ids selected;
    const char* why;
  };
  const Refused refused[] = {
      {{1}, "single element"},
      {{2, 4}, "different groups"},
      {{G1, 2}, "a group and its own member count as one"},
      {{99, 1}, "an id not on the slide is dropped"},
  };
  for (const auto& r : refused) {
    // An unchanged revision shows that a refusal wrote nothing at all, not just that the parents
    // look the same.
    const auto revision = store.revision();
    auto got = group(store, slide, r.selected);
    ASSERT_TRUE(got) << r.why;
    EXPECT_EQ(*got, std::nullopt) << r.why;
    EXPECT_EQ(store.revision(), revision) << r.why;
  }
  // The locked element is dropped, which leaves one candidate, too few for a group.
  store.set(Target::element(5), "locked", PropValue::boolean(true));
  EXPECT_EQ(group(store, slide, Ids{1, 5}).value(), std::nullopt);

  // A group, one of its members and a sibling: the new group holds the group
  // and the sibling and keeps their parent (the top level).
  auto made = group(store, slide, Ids{G1, 2, 1});
  // There are two layers to test: the call may fail, or succeed without making a group. The id is
  // read just after both are checked.
  ASSERT_TRUE(made && *made);
  const std::uint64_t g = **made;
  EXPECT_TRUE(is_group(g));
  EXPECT_EQ(group_of(store, g), std::nullopt);
  EXPECT_EQ(group_of(store, 1), g);
  EXPECT_EQ(group_of(store, G1), g);
  EXPECT_EQ(Tree(store, slide).children(g), (Ids{1, G1}));
  // One undo step takes it back.
  store.undo();
  EXPECT_EQ(group_of(store, 1), std::nullopt);
  EXPECT_EQ(group_of(store, G1), std::nullopt);

  // An element and a group sharing a parent group: the new one takes it.
  link(store, G2, G3);
  link(store, 6, G3);
  // The parent shared by G2 and 6 is G3, so the new group goes between them and G3 instead of
  // rising to the top level.
  auto nested = group(store, Ids{1, 4, 6}, Ids{G2, 6});
  ASSERT_TRUE(nested && *nested);
  EXPECT_EQ(group_of(store, **nested), G3);
  EXPECT_EQ(group_of(store, 6), **nested);
}

TEST(LayerTree, GroupMakesMembersContiguous) {
  Props store;
  const Ids slide{1, 2, 3};
  auto made = group(store, slide, Ids{1, 3});
  ASSERT_TRUE(made && *made);
  // Element 2 lay between the two members. It ends up in front of them, since a group occupies one
  // unbroken run of the stack.
  EXPECT_EQ(arrange::stack_order(store, slide), (Ids{1, 3, 2}));
}

TEST(LayerTree, Ungroup) {
  Props store;
  link(store, 2, G1);
  link(store, 3, G1);
  link(store, G1, G2);
  link(store, 1, G2);
  store.set(Target::element(G1), "layer-name", PropValue::text("inner"));
  const Ids slide{1, 2, 3};
  // A group with no member on the slide is left alone.
  store.set(Target::element(G3), "layer-name", PropValue::text("empty"));
  EXPECT_TRUE(ungroup(store, slide, G3).empty());
  EXPECT_EQ(label(store, G3), "empty");
  // Inside a locked group nothing is released.
  store.set(Target::element(G2), "locked", PropValue::boolean(true));
  // The lock is on G2, the parent of G1, so locks further up count as well.
  EXPECT_TRUE(ungroup(store, slide, G1).empty());
  store.set(Target::element(G2), "locked", std::nullopt);

  EXPECT_EQ(ungroup(store, slide, G1), (Ids{2, 3}));
  // The released members move up to G1's own parent and not to the top level, and G1's properties
  // are deleted with it.
  EXPECT_EQ(group_of(store, 2), G2);
  EXPECT_EQ(group_of(store, 3), G2);
  EXPECT_TRUE(store.keys(Target::element(G1)).empty());
  EXPECT_EQ(arrange::stack_order(store, slide), (Ids{1, 2, 3}));
}

TEST(LayerTree, ResolveMove) {
  Props store;
  link(store, 2, G1);
  link(store, 3, G1);
  link(store, G2, G1);
  link(store, 4, G2);
  const Ids slide{1, 2, 3, 4, 5};
  const Tree tree(store, slide);
  ASSERT_EQ(tree.children(G1), (Ids{2, 3, G2}));
  EXPECT_FALSE(resolve_move(store, tree, Ids{G1}, G2, std::nullopt));  // below itself
  EXPECT_FALSE(resolve_move(store, tree, Ids{G1}, G1, std::nullopt));  // into itself
  EXPECT_FALSE(resolve_move(store, tree, Ids{99}, std::nullopt, std::nullopt));
  EXPECT_FALSE(resolve_move(store, tree, Ids{1}, 5, std::nullopt));  // not a group
  EXPECT_FALSE(resolve_move(store, tree, Ids{1}, G1, 5));            // 5 is not G1's child
  // The result holds the nodes to move and the sibling they go in front of.
  EXPECT_EQ(resolve_move(store, tree, Ids{1, 5}, G1, 2), (ResolvedMove{{1, 5}, 2}));
  // A sibling that moves itself passes the anchor on to the next one.
  EXPECT_EQ(resolve_move(store, tree, Ids{2, 1}, G1, 2), (ResolvedMove{{1, 2}, 3}));
  // The sibling after 3 is G2, which moves too, so no anchor is left and the nodes go to the end.
  EXPECT_EQ(resolve_move(store, tree, Ids{3, G2}, G1, 3), (ResolvedMove{{3, G2}, std::nullopt}));
  EXPECT_EQ(move_selection(store, tree, Ids{4, G2}, std::nullopt, std::nullopt), (Ids{G2}));

  // A lock blocks both directions: nothing enters the locked group and none of its members leaves.
  // The tree built earlier still fits, since the copy differs in the lock alone.
  Props locked = store;
  locked.set(Target::element(G1), "locked", PropValue::boolean(true));
  EXPECT_FALSE(resolve_move(locked, tree, Ids{1}, G1, std::nullopt));
  EXPECT_FALSE(resolve_move(locked, tree, Ids{2}, std::nullopt, std::nullopt));
}

TEST(LayerTree, MoveNodes) {
  Props store;
  link(store, 2, G1);
  link(store, 3, G2);
  store.set(Target::element(G1), "layer-name", PropValue::text("one"));
  const Ids slide{1, 2, 3};
  // Moving 1 into G2 before 3.
  EXPECT_TRUE(move_nodes(store, slide, Ids{1}, G2, 3));
  EXPECT_EQ(group_of(store, 1), G2);
  EXPECT_EQ(Tree(store, slide).children(G2), (Ids{1, 3}));
  // Entering G2 changes the stack too: 1 moves up to lie directly behind 3, which puts 2 at the
  // back.
  EXPECT_EQ(arrange::stack_order(store, slide), (Ids{2, 1, 3}));
  // The last member leaving G1 takes its properties away.
  EXPECT_TRUE(move_nodes(store, slide, Ids{2}, std::nullopt, std::nullopt));
  EXPECT_EQ(group_of(store, 2), std::nullopt);
  EXPECT_EQ(label(store, G1), std::nullopt);
  // Without an anchor the node goes to the end, so 2 now lies in front of G2.
  EXPECT_EQ(Tree(store, slide).children(std::nullopt), (Ids{G2, 2}));
  // Refused moves write nothing.
  const auto revision = store.revision();
  EXPECT_FALSE(move_nodes(store, slide, Ids{G2}, G2, std::nullopt));
  EXPECT_EQ(store.revision(), revision);
}

deck::Slide slide_of(std::uint64_t key, const Ids& ids) {
  deck::Slide slide;
  slide.key = key;
  std::size_t at = 1;
  for (auto id : ids) {
    deck::Element element;
    element.id = id;
    // Each element gets its own pair of block numbers, starting at 1 and moving up by one, so no
    // two elements share the same blocks.
    element.blocks = {at, at + 1};
    ++at;
    slide.elements.push_back(element);
  }
  return slide;
}

TEST(LayerTree, CrossSlideEdges) {
  Props store;
  link(store, 2, G1);
  link(store, 3, G1);
  link(store, 4, G1);
  const std::vector<deck::Slide> before{slide_of(10, {1, 2, 3, 4})};
  // Cut between 2 and 3: the new slide 20 takes 3 and 4.
  const std::vector<deck::Slide> after{slide_of(10, {1, 2}), slide_of(20, {3, 4})};
  using Edges = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
  // Each pair is an element and the parent it has been separated from. Element 2 stayed on slide
  // 10, so the group stays there and 3 and 4 are the ones whose links now cross.
  EXPECT_EQ(cross_slide_edges(store, before, after), (Edges{{3, G1}, {4, G1}}));
  // Nothing changed, or one slide after: no edges.
  EXPECT_TRUE(cross_slide_edges(store, after, after).empty());
  EXPECT_TRUE(cross_slide_edges(store, after, before).empty());
  // The group follows its members that stayed, wherever they are listed.
  const std::vector<deck::Slide> moved{slide_of(30, {2}), slide_of(10, {3, 4, 1})};
  EXPECT_EQ(cross_slide_edges(store, before, moved), (Edges{{2, G1}}));
}

}  // namespace
}  // namespace tsr_model::groups
