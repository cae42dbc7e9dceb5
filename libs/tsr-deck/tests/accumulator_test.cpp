/*
 * Checks how Acc gathers one element's layers: the ids it derives, what it stamps on each pushed
 * layer, how it files layers into parts, and how it folds a run of layers into one extruded group.
 * Each test opens or fills an Acc, pushes solid or shape layers under chosen names, and reads the
 * results from its fields. Rectangles are given as x, y, width, height.
 */
#include "tsr_deck/accumulator.hpp"

#include <gtest/gtest.h>

#include "deck_model/hash.hpp"

namespace tsr_deck::layout {
namespace {

using deck_model::LayerKind;

ElStyle keyed(std::optional<std::string> key) {
  ElStyle s;
  s.key = std::move(key);
  return s;
}

TEST(Acc, IdsComeFromTheKeyOrTheElement) {
  // A key replaces the element number in the prefix, so the two "logo" elements share ids although
  // their numbers differ; without a key the number keeps them apart.
  const auto a = Acc::open(keyed("logo"), 1), b = Acc::open(keyed("logo"), 2);
  const auto c = Acc::open(keyed(std::nullopt), 1), d = Acc::open(keyed(std::nullopt), 2);
  EXPECT_EQ(a.prefix, "tsr-el:key:logo");
  EXPECT_EQ(c.prefix, "tsr-el:1");
  EXPECT_EQ(a.id("bg"), b.id("bg")) << "same key on two slides";
  EXPECT_NE(c.id("bg"), d.id("bg"));
  EXPECT_NE(a.id("bg"), a.id("l0"));
  // A name pushed twice gives the same id twice: ids depend on prefix and name, not on the
  // position in the list.
  auto e = a;
  e.push("bg", LayerKind::solid({}), {0, 0, 10, 10}, true, 0);
  e.push("bg", LayerKind::solid({}), {0, 0, 10, 10}, true, 0);
  EXPECT_EQ(e.layers[0].id, a.id("bg"));
  EXPECT_EQ(e.layers[1].id, e.layers[0].id);
}

TEST(Acc, PushStampsTheElementAndFilesParts) {
  ElStyle style;
  style.opacity = 0.5F;
  std::get<Blend::Mode>(style.blend.value).mode = deck_model::BlendMode::Screen;
  // Three parts means indexes 0 to 2, so the push with part 9 below is filed under 2.
  style.parts = 3;
  auto acc = Acc::open(style, 7);
  // A rectangle without size keeps its position and is raised to 1 by 1.
  acc.push("zero", LayerKind::solid({}), {5, 6, 0, 0}, true, 0);
  acc.push("far", LayerKind::solid({}), {100, 0, 10, 10}, true, 9);
  acc.push("also-last", LayerKind::solid({}), {0, 50, 10, 10}, true, 2);
  // The false flag files the layer as loose and outside the parts, though it too names a part.
  acc.push("loose", LayerKind::solid({}), {0, 0, 10, 10}, false, 1);
  EXPECT_EQ(acc.layers[0].transform, deck_model::Transform2d::rect(5, 6, 1, 1));
  EXPECT_FLOAT_EQ(acc.layers[0].opacity, 0.5F);
  EXPECT_EQ(acc.layers[0].blend, deck_model::BlendMode::Screen);
  ASSERT_EQ(acc.parts.size(), 2U);
  EXPECT_EQ(acc.parts.at(2).layers, (std::vector{acc.id("far"), acc.id("also-last")}));
  // One rectangle covers x 100 to 110 and y 0 to 10, the other x 0 to 10 and y 50 to 60, so the
  // union runs from 0, 0 to 110, 60.
  EXPECT_EQ(acc.parts.at(2).rect, (NodeRect{0, 0, 110, 60})) << "the union of both rectangles";
  EXPECT_EQ(acc.loose, (std::vector{acc.id("loose")}));

  ElStyle other;
  // With no parts at all, part 4 must still land on 0; taking one from an unsigned zero would wrap
  // to a huge index. The unknown blend name falls back to normal.
  other.parts = 0;
  other.blend.value.emplace<Blend::Other>(Blend::Other{"sparkle"});
  auto none = Acc::open(other, 7);
  none.push("x", LayerKind::solid({}), {0, 0, 1, 1}, true, 4);
  EXPECT_EQ(none.parts.begin()->first, 0U);
  EXPECT_EQ(none.layers[0].blend, deck_model::BlendMode::Normal);
}

TEST(Acc, LinePartFollowsTheStagger) {
  Acc acc;
  acc.line_parts = {{0, 3}, {3, 5}};
  acc.next_part = 11;
  struct Case {
    const char* stagger;
    std::size_t line, part;
  } cases[] = {{"item", 4, 4},  {"line", 1, 1}, {"word", 1, 3}, {"character", 0, 0},
               {"word", 2, 11}, {"none", 3, 0}, {"bogus", 1, 0}};
  for (const auto& c : cases) {
    acc.stagger = c.stagger;
    EXPECT_EQ(acc.line_part(c.line), c.part) << c.stagger << " " << c.line;
  }
}

TEST(Acc, ExtrudedPartsStackByName) {
  ElStyle style;
  style.opacity = 0.4F;
  auto acc = Acc::open(style, 3);
  acc.push("bg", LayerKind::solid({}), {0, 0, 500, 300}, false, 0);
  // Marks where the group begins, so that "bg", pushed before it, stays outside.
  const std::size_t start = acc.layers.size();
  // The name decides the place in the group: text and values are thin with the highest lift, lines
  // and points come next, solid shapes keep the full depth with no lift, and the grid has a
  // negative lift.
  struct Case {
    const char* name;
    float depth, lift;  // for a group depth of 20
  } cases[] = {{"value-1", 2, 12.6F}, {"text", 2, 12.6F}, {"line-a", 6, 8},
               {"point-2", 6, 8},     {"shape", 20, 0},   {"slice-0", 20, 0},
               {"bar-3", 20, 0},      {"area-1", 20, 0},  {"grid", 2.6F, -14.2F}};
  for (const auto& c : cases) {
    acc.push(c.name,
             LayerKind::shape(
                 {deck_model::ShapeGeometry::rect(), std::nullopt, deck_model::Stroke{1, {}}}),
             {150, 130, 10, 10}, true, 0);
  }
  deck_model::Extrusion extrusion;
  extrusion.depth = 20;
  extrusion.bevel = 4;
  extrusion.roll = 0.3F;
  const auto group = acc.extrude_parts(start, {100, 100, 200, 100}, extrusion, "extruded-shape");
  // The nine pushed parts have been replaced by one group layer, which leaves "bg" and the group.
  ASSERT_EQ(acc.layers.size(), 2U);
  const auto& g = acc.layers.back();
  EXPECT_EQ(g.id, group);
  EXPECT_EQ(group, acc.id("extruded-shape"));
  EXPECT_EQ(g.extrusion, extrusion);
  EXPECT_FLOAT_EQ(g.opacity, 0.4F);
  const auto& parts = *g.kind.children();
  ASSERT_EQ(parts.size(), std::size(cases));
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const auto& e = *parts[k].extrusion;
    EXPECT_NEAR(e.depth, cases[k].depth, 1e-4) << cases[k].name;
    // Each later part is lifted by a further 0.002, so parts of equal lift do not share a plane:
    // "line-a", at index 2, sits at 8.004.
    EXPECT_NEAR(e.offset_z, cases[k].lift + 0.002F * static_cast<float>(k), 1e-4) << cases[k].name;
    // The bevel is held to 0.35 of the part's own depth: depth 2 gives 0.7 and depth 6 gives 2.1,
    // while depth 20 would allow 7 and keeps the full 4.
    EXPECT_FLOAT_EQ(e.bevel, std::min(4.0F, 0.35F * cases[k].depth)) << cases[k].name;
    EXPECT_FLOAT_EQ(e.roll, 0.3F);
    // The group carries the element's 0.4, so the parts go back to 1; otherwise the opacity would
    // apply twice, giving 0.16.
    EXPECT_FLOAT_EQ(parts[k].opacity, 1.0F);
    // Positions are centres: the part's centre at 155, 135 less the group's corner at 100, 100
    // gives 55, 35.
    EXPECT_EQ(parts[k].transform.position, (deck_model::Vec2{55, 35})) << "relative to the group";
  }
  EXPECT_FALSE(std::get<LayerKind::Shape>(parts[5].kind.value).shape.stroke)
      << "slices lose their stroke";
  EXPECT_TRUE(std::get<LayerKind::Shape>(parts[4].kind.value).shape.stroke);

