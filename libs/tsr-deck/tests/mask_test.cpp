/*
 * Checks how masks rewrite a slide's layer tree. A scene keeps a slide, its element-to-layer map,
 * the properties and a list of warnings in step; the code under test reads the properties and then
 * moves layers under a wrapper or adds a matte beside them. Elements go through apply and groups
 * through apply_groups, which adds the matte inside the group's existing layer instead of wrapping
 * it. When a group is masked by an element, group_matte_sources has to run first, because the
 * element passes take that element off the slide. The smaller tests pin down the outline, the
 * feather and the group's bounding frame on their own.
 */
#include "tsr_deck/mask.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "deck_model/deck.hpp"
#include "deck_model/hash.hpp"
#include "tsr_deck/groups.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/groups.hpp"
#include "tsr_model/props.hpp"

namespace tsr_deck::mask {
namespace {

using deck_model::Layer;
using deck_model::LayerId;
using deck_model::LayerKind;
using deck_model::ShapeGeometry;
using deck_model::Transform2d;
using tsr_model::props::PropValue;
using tsr_model::props::Props;
using tsr_model::props::Target;

PropValue t(std::string_view s) { return PropValue::text(std::string(s)); }
PropValue n(double v) { return PropValue::number(v); }

// Ids are hashes of a text, so a test can rebuild the id it expects from a string such as
// "tsr-mask:1" without asking the masking code for it.
LayerId lid(const std::string& text) { return LayerId::from_u128(deck_model::hash::stable_id(text)); }

Layer solid(const std::string& name, LayerId id, const Transform2d& at) {
  return Layer::new_(name, LayerKind::solid({1, 0, 0, 1}), at).with_id(id);
}

// A slide of elements, each with one solid layer "l0" at its frame unless
// the test adds more, and a background layer first.
struct Scene {
  Props props;
  // Supplies the slide key and index that come back in each warning's slide and slide_position.
  tsr_model::deck::Slide view;
  deck_model::Slide slide = deck_model::Slide::new_("masks");
  // Ties an element's id to its frame and to the ids of its layers in the slide; add keeps it
  // matched with slide.layers.
  SlideMap map;
  // Passed by reference to each masking call. Nothing here clears it, so a test that wants a fresh
  // list builds another scene.
  std::vector<Warning> warnings;

  Scene() {
    // The key and the index differ, so a warning that mixed the two up would fail the checks for 9
    // and 2.
    view.key = 9;
    view.index = 2;
    // The background takes index 0, so the first added element's first layer is slide.layers[1].
    slide.layers.push_back(solid("bg", lid("bg"), Transform2d::rect(0, 0, 1920, 1080)));
  }
  // Several elements have a layer called "l0"; the element number in the hashed text keeps their
  // ids apart even though their names are equal.
  LayerId layer_of(std::uint64_t element, const std::string& name) const {
    return lid("tsr-el:" + std::to_string(element) + ":" + name);
  }
  // Writes the same element into three places: the view, the slide's layers and the map entry that
  // lists those layers' ids. The order of the calls is the order of the layers, and the names
  // given in one call become one part whose layers share the frame.
  void add(std::uint64_t element, const Transform2d& frame, std::vector<std::string> names = {"l0"}) {
    tsr_model::deck::Element e;
    e.id = element;
    e.kind.tag = tsr_model::deck::ElementKind::Paragraph;
    view.elements.push_back(e);
    ElementMap entry;
    entry.id = element;
    entry.frame = frame;
    PartMap part;
    for (const auto& name : names) {
      part.layers.push_back(layer_of(element, name));
      slide.layers.push_back(solid(name, layer_of(element, name), frame));
    }
    entry.parts.push_back(part);
    map.elements.push_back(entry);
  }
  // Group ids go through here as well: the group tests pass kGroupA or kGroupB where an element
  // number would stand.
  void set(std::uint64_t id, std::string_view key, PropValue value) { props.set(Target::element(id), key, value); }
  const Layer* top(std::string_view name) const {
    for (const auto& l : slide.layers)
      if (l.name == name) return &l;
    return nullptr;
  }
  // Lists the top level only. A layer that was moved into a wrapper drops out of the list, which
  // is how the tests see that it moved.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& l : slide.layers) out.push_back(l.name);
    return out;
  }
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& w : warnings) out.push_back(w.message);
    return out;
  }
  // Runs the element pass alone. The group tests call apply_groups themselves.
  void run() { apply(slide, map, props, view, warnings); }
};

