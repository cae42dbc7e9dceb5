/*
 * Runs the group pass over small hand-built slides and checks the layers, map entries and warnings
 * it leaves behind. A scene collects elements, their layers and their properties, and the pass
 * then folds the layers of grouped elements into group layers, editing slide and map in place.
 * Opacity, blending, flat planes, boxes and effects are read from properties set on the group's
 * own id. The studio tests call the parsing and settings functions directly, without a scene.
 */
#include "tsr_deck/groups.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "deck_model/deck.hpp"
#include "deck_model/hash.hpp"
#include "tsr_deck/container.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/effects.hpp"
#include "tsr_model/groups.hpp"
#include "tsr_model/props.hpp"

namespace tsr_deck::groups {
namespace {

using deck_model::Layer;
using deck_model::LayerId;
using deck_model::LayerKind;
using deck_model::Transform2d;
using tsr_model::props::PropValue;
using tsr_model::props::Props;
using tsr_model::props::Target;

// Group ids carry an extra bit, and properties are stored under them through the same element
// target as for ordinary elements.
constexpr std::uint64_t kGroup = tsr_model::groups::kGroupBit | 5;
constexpr std::uint64_t kInner = tsr_model::groups::kGroupBit | 6;

PropValue t(std::string_view s) { return PropValue::text(std::string(s)); }
PropValue n(double v) { return PropValue::number(v); }

// Hashes the text, so equal text gives the same layer id and a test can work out an expected id by
// itself.
LayerId lid(const std::string& text) { return LayerId::from_u128(deck_model::hash::stable_id(text)); }

// Holds the inputs and outputs of one pass. Add elements and set properties first, then run once:
// the pass changes slide and map, so a second run would start from layers that are already folded.
struct Scene {
  Props props;
  tsr_model::deck::Slide view;
  deck_model::Slide slide = deck_model::Slide::new_("groups");
  SlideMap map;
  std::vector<Warning> warnings;
  ImageLookup images;