  // A start at the end of the list takes in no layers, yet still adds a group, with no children
  // and a size raised to 1 by 1.
  const auto empty =
      acc.extrude_parts(acc.layers.size(), {0, 0, 0, 0}, extrusion, "extruded-chart");
  EXPECT_EQ(acc.layers.back().id, empty);
  EXPECT_TRUE(acc.layers.back().kind.children()->empty());
  EXPECT_EQ(acc.layers.back().transform, deck_model::Transform2d::rect(0, 0, 1, 1));
}

}  // namespace
}  // namespace tsr_deck::layout

namespace tsr_deck::layout {
namespace {

std::vector<std::string> effect_names(const deck_model::Layer& layer) {
  std::vector<std::string> out;
  for (const auto& fx : layer.effects) out.push_back(fx.effect);
  return out;
}

// Runs the same layer names with and without a fill. With a fill, only "bg" takes the shadow;
// without one, "l0" and "b0" take it as well. The blur lands on each layer in both cases.
TEST(Acc, ShadowsLandOnlyWhereTheElementsShadowBelongs) {
  effects::Fx shadow;
  shadow.key = "shadow";
  shadow.effect = "drop_shadow";
  shadow.shadow = true;
  effects::Fx blur;
  blur.key = "blur";
  blur.effect = "gaussian_blur";
  using V = std::vector<std::string>;
  for (const bool filled : {true, false}) {
    SCOPED_TRACE(filled ? "with a fill" : "without a fill");
    ElStyle style;
    style.effects = {shadow, blur};
    if (filled) style.fill.value = Fill::Solid{deck_model::Color::rgba(1, 0, 0, 1)};
    auto acc = Acc::open(style, 3);
    for (const char* name : {"bg", "l0", "bar", "label", "frame", "rule-1", "b0"}) {
      acc.push(name, LayerKind::solid({}), {0, 0, 10, 10}, true, 0);
    }
    for (const auto& layer : acc.layers) {
      const bool carries = filled ? layer.name == "bg"
                                  : layer.name == "bg" || layer.name == "l0" || layer.name == "b0";
      const V want = carries ? V{"drop_shadow", "gaussian_blur"} : V{"gaussian_blur"};
      EXPECT_EQ(effect_names(layer), want) << layer.name;
    }
    EXPECT_NE(acc.layers[0].effects[0].id, acc.layers[1].effects[0].id) << "each layer its own ids";
    // An effect's id hashes the element prefix, the layer name and the effect key, so the same
    // blur has a different id on each layer.
    EXPECT_EQ(acc.layers[1].effects.back().id,
              deck_model::EffectId::from_u128(deck_model::hash::stable_id("tsr-el:3:l0:blur")));
  }
}

TEST(Acc, RoundGoesFirstOnTheLastLayer) {
  ElStyle style;
  effects::Fx blur;
  blur.key = "blur";
  blur.effect = "gaussian_blur";
  style.effects = {blur};
  auto acc = Acc::open(style, 4);
  // With no layer to act on, this call must do nothing.
  acc.round("img", 40);  // nothing pushed yet
  acc.push("img", LayerKind::solid({}), {0, 0, 10, 10}, true, 0);
  // A radius of 0 adds no effect, so the blur is still alone.
  acc.round("img", 0);
  ASSERT_EQ(acc.layers[0].effects.size(), 1U);
  acc.round("img", 40);
  ASSERT_EQ(acc.layers[0].effects.size(), 2U);
  // The rounding is put ahead of the blur, although it was added later.
  EXPECT_EQ(acc.layers[0].effects[0].effect, "round_corners");
  EXPECT_EQ(acc.layers[0].effects[0].params.at("radius").as_f32(), 40.0F);
  EXPECT_EQ(acc.layers[0].effects[0].id,
            deck_model::EffectId::from_u128(deck_model::hash::stable_id("tsr-el:4:img:round")));
}

}  // namespace
}  // namespace tsr_deck::layout