std::vector<std::string> names_of(const std::vector<Layer>& layers) {
  std::vector<std::string> out;
  for (const auto& l : layers) out.push_back(l.name);
  return out;
}

// The layer must be of a kind that has children, since the result is dereferenced at once. The
// reference points into the layer, so it must not be kept past a change to the slide's layers.
const std::vector<Layer>& children(const Layer& layer) { return *layer.kind.children(); }

TEST(Mask, AnEllipseWrapsTheElementInPlace) {
  Scene s;
  s.add(1, Transform2d::rect(100, 100, 200, 100));
  s.add(2, Transform2d::rect(400, 100, 200, 100));
  s.set(1, "mask", t("ellipse"));
  s.run();
  EXPECT_TRUE(s.warnings.empty());
  // The wrapper takes element 1's slot between the background and element 2, so the stacking order
  // is unchanged. The "l0" still listed belongs to element 2.
  EXPECT_EQ(s.names(), (std::vector<std::string>{"bg", "masked", "l0"}));
  const auto& wrapper = s.slide.layers[1];
  EXPECT_EQ(wrapper.id, lid("tsr-mask:1"));
  // The wrapper spans the whole slide from its origin, so the layers inside keep their slide
  // coordinates; the matte below still sits at 100, 100.
  EXPECT_EQ(wrapper.transform, Transform2d::rect(0, 0, 1920, 1080));
  // The matte comes after the content. Its place as last child matters, because wrapper_for
  // depends on it.
  ASSERT_EQ(names_of(children(wrapper)), (std::vector<std::string>{"l0", "mask"}));
  const auto& matte = children(wrapper)[1];
  EXPECT_EQ(matte.id, matte_id(1));
  EXPECT_EQ(matte.id, lid("tsr-matte:1"));
  // An ellipse masks by its coverage and is not inverted by default.
  EXPECT_EQ(matte.matte, (deck_model::Matte{deck_model::MatteSource::Alpha, false}));
  EXPECT_EQ(matte.transform, Transform2d::rect(100, 100, 200, 100));
  const auto& shape = std::get<LayerKind::Shape>(matte.kind.value).shape;
  EXPECT_EQ(shape.geometry, ShapeGeometry::ellipse());
  EXPECT_EQ(shape.fill, (deck_model::Color{1, 1, 1, 1}));
  EXPECT_FALSE(shape.stroke);
  EXPECT_TRUE(matte.effects.empty()) << "no feather";
  // The way back from a matte to its wrapper works only from the last child: the matte's id gives
  // the wrapper, while the id of "l0", the first child, gives nothing.
  EXPECT_EQ(wrapper_for(s.slide.layers, matte.id), wrapper.id);
  EXPECT_EQ(wrapper_for(s.slide.layers, children(wrapper)[0].id), std::nullopt) << "not the last child";

  // An element with a key gets a wrapper id built from the key in place of its number. Element 2
  // has no mask here, so the id depends on the key property alone.
  s.set(2, "key", t("intro"));
  EXPECT_EQ(group_id_for(s.props, 2), lid("tsr-mask:key:intro"));
}

// Outlines are computed for a box of 200 by 100. A triangle therefore has its tip at 100, 0 and
// its base along y = 100.
TEST(Mask, GeometryOfEachKind) {
  using tsr_model::framing::MaskShape;
  struct Case {
    const char* name;
    MaskShape shape;
    std::optional<ShapeGeometry> want;
  };
  // A blank path falls back to the full rectangle, while a path with no height has no usable
  // bounds and gives nothing. Gradients and elements have no outline at all, so they give nothing
  // here too, though both can still mask by other means.
  const Case cases[] = {
      {"rectangle", {MaskShape::Rectangle, "", 0}, ShapeGeometry::rect(0)},
      {"rounded", {MaskShape::Rounded, "", 0}, ShapeGeometry::rect(50)},
      {"ellipse", {MaskShape::Ellipse, "", 0}, ShapeGeometry::ellipse()},
      {"triangle", {MaskShape::Shape, "triangle", 0},
       ShapeGeometry::path({deck_model::PathEl::move_to({100, 0}), deck_model::PathEl::line_to({200, 100}),
                            deck_model::PathEl::line_to({0, 100}), deck_model::PathEl::close()})},
      {"blank path", {MaskShape::Path, "  ", 0}, ShapeGeometry::rect(0)},
      {"horizontal line", {MaskShape::Path, "M0 10 L100 10", 0}, std::nullopt},
      {"gradient", {MaskShape::Gradient, "linear-gradient(#000, #fff)", 0}, std::nullopt},
      {"element", {MaskShape::Element, "", 4}, std::nullopt},
  };
  for (const auto& c : cases) {
    Mask mask;
    mask.shape = c.shape;
    // Far too large for the box on purpose of the rounded case: the radius is held to half the
    // shorter side, 100 / 2 = 50. The plain rectangle ignores it and stays at 0.
    mask.radius = 500;
    EXPECT_EQ(geometry(mask, 200, 100), c.want) << c.name;
  }
}

