/*
 * Checks how pictures, video and similar elements are placed in their frames: fit mode and focus
 * point, crop insets, interactive crop editing, and masks, including masks taken from other
 * elements. The property tests put raw values into a Props store and read them back through the
 * framing functions, so they pin how percentages become fractions and what happens to bad input.
 * The crop editor tests work on plain boxes instead, where a drag or pan returns a new edit and
 * leaves the old one as it was. Insets and edges run left, top, right, bottom throughout.
 */
#include "tsr_model/framing.hpp"

#include "tsr_model/groups.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace tsr_model::framing {
namespace {

using deck::ElementKind;
using props::PropValue;
using props::Props;
using props::Target;
using tsr_blocks::MediaKind;
using Ids = std::vector<std::uint64_t>;

PropValue num(double v) { return PropValue::number(v); }
PropValue txt(std::string v) { return PropValue::text(std::move(v)); }

TEST(FramingFit, NamesKindsAndDefaults) {
  EXPECT_EQ(id(Fit::Stretch), "stretch");
  EXPECT_EQ(title(Fit::Fit), "Fit");
  // Surrounding spaces are trimmed but case counts, so the title "Fill" is refused where the id
  // "fit" passes.
  EXPECT_EQ(parse_fit("  fit "), Fit::Fit);
  EXPECT_EQ(parse_fit("Fill"), std::nullopt);
  EXPECT_EQ(parse_fit(""), std::nullopt);

  // The two columns go together: a kind that does not frame its content has no default fit either.
  struct Case { ElementKind kind; bool frames; std::optional<Fit> fit; };
  const Case cases[] = {
      {ElementKind::Image, true, Fit::Fill},
      {ElementKind::media_of(MediaKind::Video), true, Fit::Fill},
      {ElementKind::media_of(MediaKind::Webcam), true, Fit::Fit},
      {ElementKind::media_of(MediaKind::Screen), true, Fit::Fit},
      {ElementKind::media_of(MediaKind::WebPage), true, Fit::Stretch},
      {ElementKind::media_of(MediaKind::Model), false, std::nullopt},
      {ElementKind::Paragraph, false, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(frames(c.kind), c.frames) << c.kind.title();
    EXPECT_EQ(default_fit(c.kind), c.fit) << c.kind.title();
  }
}

TEST(FramingFit, ElementValueThenDeckDefault) {
  Props store;
  EXPECT_EQ(fit_of(store, 5, ElementKind::Image), Fit::Fill);
  store.set(Target::deck(), "element.fit", txt("stretch"));
  EXPECT_EQ(fit_of(store, 5, ElementKind::Image), Fit::Stretch);
  store.set(Target::element(5), "fit", txt(" fit "));
  EXPECT_EQ(fit_of(store, 5, ElementKind::Image), Fit::Fit);
  // The deck still holds "stretch" here, so a value that fails to parse on the element does not
  // fall through to the deck. Only a missing value does.
  store.set(Target::element(5), "fit", txt("zoom"));  // does not parse: the kind's default
  EXPECT_EQ(fit_of(store, 5, ElementKind::Image), Fit::Fill);
  // The deck default must not give a fit to a kind that has none.
  EXPECT_EQ(fit_of(store, 5, ElementKind::Table), std::nullopt);

  EXPECT_EQ(focus_of(store, 5), (std::pair{0.5f, 0.5f}));
  // Each axis is looked up by itself. The x axis takes the deck's 20 percent as 0.2, while the
  // element's own 250 for y is limited to 1.0.
  store.set(Target::deck(), "element.fit.x", num(20));
  store.set(Target::element(5), "fit.y", num(250));
  EXPECT_EQ(focus_of(store, 5), (std::pair{0.2f, 1.0f}));
}

TEST(FramingCrop, ReadsLimitedInsets) {
  struct Case { std::vector<std::pair<std::string, PropValue>> stored; Insets want; };
  // Left and top are limited first, to 0..0.99, and right and bottom get what remains below 0.99.
  // With left 70 and right 50, right shrinks to 0.99 - 0.70 = 0.29; with top 120, top becomes 0.99
  // and bottom gets 0. Text that reads as a number counts as one, while "x" and negatives become
  // 0.
  const Case cases[] = {
      {{{"crop.left", num(70)}, {"crop.right", num(50)}}, {0.70f, 0, 0.99f - 0.70f, 0}},
      {{{"crop.top", num(120)}, {"crop.bottom", num(30)}}, {0, 0.99f, 0, 0}},
      {{{"crop.left", num(-5)}, {"crop.top", txt("12.5")}, {"crop.right", txt("x")}}, {0, 0.125f, 0, 0}},
      {{}, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    Props store;
    for (const auto& [key, v] : c.stored) store.set(Target::element(1), key, v);
    const auto got = crop_of(store, 1);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(got[i], c.want[i]) << i;
    EXPECT_EQ(has_crop(store, 1), c.want != Insets{}) << c.stored.size();
  }
  Props store;
  store.set(Target::element(1), "crop.left", num(70));
  store.set(Target::element(1), "crop.right", num(50));
  EXPECT_NEAR(crop_of(store, 1)[2], 0.29f, 1e-6);
}

TEST(FramingCrop, WritesRoundedPercentages) {
  Props store;
  const Target t = Target::element(3);
  store.set(t, "crop.top", num(10));
  store.set(t, "crop.bottom", num(10));
  // The result tells whether the store changed. Left 0.123456 is stored as 12.35, right 1.5 is
  // limited to 99, and the zero top and negative bottom remove the keys set above, so that an
  // uncropped side leaves nothing behind.
  EXPECT_TRUE(write_crop(store, 3, {0.123456f, 0, 1.5f, -0.2f}));
  EXPECT_EQ(store.get(t, "crop.left"), num(12.35));
  EXPECT_EQ(store.get(t, "crop.right"), num(99));
  EXPECT_EQ(store.get(t, "crop.top"), std::nullopt);
  EXPECT_EQ(store.get(t, "crop.bottom"), std::nullopt);
  EXPECT_FALSE(write_crop(store, 3, {0.123456f, 0, 1.5f, -0.2f}));  // nothing changes
  // A NaN inset is no crop, never a stored NaN.
  EXPECT_TRUE(write_crop(store, 3, {std::numeric_limits<float>::quiet_NaN(), 0, 0, 0}));
  // The call above also removes crop.right, since its new inset is 0, which leaves the element
  // without keys.
  EXPECT_TRUE(store.keys(t).empty());
  EXPECT_FALSE(has_crop(store, 3));
}

constexpr Box kFrame{{100, 100}, {300, 200}};

TEST(FramingCropEdit, StartWholeAndInsets) {
  const auto whole = CropEdit::whole(kFrame);
  EXPECT_EQ(whole.image, kFrame);
  EXPECT_EQ(whole.insets(), Insets{});
  // The frame shows the middle half of the source horizontally.
  const auto edit = CropEdit::start(kFrame, {{0.25f, 0}, {0.75f, 1}});
  // The frame is 200 wide and shows half the source, so the whole image is 400 wide. It starts a
  // quarter of that to the left of the frame: 100 - 0.25 * 400 = 0.
  EXPECT_EQ(edit.image, (Box{{0, 100}, {400, 200}}));
  EXPECT_EQ(edit.visible, kFrame);
  EXPECT_EQ(edit.size(), (Point{200, 100}));
  EXPECT_EQ(edit.centre(), (Point{200, 150}));
  EXPECT_EQ(edit.insets(), (Insets{0.25f, 0, 0.25f, 0}));
  // A sliver below the snap threshold is no crop.
  CropEdit tiny{{{0, 0}, {100000, 100}}, {{5, 0}, {100000, 100}}};
  // The left edge is cut by 5 of 100000 units, a fraction of 0.00005, which snaps to exactly 0 so
  // that write_crop has nothing to store.
  EXPECT_EQ(tiny.insets()[0], 0.0f);
  Props store;
  EXPECT_FALSE(write_crop(store, 1, tiny.insets()));
  EXPECT_FALSE(has_crop(store, 1));
}

TEST(FramingCropEdit, DragHandleStopsAtMinimumAndImage) {
  const CropEdit edit{{{0, 0}, {400, 300}}, {{100, 100}, {300, 200}}};
  // hx and hy pick the moving edge per axis: -1 for left or top, 1 for right or bottom, 0 for
  // none, in which case that axis ignores its drag distance.
  struct Case { std::int8_t hx, hy; float dx, dy, minimum; Box want; };
  // An edge stops at the minimum size, measured from the fixed opposite edge: 100 + 20 = 120 for
  // the right handle, 300 - 20 = 280 for the left. The image edge wins over the minimum, so a
  // minimum of 1000 ends at the image's 400.
  const Case cases[] = {
      {1, 0, -1000, 0, 20, {{100, 100}, {120, 200}}},   // right handle far left
      {1, 0, 1000, 0, 20, {{100, 100}, {400, 200}}},    // right handle past the image
      {-1, -1, -50, 30, 20, {{50, 130}, {300, 200}}},   // corner
      {-1, 0, 1000, 0, 20, {{280, 100}, {300, 200}}},
      {0, 1, 50, 10, 20, {{100, 100}, {300, 210}}},     // x untouched
      {1, 0, -1000, 0, 1000, {{100, 100}, {400, 200}}}, // image narrower than the minimum
  };
  for (const auto& c : cases) {
    EXPECT_EQ(edit.drag_handle(c.hx, c.hy, c.dx, c.dy, c.minimum).visible, c.want)
        << int(c.hx) << "," << int(c.hy) << " " << c.dx;
  }
}

TEST(FramingCropEdit, ProportionalDragKeepsAspectAndAnchor) {
  const CropEdit edit{{{0, 0}, {400, 300}}, {{100, 100}, {300, 200}}};
  const auto grown = edit.drag_handle_proportionally(1, 1, 40, 20, 10);
  EXPECT_EQ(grown.visible.min, edit.visible.min);  // the opposite corner stays
  const auto size = grown.size();
  EXPECT_FLOAT_EQ(size.x / size.y, 2.0f);
  EXPECT_GT(size.x, 200.0f);
  // Room is bounded by the image: k at most 1.5 here (bottom edge 300).
  const auto limited = edit.drag_handle_proportionally(1, 1, 10000, 10000, 10);
  // The width could grow by 300 / 200 = 1.5 and the height by 200 / 100 = 2. One factor serves
  // both axes, so the smaller applies and 200 by 100 becomes 300 by 150.
  EXPECT_EQ(limited.visible, (Box{{100, 100}, {400, 250}}));
  const auto shrunk = edit.drag_handle_proportionally(1, 1, -10000, -10000, 50);
  EXPECT_EQ(shrunk.visible, (Box{{100, 100}, {200, 150}}));  // height stays at the minimum
  // Without a handle, or with a NaN distance, the edit comes back unchanged.
  EXPECT_EQ(edit.drag_handle_proportionally(0, 0, 30, 30, 10), edit);
  EXPECT_EQ(edit.drag_handle_proportionally(1, 1, std::nanf(""), 0, 10), edit);
}

TEST(FramingCropEdit, PanKeepsFrameCovered) {
  const CropEdit covered{{{100, 100}, {300, 200}}, {{100, 100}, {300, 200}}};
  // The image is exactly as large as the frame, so there is no room to move in either direction.
  EXPECT_EQ(covered.pan(50, -20), covered);
  const CropEdit edit{{{0, 0}, {400, 300}}, {{100, 100}, {300, 200}}};
  struct Case { float dx, dy; Point want_min; };
  // The image's corner may lie between (-100, -100) and (100, 100). Beyond 100 a gap would open at
  // the frame's left or top; below 300 - 400 = -100 (and 200 - 300 = -100 vertically) one would
  // open at the right or bottom.
  const Case cases[] = {{50, 50, {50, 50}}, {500, 500, {100, 100}}, {-500, -500, {-100, -100}}};
  for (const auto& c : cases) {
    const auto moved = edit.pan(c.dx, c.dy);
    EXPECT_EQ(moved.image.min, c.want_min) << c.dx;
    EXPECT_EQ(moved.visible, edit.visible);
    EXPECT_EQ(moved.size(), edit.size());
  }
}

// Element 9 is the default owner, which is what makes a mask.element of 9 refer to itself in the
// table below.
std::optional<Mask> read(std::vector<std::pair<std::string, PropValue>> values, std::uint64_t element = 9) {
  Props store;
  for (const auto& [key, v] : values) store.set(Target::element(element), key, v);
  return mask_of(store, element);
}

TEST(FramingMask, KindsSelectTheShape) {
  struct Case { std::vector<std::pair<std::string, PropValue>> values; std::optional<MaskShape> want; };
  // The mask value is trimmed and matched by case; a word that is neither a kind nor a named shape
  // gives no mask. The path text is kept untrimmed. An element id may be text or a number, but one
  // that is missing, negative, too large for 64 bits or the element's own gives no mask at all.
  const Case cases[] = {
      {{}, std::nullopt},
      {{{"mask", txt("none")}}, std::nullopt},
      {{{"mask", txt("  ")}}, std::nullopt},
      {{{"mask", txt(" Ellipse ")}}, std::nullopt},
      {{{"mask", txt(" ellipse ")}}, MaskShape{MaskShape::Ellipse, "", 0}},
      {{{"mask", txt("circle")}}, MaskShape{MaskShape::Ellipse, "", 0}},
      {{{"mask", txt("rounded-rectangle")}}, MaskShape{MaskShape::Rounded, "", 0}},
      {{{"mask", txt("rectangle")}}, MaskShape{MaskShape::Rectangle, "", 0}},
      {{{"mask", txt("heart")}}, MaskShape{MaskShape::Shape, "heart", 0}},
      {{{"mask", txt("blob")}}, std::nullopt},
      {{{"mask", txt("custom")}, {"mask.path", txt(" M0 0 ")}}, MaskShape{MaskShape::Path, " M0 0 ", 0}},
      {{{"mask", txt("gradient")}}, MaskShape{MaskShape::Gradient, "", 0}},
      {{{"mask", txt("element")}, {"mask.element", txt(" +42 ")}}, MaskShape{MaskShape::Element, "", 42}},
      {{{"mask", txt("element")}, {"mask.element", num(7)}}, MaskShape{MaskShape::Element, "", 7}},
      {{{"mask", txt("element")}, {"mask.element", num(9)}}, std::nullopt},  // itself
      {{{"mask", txt("element")}, {"mask.element", txt("-3")}}, std::nullopt},
      {{{"mask", txt("element")}, {"mask.element", txt("99999999999999999999")}}, std::nullopt},
      {{{"mask", txt("element")}}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = read(c.values);
    const std::string label = c.values.empty() ? "(none)" : c.values[0].second.display();
    ASSERT_EQ(got.has_value(), c.want.has_value()) << label;
    if (got) {
      EXPECT_EQ(got->shape, *c.want) << label;
    }
  }
}

TEST(FramingMask, NumbersAndFlags) {
  const auto plain = read({{"mask", txt("rounded")}});
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain, (Mask{{MaskShape::Rounded, "", 0}, {0, 0, 0, 0}, 48, 0, 0, false, false}));

  const auto mask = read({{"mask", txt("rounded")},
                          {"mask.radius", num(-5)},
                          {"mask.inset", num(-4)},
                          {"mask.left", num(25)},
                          {"mask.bottom", num(1e9)},
                          {"mask.top", num(1e300)},  // not finite as a 32-bit float: absent
                          {"mask.feather", num(-1)},
                          {"mask.invert", PropValue::boolean(true)},
                          {"mask.source", txt(" brightness ")}});
  ASSERT_TRUE(mask);
  EXPECT_EQ(mask->radius, 0.0f);
  EXPECT_EQ(mask->inset, -4.0f);
  // Edges are fractions: 25 percent gives 0.25, and the huge bottom value is capped at 100, that
  // is 10000 percent. Radius and feather stop at 0, while a negative inset is kept.
  EXPECT_EQ(mask->edges, (std::array<float, 4>{0.25f, 0, 0, 100}));
  EXPECT_EQ(mask->feather, 0.0f);
  EXPECT_TRUE(mask->invert);
  EXPECT_TRUE(mask->luminance);
  EXPECT_FALSE(read({{"mask", txt("rounded")}, {"mask.source", txt("alpha")}})->luminance);
  EXPECT_FALSE(read({{"mask", txt("rounded")}, {"mask.invert", txt("yes")}})->invert);
}

TEST(FramingMask, ReaderDecidesWhereValuesComeFrom) {
  // mask_from reads through a callback, so a mask can be worked out without a Props store. A
  // nullopt stands for an absent key.
  const auto mask = mask_from(1, [](std::string_view key) -> std::optional<PropValue> {
    if (key == "mask") return txt("star");
    if (key == "mask.radius") return num(12);
    return std::nullopt;
  });
  ASSERT_TRUE(mask);
  EXPECT_EQ(mask->shape, (MaskShape{MaskShape::Shape, "star", 0}));
  EXPECT_EQ(mask->radius, 12.0f);
  // Pins the number of shapes; adding or removing one means changing this count.
  EXPECT_EQ(named_shapes().size(), 19u);
}

TEST(FramingMask, RectAndEdgesAreInverse) {
  Mask mask;
  mask.edges = {0.1f, 0.2f, 0.25f, 0};
  mask.inset = 5;
  const Rect rect = mask_rect(mask, 200, 100);
  // Left is 0.1 * 200 + 5 = 25 and right is 200 - 0.25 * 200 - 5 = 145. The inset applies on each
  // side after the edges.
  EXPECT_EQ(rect, (Rect{25, 25, 145, 95}));
  EXPECT_EQ(mask_edges(mask, rect, 200, 100), (std::array<double, 4>{10, 20, 25, 0}));
  // mask_edges takes the inset off again and rounds to two decimals: (12.3456 - 5) / 200 is 3.6728
  // percent, stored as 3.67.
  EXPECT_EQ(mask_edges(mask, {12.3456f, 5, 195, 95}, 200, 100), (std::array<double, 4>{3.67, 0, 0, 0}));
  // Crossed edges collapse to one unit around their midpoint.
  mask.edges = {0.7f, 0, 0.6f, 0};
  mask.inset = 0;
  // Left lands at 70 and right at 100 - 60 = 40. Their midpoint is 55, hence 54.5 to 55.5.
  const Rect crossed = mask_rect(mask, 100, 100);
  EXPECT_FLOAT_EQ(crossed.x0, 54.5f);
  EXPECT_FLOAT_EQ(crossed.x1, 55.5f);
  // Without area there is nothing to measure: the mask's own edges come back.
  EXPECT_EQ(mask_edges(mask, crossed, 0, 100), (std::array<double, 4>{70, 0, 60, 0}));
}

void link(Props& store, std::uint64_t id, std::uint64_t matte) {
  store.set(Target::element(id), "mask", txt("element"));
  store.set(Target::element(id), "mask.element", txt(std::to_string(matte)));
}

TEST(FramingMattes, CyclesAreRefused) {
  Props store;
  link(store, 1, 2);
  link(store, 2, 3);
  struct Case { std::uint64_t element, candidate; bool want; };
  // The chain is 1 -> 2 -> 3. A candidate is refused if following its mattes leads back to the
  // element: 3 may not use 1, because 1 reaches 3 through 2. Element 4 is on no chain, so it may
  // use 1.
  const Case cases[] = {{1, 3, true}, {3, 1, false}, {1, 1, false}, {3, 2, false}, {4, 1, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(valid_matte(store, c.element, c.candidate), c.want) << c.element << "->" << c.candidate;
  }
  link(store, 3, 4);
  link(store, 4, 3);  // a stored loop that does not reach the element still ends
  // The walk from 3 goes to 4 and back to 3. It has to notice the repeat to finish, and the
  // candidate is then refused although element 1 was never met.
  EXPECT_FALSE(valid_matte(store, 1, 3));
}

TEST(FramingMattes, GroupsAreSearchedToo) {
  Props store;
  const std::uint64_t g = groups::kGroupBit | 1;
  groups::set_parent(store, 1, g);
  link(store, g, 2);
  link(store, 3, 2);
  const Ids ids{1, 2, 3};
  EXPECT_EQ(mask_targets(store, ids), (Ids{1, 2, 3, g}));
  // Element 1 has no mask of its own; matte 2 is found through its group g. The link from 3 plays
  // no part, as 3 is not in the list.
  EXPECT_EQ(mattes(store, Ids{1, 2}), (Ids{2}));
  EXPECT_EQ(mattes(store, Ids{1}), Ids{});  // 2 is not among the given elements
  EXPECT_EQ(matte_users(store, ids, 2), (Ids{3, g}));
  EXPECT_EQ(matte_users(store, ids, 1), Ids{});
}

}  // namespace
}  // namespace tsr_model::framing
