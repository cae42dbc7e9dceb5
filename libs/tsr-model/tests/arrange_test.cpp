/*
 * Checks the geometry, stacking, guides, locking, placement and style copying behind the arrange
 * commands. The geometry and restacking functions work on plain rectangles and id lists and return
 * offsets or a new order, leaving their input alone. The other functions read or write a property
 * store, where a default is mostly expressed by having no property at all. Their writes report
 * whether something changed, and several tests use undo to show that one command is one history
 * step.
 */
#include "tsr_model/arrange.hpp"

#include <cmath>
#include <limits>

#include "tsr_model/groups.hpp"

#include <gtest/gtest.h>

namespace tsr_model::arrange {
namespace {

using props::Collection;
using props::Owner;
using props::Props;
using props::Target;
using Ids = std::vector<std::uint64_t>;

TEST(Arrange, NamesRoundTrip) {
  for (Align a :
       {Align::Left, Align::Center, Align::Right, Align::Top, Align::Middle, Align::Bottom}) {
    // Reading the id back must give the same value, so the two directions can't drift apart.
    EXPECT_EQ(align_from_id(id(a)), a) << id(a);
  }
  EXPECT_EQ(title(Align::Middle), "Middle");
  EXPECT_EQ(title(ZMove::Front), "Bring to Front");
  EXPECT_EQ(title(ZMove::Backward), "Send Backward");
  EXPECT_EQ(zmove_from_id("back"), ZMove::Back);
  EXPECT_EQ(axis_from_id("vertical"), Axis::Vertical);
  EXPECT_EQ(title(Axis::Horizontal), "Horizontal");
  // Ids are matched exactly: neither a leading space nor a capital letter is forgiven.
  EXPECT_FALSE(align_from_id(" left"));
  EXPECT_FALSE(zmove_from_id("Front"));
}

TEST(Arrange, AlignAndUnion) {
  // Edges are left, top, right, bottom, so this is 200 wide and 100 high with its centre at x =
  // 200. Centring it in a 1920 wide frame moves it by 960 - 200 = 760, and aligning moves one axis
  // only.
  const std::vector<Rect> one = {{100, 50, 300, 150}};
  EXPECT_EQ(align(one, Align::Center, {0, 0, 1920, 1080}), (std::vector<Offset>{{760, 0}}));
  // The bottom edge goes from 150 to 1080, which is 930 down.
  EXPECT_EQ(align(one, Align::Bottom, {0, 0, 1920, 1080}), (std::vector<Offset>{{0, 930}}));
  EXPECT_EQ(align(one, Align::Right, {0, 0, 1920, 1080}), (std::vector<Offset>{{1620, 0}}));
  // A NaN edge is passed over and the other rectangle supplies that side: left comes from the
  // first, right from the second, bottom from the first.
  const std::vector<Rect> rects = {{0, 10, 5, 20}, {NAN, 0, 50, NAN}};
  EXPECT_EQ(union_(rects), (Rect{0, 0, 50, 20}));
  // With no rectangles there is no union, rather than a rectangle of zeros that could be taken for
  // a real one.
  EXPECT_FALSE(union_({}));
}

TEST(Arrange, Distribute) {
  // Offsets come back in input order although the work is done by centre: 5, 25, 105. The gap is
  // (110 - 0 - 30) / 2 = 40, so the middle one lands at 10 + 40 = 50 and moves by 30. The outer
  // two stay put.
  const std::vector<Rect> spread = {{0, 0, 10, 10}, {100, 0, 110, 10}, {20, 0, 30, 10}};
  EXPECT_EQ(distribute(spread, Axis::Horizontal), (std::vector<Offset>{{0, 0}, {0, 0}, {30, 0}}));
  const std::vector<Rect> overlapping = {{0, 0, 60, 10}, {10, 0, 70, 10}, {20, 0, 80, 10}};
  // gap = (80 - 0 - 180) / 2 = -50
  EXPECT_EQ(distribute(overlapping, Axis::Horizontal),
            (std::vector<Offset>{{0, 0}, {0, 0}, {0, 0}}));
  const std::vector<Rect> pushed = {{0, 0, 10, 60}, {0, 50, 10, 70}, {0, 20, 10, 80}};
  // by centre 0, 2, 1; gap = (70 - 0 - 140) / 2 = -35; the middle one lands at 0 + 60 - 35 = 25
  EXPECT_EQ(distribute(pushed, Axis::Vertical), (std::vector<Offset>{{0, 0}, {0, 0}, {0, 5}}));
  const std::vector<Rect> ties = {
      {0, 0, 10, 10}, {40, 0, 50, 10}, {40, 0, 50, 10}, {90, 0, 100, 10}};
  // Equal centres keep input order: gap 20, the second lands at 30, the third at 60.
  EXPECT_EQ(distribute(ties, Axis::Horizontal),
            (std::vector<Offset>{{0, 0}, {-10, 0}, {20, 0}, {0, 0}}));
  const std::vector<Rect> nan_centre = {{NAN, 0, 10, 10}, {0, 0, 10, 10}, {50, 0, 60, 10}};
  const auto moved = distribute(nan_centre, Axis::Horizontal);
  EXPECT_EQ(moved[1], (Offset{0, 0})) << "a NaN centre sorts last, so the finite first one stays";
  // Two rectangles are both outer ones, so there is nothing between them to move.
  const std::vector<Rect> two = {{0, 0, 1, 1}, {5, 5, 6, 6}};
  EXPECT_EQ(distribute(two, Axis::Horizontal), (std::vector<Offset>{{0, 0}, {0, 0}}));
}

TEST(Arrange, Restack) {
  const Ids order = {1, 2, 3, 4, 5};
  struct Case {
    Ids selected;
    ZMove move;
    Ids result;
  };
  // Later in the list means nearer the front. A selection moves as a block past one neighbour, as
  // 1 and 2 do past 3, and stays where it is when already at that end. Selected ids keep their
  // stacking order, not the order they were picked in: {4, 2} sent back gives 2, 4.
  const Case cases[] = {
      {{5}, ZMove::Forward, {1, 2, 3, 4, 5}},  {{1, 2}, ZMove::Forward, {3, 1, 2, 4, 5}},
      {{2, 4}, ZMove::Front, {1, 3, 5, 2, 4}}, {{4, 2}, ZMove::Back, {2, 4, 1, 3, 5}},
      {{1}, ZMove::Backward, {1, 2, 3, 4, 5}}, {{4, 5}, ZMove::Backward, {1, 2, 4, 5, 3}},
      {{}, ZMove::Front, {1, 2, 3, 4, 5}},
  };
  for (const auto& c : cases) EXPECT_EQ(restack(order, c.selected, c.move), c.result) << id(c.move);
  // A selected id that isn't in the order is not added to it.
  EXPECT_TRUE(restack({}, Ids{1}, ZMove::Forward).empty());
}

TEST(Arrange, StackingValuesAndWriting) {
  Props store;
  const Ids doc = {1, 2, 3, 4, 5};
  // Values are needed only where the stacking departs from document order; equal values fall back
  // to that order, so the untouched document needs nothing but zeros.
  EXPECT_EQ(z_values(doc, doc), (std::vector<std::pair<std::uint64_t, std::int64_t>>{
                                    {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}));
  // The order is now 1, 3, 4, 5, 2. Raising element 2 to 1 is enough, since the others still
  // follow the document.
  const Ids front = restack(doc, Ids{2}, ZMove::Front);
  EXPECT_TRUE(write_order(store, doc, front));
  for (std::uint64_t id : doc) {
    // Zero is stored as no property, which keeps untouched elements free of "z".
    EXPECT_EQ(store.get(Target::element(id), "z"),
              id == 2 ? std::optional(props::PropValue::number(1)) : std::nullopt)
        << id;
  }
  EXPECT_EQ(stack_order(store, doc), front);
  // Sending 4 to the back gives it -1, so the four others can stay at 0 instead of all being
  // raised.
  const Ids back = restack(doc, Ids{4}, ZMove::Back);
  EXPECT_EQ(z_values(doc, back), (std::vector<std::pair<std::uint64_t, std::int64_t>>{
                                     {4, -1}, {1, 0}, {2, 0}, {3, 0}, {5, 0}}));
  EXPECT_TRUE(write_order(store, doc, doc)) << "every z removed again";
  EXPECT_FALSE(write_order(store, doc, doc)) << "nothing left to change";
  // Ids unknown to the document get 0 as well.
  EXPECT_TRUE(z_values({}, Ids{7, 8}) ==
              (std::vector<std::pair<std::uint64_t, std::int64_t>>{{7, 0}, {8, 0}}));
  // The line above the undo starts from a store without any "z", so undoing must give back plain
  // document order.
  EXPECT_TRUE(write_order(store, doc, back));
  store.undo();
  EXPECT_EQ(stack_order(store, doc), doc) << "one undo step takes back the whole order";
}

TEST(Arrange, StackingAndDepthReadings) {
  struct Case {
    props::PropValue value;
    std::int64_t z;
    float depth;
  };
  using props::PropValue;
  // "z" is a whole number rounded half away from zero, so 2.5 gives 3 and -2.5 gives -3, while
  // "depth" keeps its fraction. Text is trimmed and parsed. Unreadable text, booleans and infinity
  // count as 0. At 1e300 "z" stops at the largest 64-bit value, but "depth" falls to 0 because a
  // float can't hold the number.
  const Case cases[] = {
      {PropValue::number(2.5), 3, 2.5f},
      {PropValue::number(-2.5), -3, -2.5f},
      {PropValue::text(" 4.4 "), 4, 4.4f},
      {PropValue::text("x"), 0, 0},
      {PropValue::boolean(true), 0, 0},
      {PropValue::number(INFINITY), 0, 0},
      {PropValue::number(1e300), std::numeric_limits<std::int64_t>::max(), 0},
  };
  for (const auto& c : cases) {
    // A fresh store for each case keeps one value from showing through in the next.
    Props store;
    store.set(Target::element(1), "z", c.value);
    store.set(Target::element(1), "depth", c.value);
    EXPECT_EQ(z_of(store, 1), c.z) << c.value.display();
    EXPECT_EQ(depth_of(store, Target::element(1)), c.depth) << c.value.display();
  }
  EXPECT_EQ(z_of(Props{}, 1), 0);
}

TEST(Arrange, Guides) {
  Props store;
  // Positions are rounded, sorted and freed of duplicates before they are stored: 10.6 and 10.5
  // both become 11, leaving 3, 10 and 11.
  const std::vector<float> positions = {10.4f, 10.6f, 3, 10.5f};
  EXPECT_TRUE(set_guides(store, Axis::Horizontal, positions));
  EXPECT_EQ(store.get(Target::deck(), "guides.horizontal"), props::PropValue::text("3,10,11"));
  EXPECT_EQ(guides(store, Axis::Horizontal), (std::vector<float>{3, 10, 11}));
  EXPECT_TRUE(guides(store, Axis::Vertical).empty());
  // Setting no guides removes the property instead of storing an empty text, and still counts as a
  // change.
  EXPECT_TRUE(set_guides(store, Axis::Horizontal, {}));
  EXPECT_FALSE(store.get(Target::deck(), "guides.horizontal"));
  // Reading is more lenient than writing: pieces that aren't numbers are skipped, the empty one
  // after the last comma included, and the rest keep their order and fractions.
  store.set(Target::deck(), "guides.vertical", props::PropValue::text("3, x ,7,+2.5,"));
  EXPECT_EQ(guides(store, Axis::Vertical), (std::vector<float>{3, 7, 2.5f}));
  // A plain number in the store reads as a single guide.
  store.set(Target::deck(), "guides.vertical", props::PropValue::number(42));
  EXPECT_EQ(guides(store, Axis::Vertical), (std::vector<float>{42}));
}

TEST(Arrange, LockAndVisibilityThroughGroups) {
  Props store;
  // Groups share the id space of elements and are told apart by this bit, so they can take
  // properties and parents the same way.
  const std::uint64_t inner = groups::kGroupBit | 1, outer = groups::kGroupBit | 2;
  groups::set_parent(store, 7, inner);
  groups::set_parent(store, inner, outer);
  EXPECT_EQ(visibility(store, 7), "visible");
  store.set(Target::element(inner), "visibility", props::PropValue::text("hidden"));
  EXPECT_EQ(visibility(store, 7), "hidden");
  EXPECT_FALSE(is_visible(store, 7));
  // The outer group's "removed" prevails over the "hidden" of the group inside it.
  store.set(Target::element(outer), "visibility", props::PropValue::text("removed"));
  EXPECT_EQ(visibility(store, 7), "removed");
  store.set(Target::element(outer), "visibility", props::PropValue::text("free"));
  EXPECT_EQ(visibility(store, 7), "hidden") << "the legacy text counts for nothing here";

  EXPECT_FALSE(is_locked(store, 7));
  // The lock reaches element 7 through two levels of groups, while element 8, which has no parent,
  // stays unlocked. Both the text "true" and the number 1 count as locked.
  store.set(Target::element(outer), "locked", props::PropValue::text("true"));
  EXPECT_TRUE(is_locked(store, 7));
  EXPECT_FALSE(is_locked(store, 8));
  store.set(Target::element(8), "locked", props::PropValue::number(1));
  EXPECT_TRUE(is_locked(store, 8));
}

TEST(Arrange, SwitchingPlacement) {
  Props store;
  const Target e = Target::element(1);
  // A position without a placement doesn't make an element free; this one is left over and must go
  // when the element is freed.
  store.set(e, "x", props::PropValue::number(5));
  EXPECT_FALSE(set_free(store, 1, false)) << "already in the layout";
  EXPECT_TRUE(set_free(store, 1, true));
  EXPECT_EQ(store.get(e, "placement"), props::PropValue::text("free"));
  EXPECT_FALSE(store.get(e, "x")) << "a freshly freed element starts from its layout position";
  EXPECT_FALSE(set_free(store, 1, true));
  store.set(e, "x", props::PropValue::number(9));
  // Going back to the layout removes the placement and the position rather than storing a default.
  EXPECT_TRUE(set_free(store, 1, false));
  EXPECT_FALSE(store.get(e, "placement"));
  EXPECT_FALSE(store.get(e, "x"));

  store.set(e, "visibility", props::PropValue::text("free"));
  store.set(e, "x", props::PropValue::number(9));
  EXPECT_TRUE(set_free(store, 1, true)) << "the legacy form is converted even without a change";
  EXPECT_FALSE(store.get(e, "visibility"));
  EXPECT_EQ(store.get(e, "x"), props::PropValue::number(9)) << "still free: the position stays";
}

TEST(Arrange, MigratingLegacyPlacement) {
  Props store;
  store.set(Target::element(1), "visibility", props::PropValue::text("free"));
  store.set(Target::element(2), "visibility", props::PropValue::text("free"));
  // An explicit placement wins over the old text in "visibility", which is dropped all the same.
  store.set(Target::element(2), "placement", props::PropValue::text("layout"));
  store.set(Target::element(3), "visibility", props::PropValue::text("hidden"));
  const auto history = store.history_len();
  EXPECT_TRUE(migrate_placement(store));
  EXPECT_EQ(store.get(Target::element(1), "placement"), props::PropValue::text("free"));
  EXPECT_EQ(store.get(Target::element(2), "placement"), props::PropValue::text("layout"));
  EXPECT_FALSE(store.get(Target::element(2), "visibility"));
  EXPECT_EQ(store.get(Target::element(3), "visibility"), props::PropValue::text("hidden"));
  EXPECT_EQ(store.history_len(), history) << "outside undo";
  // The first run left nothing to convert, so a second one reports no change.
  EXPECT_FALSE(migrate_placement(store));
}

TEST(Arrange, StyleKeys) {
  // A dotted key counts through the name before its dot, as in "shadow.color". The match is on
  // whole names, so "shadows" and "fills.x" fail although "shadow" and "fill" are style. "make-3d"
  // itself is not style, but its settings are.
  for (std::string_view key :
       {"shadow.color", "mask", "make-3d.roughness", "prototype.make-3d", "@effects", "@emphasis",
        "font", "highlight-skew", "fill", "animate-in.duration"}) {
    EXPECT_TRUE(is_style_key(key)) << key;
  }
  for (std::string_view key :
       {"x", "placement", "make-3d", "shadows", "@comments", "width", "fills.x"}) {
    EXPECT_FALSE(is_style_key(key)) << key;
  }
}

TEST(Arrange, CopyAndPasteStyle) {
  using props::PropValue;
  Props store;
  const Owner source = Owner::element(1), dest = Owner::element(2);
  store.set(Target::element(1), "color", PropValue::text("#f00"));
  store.set(Target::element(1), "x", PropValue::number(3));
  auto effect =
      store.insert_item(source, Collection::Effects, 0, {{"kind", PropValue::text("blur")}});
  ASSERT_TRUE(effect);
  // The target gets a property and items that the source lacks, to show that pasting replaces a
  // style instead of merging into it.
  store.set(Target::element(2), "bold", PropValue::boolean(true));
  store.set(Target::element(2), "y", PropValue::number(4));
  auto old_effect =
      store.insert_item(dest, Collection::Effects, 0, {{"kind", PropValue::text("glow")}});
  auto old_emphasis =
      store.insert_item(dest, Collection::Emphasis, 0, {{"kind", PropValue::text("pulse")}});
  ASSERT_TRUE(old_effect && old_emphasis);

  const Style style = copy_style(store, 1);
  // "x" is left behind as position. The effect list shows up as the property "@effects", while the
  // effect itself travels in items.
  ASSERT_EQ(style.props.size(), 2u);
  EXPECT_EQ(style.props[0].first, "@effects");
  EXPECT_EQ(style.props[1].first, "color");
  ASSERT_EQ(style.items.size(), 1u);
  EXPECT_EQ(style.items[0].id, *effect);

  const Ids targets = {2};
  paste_style(store, style, targets);
  // The pasted effect keeps the id it had on the source; items are addressed through their owner,
  // so both elements can hold the same id.
  EXPECT_EQ(store.items(dest, Collection::Effects), (Ids{*effect}));
  EXPECT_TRUE(store.items(dest, Collection::Emphasis).empty());
  EXPECT_EQ(store.get(Target::item_of(dest, Collection::Effects, *effect), "kind"),
            PropValue::text("blur"));
  // Clearing the list also removes the properties of the item that was in it.
  EXPECT_FALSE(store.get(Target::item_of(dest, Collection::Emphasis, *old_emphasis), "kind"));
  EXPECT_FALSE(store.get(Target::element(2), "bold"));
  EXPECT_EQ(store.get(Target::element(2), "y"), PropValue::number(4)) << "position is not style";
  EXPECT_EQ(store.get(Target::element(2), "color"), PropValue::text("#f00"));

  store.undo();
  EXPECT_EQ(store.get(Target::element(2), "bold"), PropValue::boolean(true))
      << "one undo step takes it all back";
  EXPECT_EQ(store.items(dest, Collection::Effects), (Ids{*old_effect}));
  EXPECT_EQ(store.items(dest, Collection::Emphasis), (Ids{*old_emphasis}));
  // Brings back the pasted style, so that the empty one has something to clear.
  store.redo();
  paste_style(store, Style{}, targets);
  EXPECT_TRUE(store.items(dest, Collection::Effects).empty())
      << "an empty style clears the effects too";
  EXPECT_FALSE(store.get(Target::element(2), "color"));
}

}  // namespace
}  // namespace tsr_model::arrange