// Each failing case must give one warning and leave the element unwrapped and visible, rather than
// hide it behind an empty matte.
TEST(Mask, UndrawableMasksWarnAndLeaveTheElement) {
  struct Case {
    const char* mask;
    const char* key;
    const char* value;
    std::string warning;  // empty: masked
  };
  // The key and value are set beside the mask kind they belong to. A path of one space counts as
  // unset and masks with the plain box, unlike a path that was given but is flat. Element 77 is
  // not in the scene, which holds only element 1.
  const Case cases[] = {
      {"custom", "mask.path", "M0 10 L100 10", "the custom mask path is invalid or has empty bounds"},
      {"custom", "mask.path", " ", ""},
      {"gradient", "mask.gradient", "not-a-gradient(1)", "the gradient mask is invalid"},
      {"gradient", "mask.gradient", "linear-gradient(to right, #000000, #ffffff)", ""},
      {"element", "mask.element", "77", "the mask's element is not on this slide: the element is not masked"},
  };
  for (const auto& c : cases) {
    // A new scene for each case keeps the warnings of one case out of the next.
    Scene s;
    s.add(1, Transform2d::rect(100, 100, 200, 100));
    s.set(1, "mask", t(c.mask));
    s.set(1, c.key, t(c.value));
    s.run();
    if (c.warning.empty()) {
      EXPECT_TRUE(s.warnings.empty()) << c.value;
      EXPECT_EQ(s.names(), (std::vector<std::string>{"bg", "masked"})) << c.value;
      continue;
    }
    ASSERT_EQ(s.messages(), std::vector<std::string>{c.warning}) << c.value;
    // The warning names the masked element, not the missing one, together with the slide's index 2
    // and key 9 from the scene.
    EXPECT_EQ(s.warnings[0].element, 1U);
    EXPECT_EQ(s.warnings[0].slide_position, 2U);
    EXPECT_EQ(s.warnings[0].slide, 9U);
    EXPECT_EQ(s.names(), (std::vector<std::string>{"bg", "l0"})) << c.value;
  }
}

TEST(Mask, AnElementMasksAnotherAndLeavesTheTopLevel) {
  Scene s;
  s.add(1, Transform2d::rect(100, 100, 200, 100));
  // The top level is now the background, element 1's "l0", element 2's "l0" and element 2's
  // "media-label", at indexes 0 to 3.
  s.add(2, Transform2d::rect(150, 120, 80, 40), {"l0", "media-label"});
  // The label at index 3 and the content layer at index 2 both get a blend mode, and the content a
  // reflection, to show what is stripped when they turn into a matte.
  s.slide.layers.back().blend = deck_model::BlendMode::Multiply;
  s.slide.layers[2].blend = deck_model::BlendMode::Screen;
  s.slide.layers[2].z_reflection = 0.5F;
  s.set(1, "mask", t("element"));
  s.set(1, "mask.element", t("2"));
  s.set(1, "mask.source", t("brightness"));
  s.set(1, "mask.feather", n(8));
  // Element 2 serves as a matte, so this mask of its own is dropped, and the warning names element
  // 2 rather than element 1.
  s.set(2, "mask", t("circle"));
  s.run();
  EXPECT_EQ(s.messages(),
            std::vector<std::string>{"the element is another element's mask: its own mask is not applied"});
  EXPECT_EQ(s.warnings.at(0).element, 2U);
  EXPECT_EQ(s.names(), (std::vector<std::string>{"bg", "masked"})) << "the matte element left the top level";
  const auto& matte = children(s.slide.layers[1]).back();
  EXPECT_EQ(matte.name, "mask");
  EXPECT_EQ(matte.matte, (deck_model::Matte{deck_model::MatteSource::Luma, false}));
  // The matte is a group the size of the slide, so element 2's layer can move into it without a
  // change of coordinates.
  EXPECT_EQ(matte.transform, Transform2d::rect(0, 0, 1920, 1080));
  ASSERT_EQ(names_of(children(matte)), std::vector<std::string>{"l0"}) << "media labels stay out";
  // The layer keeps its id when it moves into the matte. Its blend mode and reflection are reset,
  // as the next checks show.
  EXPECT_EQ(children(matte)[0].id, s.layer_of(2, "l0"));
  EXPECT_EQ(children(matte)[0].blend, deck_model::BlendMode::Normal);
  EXPECT_EQ(children(matte)[0].z_reflection, 0.0F);
  // The blur sits on the matte group as a whole, not on its child. A feather of 8 becomes a sigma
  // of 4.
  ASSERT_EQ(matte.effects.size(), 1U);
  EXPECT_EQ(matte.effects[0].effect, "gaussian_blur");
  EXPECT_EQ(matte.effects[0].params.at("sigma"), deck_model::ParamValue::number(4.0F));
  EXPECT_EQ(matte.effects[0].id, deck_model::EffectId::from_u128(deck_model::hash::stable_id("tsr-matte:1:feather")));
}