  Scene() {
    view.key = 3;
    view.index = 1;
    slide.layers.push_back(Layer::new_("bg", LayerKind::solid({0, 0, 0, 1}), Transform2d::rect(0, 0, 1920, 1080))
                               .with_id(lid("bg")));
  }
  // An element whose one layer covers the frame; none when `drawn` is false.
  void add(std::uint64_t id, const Transform2d& frame, std::optional<std::uint64_t> group, bool drawn = true) {
    // Prepares what the earlier layout step would deliver: a slide element, its map entry and,
    // when drawn, a layer whose id is listed in one of the entry's parts.
    tsr_model::deck::Element e;
    e.id = id;
    e.kind.tag = tsr_model::deck::ElementKind::Paragraph;
    // Taken before the element is appended, so element number i covers the block range from i to i
    // + 1.
    e.blocks = {view.elements.size(), view.elements.size() + 1};
    view.elements.push_back(e);
    // Membership is a property holding the group id as decimal text, which is also how one group
    // is put into another.
    if (group) set(id, "group", t(std::to_string(*group)));
    ElementMap entry;
    entry.id = id;
    entry.frame = frame;
    if (drawn) {
      const auto layer = lid("el" + std::to_string(id));
      entry.parts.push_back({{layer}, 0, frame, false});
      slide.layers.push_back(Layer::new_("l0", LayerKind::solid({1, 0, 0, 1}), frame).with_id(layer));
    }
    map.elements.push_back(entry);
  }
  void set(std::uint64_t id, std::string_view key, PropValue value) { props.set(Target::element(id), key, value); }
  void run() { apply(slide, map, props, view, images, warnings); }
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
};

// The layer must be of a kind that has children, because the result is dereferenced unchecked.
const std::vector<Layer>& children(const Layer& layer) { return *layer.kind.children(); }

TEST(GroupLayers, MembersFoldIntoAGrownRectangle) {
  Scene s;
  s.add(1, Transform2d::rect(100, 100, 200, 100), kGroup);
  s.add(2, Transform2d::rect(900, 900, 10, 10), std::nullopt);
  s.run();
  EXPECT_TRUE(s.warnings.empty());
  ASSERT_EQ(s.names(), (std::vector<std::string>{"bg", "group", "l0"}));
  // The group stands where its member was, above the background and below the ungrouped element.
  // Its rectangle is the member's, grown by 160 on each side: 100 - 160 = -60, 200 + 320 = 520 and
  // 100 + 320 = 420. Children are placed relative to that corner, so 100 becomes 160.
  const auto& group = s.slide.layers[1];
  EXPECT_EQ(group.id, layer_id(kGroup));
  EXPECT_EQ(group.id, lid("tsr-group:" + std::to_string(kGroup)));
  EXPECT_EQ(group.transform, Transform2d::rect(-60, -60, 520, 420));
  ASSERT_EQ(children(group).size(), 1U);
  EXPECT_EQ(children(group)[0].transform, Transform2d::rect(160, 160, 200, 100)) << "moved by (60, 60)";
  EXPECT_EQ(group.opacity, 1.0F);
  EXPECT_FALSE(group.flat);
  // The map keeps the members' bounds without the margin, so picking does not react to the empty
  // border.
  const auto* entry = s.map.group(kGroup);
  ASSERT_NE(entry, nullptr) << "a group without a box is picked as one";
  EXPECT_EQ(entry->frame, Transform2d::rect(100, 100, 200, 100));
}

TEST(GroupLayers, EmptyGroupsAreLeftOutAndNestedOnesNest) {
  // The element has a map entry but no layer, so the group has nothing to hold: neither a layer
  // nor a map entry may appear for it.
  Scene empty;
  empty.add(1, Transform2d::rect(0, 0, 10, 10), kGroup, false);
  empty.run();
  EXPECT_EQ(empty.names(), std::vector<std::string>{"bg"});
  EXPECT_EQ(empty.map.group(kGroup), nullptr);

  Scene nested;
  nested.add(1, Transform2d::rect(100, 100, 100, 100), kInner);
  nested.set(kInner, "group", t(std::to_string(kGroup)));
  nested.add(2, Transform2d::rect(400, 100, 100, 100), kGroup);
  nested.run();
  ASSERT_EQ(nested.names(), (std::vector<std::string>{"bg", "group"}));
  // Joining the inner rectangle with the second member spans x from -60 to 500 and y from -60 to
  // 360. Growing that 560 by 420 area by 160 on each side gives -220, -220, 880, 740.
  const auto& outer = nested.slide.layers[1];
  EXPECT_EQ(outer.id, layer_id(kGroup));
  ASSERT_EQ(children(outer).size(), 2U);
  EXPECT_EQ(children(outer)[0].id, layer_id(kInner));
  // The inner group's grown rectangle (-60, -60, 420, 420) sets the bounds.
  EXPECT_EQ(outer.transform, Transform2d::rect(-220, -220, 880, 740));
}

TEST(GroupLayers, ATurnedMemberJoinsWithItsPlane) {
  Scene s;
  s.add(1, Transform2d::rect(100, 100, 200, 100), kGroup, false);
  const auto plane = lid("plane");
  // This element has no parts, and its only link to a drawn layer is the extra layer. The pass has
  // to follow that link too, or the plane would stay outside the group.
  s.map.elements[0].extra_layer = plane;
  s.slide.layers.push_back(
      Layer::new_("flat-plane", LayerKind::group({}), Transform2d::rect(100, 100, 200, 100)).with_id(plane));
  s.run();
  ASSERT_EQ(s.names(), (std::vector<std::string>{"bg", "group"}));
  ASSERT_EQ(children(s.slide.layers[1]).size(), 1U);
  EXPECT_EQ(children(s.slide.layers[1])[0].id, plane);
}

TEST(GroupLayers, OpacityBlendAndBackdrop) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, PropValue>> settings;
    float opacity;
    deck_model::BlendMode blend;
    std::optional<float> blur;
    std::vector<std::string> messages;
  };
  // Opacity is a percentage and being hidden multiplies it by 0.25, so 50 gives 0.5 * 0.25 =
  // 0.125. Values over 100 stop at 1. A backdrop blur is capped at 100, and 0 gives no blur at all
  // instead of one with radius 0. An unknown blend name falls back to Normal with a warning.
  const Case cases[] = {
      {"hidden at the top dims", {{"opacity", n(50)}, {"visibility", t("hidden")}}, 0.125F,
       deck_model::BlendMode::Normal, std::nullopt, {}},
      {"multiply kept", {{"blend", t("multiply")}}, 1.0F, deck_model::BlendMode::Multiply, std::nullopt, {}},
      {"unknown blend", {{"blend", t("glow")}}, 1.0F, deck_model::BlendMode::Normal, std::nullopt,
       {"group blend mode 'glow' is not available; drawn as Normal"}},
      {"blur capped", {{"backdrop-blur", n(250)}}, 1.0F, deck_model::BlendMode::Normal, 100.0F, {}},
      {"no blur at 0", {{"backdrop-blur", n(0)}}, 1.0F, deck_model::BlendMode::Normal, std::nullopt, {}},
      {"opacity over 100", {{"opacity", n(180)}}, 1.0F, deck_model::BlendMode::Normal, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    Scene s;
    s.add(1, Transform2d::rect(100, 100, 200, 100), kGroup);
    for (const auto& [key, value] : c.settings) s.set(kGroup, key, value);
    s.run();
    ASSERT_EQ(s.slide.layers.size(), 2U) << c.name;
    const auto& group = s.slide.layers[1];
    EXPECT_FLOAT_EQ(group.opacity, c.opacity) << c.name;
    EXPECT_EQ(group.blend, c.blend) << c.name;
    EXPECT_EQ(group.backdrop_blur ? std::optional(group.backdrop_blur->radius) : std::nullopt, c.blur) << c.name;
    EXPECT_EQ(s.messages(), c.messages) << c.name;
    // A blend warning points at an element that is really on the slide, here element 1, and not at
    // the group id.
    if (!s.warnings.empty()) {
      EXPECT_EQ(s.warnings[0].element, 1U) << c.name << ": at the first leaf";
    }
  }
}

TEST(GroupLayers, CssTransformAndTheSeamsWarn) {
  Scene s;
  s.add(1, Transform2d::rect(100, 100, 200, 100), kGroup);
  s.set(kGroup, "rotate-y", n(30));
  s.set(kGroup, "perspective", n(900));
  s.set(kGroup, "transform-style", t("preserve-3d"));
  s.run();
  const auto& flat = s.slide.layers[1].flat;
  ASSERT_TRUE(flat);
  EXPECT_NEAR(flat->rotation.y, 30 * 0.017453292F, 1e-6);
  // On a group, the perspective property applies to the children, so the plane's own perspective
  // stays empty.
  EXPECT_EQ(flat->child_perspective, 900.0F);
  EXPECT_FALSE(flat->perspective);
  EXPECT_TRUE(flat->preserve_3d);

  Scene styled;
  styled.add(1, Transform2d::rect(100, 100, 200, 100), kGroup);
  // The same settings written as one style text have to reach the flat plane like separate
  // properties.
  styled.set(kGroup, "style", t("rotate-x: 10; backface-visibility: hidden"));
  styled.run();
  ASSERT_TRUE(styled.slide.layers[1].flat) << "the style text counts";
  EXPECT_TRUE(styled.slide.layers[1].flat->hide_backface);
}

TEST(GroupLayers, BoxesDrawBehindTheMembers) {
  Scene s;
  s.add(1, Transform2d::rect(100, 100, 200, 100), kGroup);
  s.set(kGroup, "layout", t("column"));
  s.set(kGroup, "fill.kind", t("color"));
  s.set(kGroup, "fill.color", t("#336699"));
  s.set(kGroup, "box-shadow", t("0 4px 8px #000"));
  // A group with a layout has its box in the map before the pass runs. This one is the member's
  // rectangle plus 24 on each side. With the shadow, the left edge is 76 - 13 = 63, the top 76 + 4
  // - 13 = 67, the width 248 + 26 = 274 and the height 148 + 26 = 174.
  ElementMap frame;
  frame.id = kGroup;
  frame.frame = Transform2d::rect(76, 76, 248, 148);
  s.map.groups.push_back(frame);
  s.run();
  EXPECT_TRUE(s.messages().empty());
  ASSERT_EQ(s.names(), (std::vector<std::string>{"bg", "group"}));
  // Children draw in order, so the shadow comes first, then the box, then the member on top.
  const auto& members = children(s.slide.layers[1]);
  ASSERT_EQ(members.size(), 3U);
  EXPECT_EQ(members[0].name, "group-box-shadow");
  EXPECT_EQ(members[0].id, container::box_layer_id(kGroup, "box-shadow"));
  ASSERT_EQ(children(members[0]).size(), 2U) << "the shade and the box's cut-out";
  EXPECT_EQ(children(members[0])[0].effects.at(0).effect, "gaussian_blur");
  EXPECT_EQ(members[1].name, "group-box");
  EXPECT_EQ(members[1].id, container::box_layer_id(kGroup, "fill"));
  EXPECT_EQ(members[2].name, "l0");
  // The shadow "0 4 8" reaches 13 past the box (9 above it): the group
  // holds it with its margin of 160.
  EXPECT_EQ(s.slide.layers[1].transform, Transform2d::rect(63 - 160, 67 - 160, 274 + 320, 174 + 320));

  // The picture is unknown to the lookup, so the fill cannot be drawn and a warning is expected
  // instead.
  Scene image = Scene();
  image.add(1, Transform2d::rect(100, 100, 200, 100), kGroup);
  image.set(kGroup, "layout", t("column"));
  image.set(kGroup, "fill.image", t("paper.png"));
  image.map.groups.push_back(frame);
  image.run();
  EXPECT_EQ(image.messages(), std::vector<std::string>{"fill image 'paper.png' is not in the asset table"});
  EXPECT_EQ(image.warnings[0].element, kGroup) << "the fill-image warning names the group";
}

TEST(GroupLayers, TheGroupLayerCarriesItsEffects) {
  Scene s;
  s.add(1, Transform2d::rect(100, 100, 200, 100), kGroup);
  const auto owner = tsr_model::props::Owner::element(kGroup);
  ASSERT_TRUE(tsr_model::effects::add(s.props, owner, "gaussian_blur"));
  // Adding an unknown effect succeeds, as the properties accept it; only the conversion warns and
  // leaves it out of the layer.
  ASSERT_TRUE(tsr_model::effects::add(s.props, owner, "sparkle"));
  s.run();
  EXPECT_EQ(s.messages(), std::vector<std::string>{
                              "group: the effect 'sparkle' is not available in this version; it is kept but not drawn"});
  EXPECT_EQ(s.warnings.at(0).element, kGroup);
  ASSERT_EQ(s.slide.layers[1].effects.size(), 1U);
  EXPECT_EQ(s.slide.layers[1].effects[0].effect, "gaussian_blur");
  const auto again = s.slide.layers[1].effects[0].id;
  // This scene holds the blur without the unknown effect. An equal id shows that it depends
  // neither on the run nor on the effect added after it.
  Scene t2;
  t2.add(1, Transform2d::rect(100, 100, 200, 100), kGroup);
  ASSERT_TRUE(tsr_model::effects::add(t2.props, owner, "gaussian_blur"));
  t2.run();
  EXPECT_EQ(t2.slide.layers[1].effects.at(0).id, again) << "stable across conversions";
}

TEST(GroupLayers, ASlideStudioNeedsAnIndependent3dMemberAndAStudioDefault) {
  // Builds an ungrouped element with an extruded layer and one deck-wide studio property, and
  // returns the studio the slide ends up with. A key colour is enough to create one, a yaw alone
  // is not.
  const auto scene = [](std::string_view key) {
    Scene s;
    s.add(1, Transform2d::rect(100, 100, 200, 100), std::nullopt);
    s.slide.layers.back().extrusion = deck_model::Extrusion{};
    s.props.set(Target::deck(), key, key == "theme.studio.key-color" ? t("#FFEEDD") : n(20));
    s.run();
    return s.slide.surface_studio;
  };
  const auto studio = scene("theme.studio.key-color");
  ASSERT_TRUE(studio);
  EXPECT_EQ(studio->key_color, deck_model::Color::hex(0xFFEEDD));
  EXPECT_FALSE(scene("theme.studio.yaw"));

  Scene flat;
  flat.add(1, Transform2d::rect(100, 100, 200, 100), std::nullopt);
  flat.props.set(Target::deck(), "theme.studio.key-color", t("#FFEEDD"));
  flat.run();
  EXPECT_FALSE(flat.slide.surface_studio) << "nothing extruded";
}

TEST(Studio, PanelText) {
  // A panel is exactly seven words: five numbers, a colour and an intensity. One bad panel, or
  // more than six of them, makes the whole text invalid and the result empty.
  EXPECT_FALSE(panels("1 2 3 4 5 #FFFFFF 1 8")) << "an eighth word";
  EXPECT_FALSE(panels("1 2 3 4 5 #FFFFFF 1 | 1 2 3 4 5 #FFFFFF 1 | 1 2 3 4 5 #FFFFFF 1 | 1 2 3 4 5 #FFFFFF 1 | "
                      "1 2 3 4 5 #FFFFFF 1 | 1 2 3 4 5 #FFFFFF 1 | 1 2 3 4 5 #FFFFFF 1"))
      << "a seventh panel";
  EXPECT_FALSE(panels("1 2 3 4 5 nocolour 1"));
  EXPECT_FALSE(panels("inf 2 3 4 5 #FFFFFF 1"));
  // The word for no panels is accepted in capitals and with blanks around it. The result is
  // present but has empty slots, which keeps it apart from invalid text.
  const auto none = panels(" NONE ");
  ASSERT_TRUE(none);
  for (const auto& slot : *none) EXPECT_FALSE(slot);
  // Angles around the circle wrap: 725 - 720 = 5 and -370 + 360 = -10. The other numbers are
  // clamped: elevation 100 to 90, width 0 to 1, height 200 to 170 and intensity 100 to 64.
  const auto one = panels("725 100 0 200 -370 #FF0000 100");
  ASSERT_TRUE(one);
  ASSERT_TRUE((*one)[0]);
  EXPECT_FLOAT_EQ((*one)[0]->azimuth, 5.0F);
  EXPECT_FLOAT_EQ((*one)[0]->elevation, 90.0F);
  EXPECT_FLOAT_EQ((*one)[0]->width, 1.0F);
  EXPECT_FLOAT_EQ((*one)[0]->height, 170.0F);
  EXPECT_FLOAT_EQ((*one)[0]->roll, -10.0F);
  EXPECT_FLOAT_EQ((*one)[0]->intensity, 64.0F);
  EXPECT_FALSE((*one)[1]);
}

TEST(Studio, SettingsClampAndEnvironmentsMatchExactly) {
  Props props;
  // The blanks are part of the name here, so it matches no environment and the default reflections
  // are used.
  props.set(Target::element(kGroup), "scene-3d.environment", t(" lunar "));
  // Yaw stops at 60, and shadows are a percentage, so 150 is held at 1.0.
  props.set(Target::element(kGroup), "scene-3d.yaw", n(90));
  props.set(Target::element(kGroup), "scene-3d.shadows", n(150));
  const auto odd = scene_settings(props, kGroup);
  EXPECT_EQ(odd.reflections, deck_model::ReflectionEnvironment::default_());
  EXPECT_EQ(odd.yaw, 60.0F);
  EXPECT_EQ(odd.shadows, 1.0F);

  props.set(Target::element(kGroup), "scene-3d.environment", t("lunar"));
  const auto lunar = scene_settings(props, kGroup);
  EXPECT_EQ(lunar.reflections.sky, deck_model::Color::hex(0x685A79));
  ASSERT_TRUE(lunar.reflections.panels[2]);
  EXPECT_FALSE(lunar.reflections.panels[3]);

  Props deck;
  // The light angle is clamped, not wrapped: -400 becomes -180, where wrapping would give -40. A
  // group without a value of its own takes the deck's, and so does a call without a group.
  deck.set(Target::deck(), "theme.studio.light-angle", n(-400));
  EXPECT_EQ(scene_settings(deck, kGroup).light_angle, -180.0F) << "the deck's default";
  EXPECT_EQ(scene_settings(deck, std::nullopt).light_angle, -180.0F);
  EXPECT_EQ(scene_settings(Props(), std::nullopt), deck_model::GroupScene::default_());
}

TEST(Studio, RigWarnsForBadPanelsAndMissingPanoramas) {
  Props props;
  props.set(Target::element(kGroup), "scene-3d.panels", t("1 2 3"));
  props.set(Target::element(kGroup), "scene-3d.environment-map", t("sky.hdr"));
  tsr_model::deck::Slide view;
  view.key = 8;
  view.index = 4;
  std::vector<Warning> warnings;
  const ImageLookup none = [](std::string_view) { return std::optional<ImageInfo>(); };
  // Both problems are reported in one call, the panorama before the panels. The warnings carry the
  // element id passed in, 77, and the slide's index, not the group id or the slide key.
  const auto rig = resolved_rig(props, kGroup, view, 77, none, warnings);
  EXPECT_FALSE(rig.reflections.panorama);
  ASSERT_EQ(warnings.size(), 2U);
  EXPECT_EQ(warnings[0].message, "Reflection panorama 'sky.hdr' could not be loaded.");
  EXPECT_EQ(warnings[1].message,
            "Invalid reflection panels. Use azimuth elevation width height roll #RRGGBB intensity for each panel, "
            "separated by |.");
  EXPECT_EQ(warnings[1].element, 77U);
  EXPECT_EQ(warnings[1].slide_position, 4U);

  std::vector<Warning> quiet;
  // With a lookup that finds the picture, the rig refers to it by its asset id.
  const ImageLookup found = [](std::string_view) { return std::optional(ImageInfo{deck_model::AssetId::from_u128(9), 4, 2}); };
  EXPECT_EQ(resolved_rig(props, kGroup, view, 77, found, quiet).reflections.panorama, deck_model::AssetId::from_u128(9));
}

}  // namespace
}  // namespace tsr_deck::groups