TEST(Mask, TheWrapperTakesTheEffectsAndMembersKeepTheirRounding) {
  Scene s;
  // This "bg" is the element's own first layer, not the slide's background. It lands at index 1
  // and "l0" at index 2.
  s.add(1, Transform2d::rect(100, 100, 200, 100), {"bg", "l0"});
  // The effect's id contains the layer's name, so comparing whole effects later shows that each
  // member kept its own rounding and not its neighbour's.
  const auto round_of = [](const std::string& name) {
    deck_model::EffectInstance round("round_corners", {{"radius", deck_model::ParamValue::number(12)}});
    round.id = deck_model::EffectId::from_u128(deck_model::hash::stable_id("tsr-el:1:" + name + ":round"));
    return round;
  };
  auto& first = s.slide.layers[1];
  first.blend = deck_model::BlendMode::Multiply;
  // The first layer holds one effect of each sort: the shadow must move out to the wrapper, and
  // the rounding must stay where it is.
  first.effects = {deck_model::EffectInstance("drop_shadow"), round_of("bg")};
  s.slide.layers[2].effects = {round_of("l0")};
  s.set(1, "mask", t("rectangle"));
  s.run();
  const auto& wrapper = s.slide.layers.at(1);
  // The blend moves up to the wrapper and the members go back to Normal, so it is applied once, to
  // the masked result.
  EXPECT_EQ(wrapper.blend, deck_model::BlendMode::Multiply) << "the first member's blend";
  ASSERT_EQ(wrapper.effects.size(), 1U);
  EXPECT_EQ(wrapper.effects[0].effect, "drop_shadow");
  for (const auto& member : children(wrapper)) {
    // The matte is a child of the wrapper too, but it carries no rounding to compare.
    if (member.name == "mask") continue;
    EXPECT_EQ(member.blend, deck_model::BlendMode::Normal) << member.name;
    ASSERT_EQ(member.effects.size(), 1U) << member.name;
    EXPECT_EQ(member.effects[0], round_of(member.name)) << member.name;
  }
}

// The mask rectangle is cut from the frame in the frame's own space, so a
// rotated element's matte turns with it; shapes always matte by coverage.
TEST(Mask, ShapeMattesFollowTheFrameAndItsInsets) {
  Mask mask;
  mask.shape.kind = tsr_model::framing::MaskShape::Ellipse;
  // The first inset takes half the width off the left, so the width becomes 200 * 0.5 = 100 and
  // the height stays 100.
  mask.edges = {0.5F, 0, 0, 0};  // the right half
  mask.invert = true;
  // Set to show that it has no effect on a shape: the matte below is still Alpha, while the
  // inversion does carry over.
  mask.luminance = true;
  auto frame = Transform2d::rect(100, 100, 200, 100);
  frame.rotation = std::numbers::pi_v<float> / 2;
  const auto matte = shape_matte(4, frame, mask);
  ASSERT_TRUE(matte);
  EXPECT_EQ(matte->name, "mask");
  EXPECT_EQ(matte->matte, (deck_model::Matte{deck_model::MatteSource::Alpha, true}));
  EXPECT_FLOAT_EQ(matte->transform.size.x, 100);
  EXPECT_FLOAT_EQ(matte->transform.size.y, 100);
  EXPECT_FLOAT_EQ(matte->transform.rotation, frame.rotation);
  // The box's right half, turned a quarter about the frame's centre (200, 150).
  EXPECT_NEAR(matte->transform.position.x, 200, 1e-3);
  // The position is the centre of the box. Unturned, the right half is centred at 250, 150, which
  // is 50, 0 away from the frame's centre; a quarter turn makes that 0, 50 and gives 200, 200.
  EXPECT_NEAR(matte->transform.position.y, 200, 1e-3);

  // A gradient has no outline, yet it still gives a matte: a gradient layer takes the place of the
  // shape.
  mask.shape = {tsr_model::framing::MaskShape::Gradient, "linear-gradient(to right, #000000, #ffffff)", 0};
  const auto gradient = shape_matte(4, frame, mask);
  ASSERT_TRUE(gradient);
  EXPECT_TRUE(std::holds_alternative<LayerKind::Gradient>(gradient->kind.value));
}

TEST(Mask, FeatherIsHalfAsBlur) {
  // Zero gives no effect at all, rather than a blur with a sigma of zero.
  EXPECT_TRUE(feather("tsr-matte:1", 0).empty());
  const auto blur = feather("tsr-matte:1", 8);
  ASSERT_EQ(blur.size(), 1U);
  EXPECT_EQ(blur[0].params.at("sigma"), deck_model::ParamValue::number(4.0F));
  EXPECT_TRUE(blur[0].enabled);
}

// The group bit keeps group numbers apart from element numbers, so both can be used as property
// targets and map ids. A is the lower of the two, which the ordering test relies on.
constexpr std::uint64_t kGroupA = tsr_model::groups::kGroupBit | 3;
constexpr std::uint64_t kGroupB = tsr_model::groups::kGroupBit | 5;

// Elements 1 and 2 inside group A and B's own layers, laid out the way the
// group builder does it: each group's layer holds its member's layers,
// positioned in the group's box.
Scene grouped() {
  Scene s;
  s.add(1, Transform2d::rect(100, 100, 200, 100));
  s.add(2, Transform2d::rect(500, 300, 100, 100));
  // Membership is stored on the element, as the group's id in decimal text.
  s.set(1, "group", t(std::to_string(kGroupA)));
  s.set(2, "group", t(std::to_string(kGroupB)));
  // B's entry goes into the map before A's, so the ascending order expected of the warnings cannot
  // come from the order of the map.
  for (const auto& [group, element, box] : {std::tuple{kGroupB, 2U, Transform2d::rect(500, 300, 100, 100)},
                                            std::tuple{kGroupA, 1U, Transform2d::rect(100, 100, 200, 100)}}) {
    ElementMap entry;
    entry.id = group;
    entry.frame = box;
    s.map.groups.push_back(entry);
  }
  // Built apart from s.slide.layers, because the loop still reads the members from there by index
  // 1 and 2.
  std::vector<Layer> top{s.slide.layers[0]};
  for (const auto& [group, index, x, y] : {std::tuple{kGroupA, 1, 100.0F, 100.0F}, std::tuple{kGroupB, 2, 500.0F, 300.0F}}) {
    auto member = s.slide.layers[static_cast<std::size_t>(index)];
    // Taking off the box's corner turns slide coordinates into group coordinates. For group A the
    // centre 200, 150 becomes 100, 50, the middle of its 200 by 100 box.
    member.transform.position = {member.transform.position.x - x, member.transform.position.y - y};
    const auto size = member.transform.size;
    top.push_back(Layer::new_("group", LayerKind::group({member}), Transform2d::rect(x, y, size.x, size.y))
                      .with_id(groups::layer_id(group)));
  }
  s.slide.layers = std::move(top);
  return s;
}

TEST(GroupMask, GroupsAreMaskedInAscendingIdOrder) {
  auto s = grouped();
  s.set(kGroupB, "mask", t("gradient"));
  s.set(kGroupB, "mask.gradient", t("nope"));
  s.set(kGroupA, "mask", t("custom"));
  s.set(kGroupA, "mask.path", t("M0 0 L5 0"));
  // No group here is masked by an element, so the matte sources can be empty.
  apply_groups(s.slide, s.map, s.props, s.view, {}, s.warnings);
  EXPECT_EQ(s.messages(), (std::vector<std::string>{"the group's custom mask path is invalid or has empty bounds",
                                                    "the group's gradient mask is invalid"}));
  // A group's warning has no element to name, unlike the warnings of the element pass.
  EXPECT_FALSE(s.warnings[0].element);

  auto ok = grouped();
  ok.set(kGroupA, "mask", t("ellipse"));
  apply_groups(ok.slide, ok.map, ok.props, ok.view, {}, ok.warnings);
  EXPECT_TRUE(ok.warnings.empty());
  // Still the group's own layer: the matte is appended to its children, and no "masked" wrapper is
  // put around it.
  const auto& group = ok.slide.layers[1];
  ASSERT_EQ(names_of(children(group)), (std::vector<std::string>{"l0", "mask"}));
  EXPECT_EQ(children(group)[1].id, matte_id(kGroupA));
  EXPECT_EQ(children(group)[1].transform, Transform2d::rect(0, 0, 200, 100)) << "in the group's own space";
}

TEST(GroupMask, AnElementMatteIsCopiedBeforeMaskingAndRemovedEverywhere) {
  auto flat = grouped();
  // Element 4 is in no group, so its layer stays at the top level, after both groups.
  flat.add(4, Transform2d::rect(20, 30, 40, 40));
  flat.set(kGroupA, "mask", t("element"));
  flat.set(kGroupA, "mask.element", t("4"));
  // Collected before apply, while element 4's layers can still be found in the slide. The result
  // is keyed by element id and handed to apply_groups afterwards.
  const auto found = group_matte_sources(flat.slide.layers, flat.map, flat.props, flat.view);
  ASSERT_EQ(found.size(), 1U);
  ASSERT_EQ(found.at(4).size(), 1U);
  apply(flat.slide, flat.map, flat.props, flat.view, flat.warnings);
  apply_groups(flat.slide, flat.map, flat.props, flat.view, found, flat.warnings);
  EXPECT_TRUE(flat.warnings.empty());
  EXPECT_EQ(flat.names(), (std::vector<std::string>{"bg", "group", "group"})) << "the matte element is gone";
  const auto& matte = children(flat.slide.layers[1]).back();
  EXPECT_EQ(matte.name, "mask");
  // The group's box starts at 100, 100, so a matte that must cover the slide starts at -100, -100
  // inside it. The copied layer can then keep its slide coordinates.
  EXPECT_EQ(matte.transform, Transform2d::rect(-100, -100, 1920, 1080));
  ASSERT_EQ(children(matte).size(), 1U);

  // Element 99 is in neither the map nor the sources, so the group gets a warning instead of a
  // matte.
  auto missing = grouped();
  missing.set(kGroupA, "mask", t("element"));
  missing.set(kGroupA, "mask.element", t("99"));
  apply_groups(missing.slide, missing.map, missing.props, missing.view, {}, missing.warnings);
  EXPECT_EQ(missing.messages(), std::vector<std::string>{"the group's mask source is not on this slide"});
}

TEST(GroupMask, FramesBoxTheMembers) {
  Scene s;
  auto rotated = Transform2d::rect(150, 150, 100, 100);
  // An eighth turn makes the square's bounds larger than its sides: half the diagonal, 50 *
  // sqrt(2), or about 70.7, on each side of the centre at 200, 200.
  rotated.rotation = std::numbers::pi_v<float> / 4;
  s.add(1, rotated);
  s.add(2, Transform2d::rect(400, 400, 0, 0));
  s.set(1, "group", t(std::to_string(kGroupA)));
  s.set(2, "group", t(std::to_string(kGroupB)));
  const auto frame = group_frame(s.map, s.props, kGroupA);
  ASSERT_TRUE(frame);
  const float half = 50.0F * std::numbers::sqrt2_v<float>;
  EXPECT_NEAR(frame->position.x, 200, 1e-3);
  EXPECT_NEAR(frame->size.x, 2 * half, 1e-3);
  EXPECT_NEAR(frame->size.y, 2 * half, 1e-3);
  // The frame is an upright box around its members, so the member's turn shows in its size and not
  // in its rotation.
  EXPECT_EQ(frame->rotation, 0.0F);
  // Group B's only member has no size. The frame is widened to 1 by 1, so it is never empty in
  // this case.
  EXPECT_EQ(group_frame(s.map, s.props, kGroupB)->size, (deck_model::Vec2{1, 1})) << "members at one point";
  // A group with no members on the slide has no frame.
  EXPECT_EQ(group_frame(s.map, s.props, tsr_model::groups::kGroupBit | 8), std::nullopt);
}

}  // namespace
}  // namespace tsr_deck::mask
