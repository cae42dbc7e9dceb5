// Drawing script writes onto hand-built slides with their slide maps.
#include <gtest/gtest.h>

#include <cmath>

#include "tsr_deck/mask.hpp"
#include "tsr_script/overlay_apply.hpp"

namespace {

using namespace tsr_script::overlay;
using deck_model::Color;
using deck_model::Layer;
using deck_model::LayerId;
using deck_model::LayerKind;
using deck_model::Transform2d;

Layer solid(const char* name, Transform2d t) {
  return Layer::new_(name, LayerKind::solid(Color::rgba(1, 0, 0, 1)), t);
}
Layer text(const char* words, Transform2d t) {
  return Layer::new_(
      "text", LayerKind::text(deck_model::TextBlock::plain(words, deck_model::TextStyle{})), t);
}
Layer shape(Transform2d t) {
  deck_model::Shape s;
  s.fill = Color::rgba(0, 0, 1, 1);
  return Layer::new_("shape", LayerKind::shape(s), t);
}
Layer group(std::vector<Layer> children, Transform2d t) {
  return Layer::new_("group", LayerKind::group(std::move(children)), t);
}

tsr_deck::ElementMap element(std::uint64_t id, std::vector<LayerId> layers, Transform2d frame) {
  tsr_deck::ElementMap e;
  e.id = id;
  e.frame = frame;
  e.parts.push_back(tsr_deck::PartMap{std::move(layers), 0, frame, false});
  return e;
}

Op set(Target t, PoseField f, float v) {
  return Op{Op::Set{t, Field::pose(f), OpValue::number(v)}};
}

void draw(const std::vector<Op>& ops, deck_model::Slide& slide, const tsr_deck::SlideMap& map,
          double now = 0) {
  OpList list;
  for (const auto& op : ops) push(list, op);
  apply_lists({&list}, slide, map, now);
}

std::vector<std::string> names(const deck_model::Slide& slide) {
  std::vector<std::string> out;
  for (const auto& l : slide.layers) out.push_back(l.name);
  return out;
}

// Where a layer's box centre lands on the slide.
deck_model::Vec2 centre_on_slide(const deck_model::Slide& slide, LayerId id) {
  const auto placed = slide_space_layer(slide, id);
  const auto m = placed->transform.affine();
  return m.transform_point({placed->transform.size.x / 2, placed->transform.size.y / 2});
}

TEST(Apply, AddedElementsLandByTheirAnchors) {
  deck_model::Slide slide = deck_model::Slide::new_("s");
  const Layer inner = solid("inner", Transform2d::rect(0, 0, 10, 10));
  slide.layers = {solid("back", {}), group({inner}, Transform2d::rect(0, 0, 100, 100)),
                  solid("front", {})};
  const auto add = [](std::uint64_t id, const char* name, std::optional<LayerId> anchor) {
    return Op{Op::AddElement{id, Transform2d::rect(0, 0, 10, 10), {solid(name, {})}, anchor}};
  };
  const Op first = add(1, "in-group", inner.id);
  const LayerId first_layer = first.as<Op::AddElement>()->layers[0].id;
  draw({add(5, "nowhere", LayerId::new_()), first, add(2, "same-anchor", inner.id),
        add(3, "after-owned", first_layer), add(4, "top", std::nullopt)},
       slide, {});
  EXPECT_EQ(names(slide), (std::vector<std::string>{"back", "group", "in-group", "after-owned",
                                                    "same-anchor", "front", "nowhere", "top"}));
}

TEST(Apply, PoseWritesMoveScaleTurnAndFade) {
  // One element of two root layers framed centred at (960, 540); one of its
  // layers sits inside a group scaled by 2, the other at the top level.
  const Transform2d frame = Transform2d::rect(860, 490, 200, 100);
  const Layer top = solid("top", Transform2d::rect(860, 490, 100, 100));
  const Layer nested = solid("nested", Transform2d::rect(10, 10, 20, 20));
  Transform2d scaled = Transform2d::rect(0, 0, 400, 400);
  scaled.scale = {2, 2};
  const auto base_slide = [&] {
    deck_model::Slide slide = deck_model::Slide::new_("s");
    slide.layers = {top, group({nested}, scaled)};
    return slide;
  };
  tsr_deck::SlideMap map;
  map.elements.push_back(element(1, {top.id, nested.id}, frame));

  struct Case {
    const char* name;
    std::vector<Op> ops;
    float dx, dy;     // expected move of both box centres on the slide
    float scale_top;  // the top layer's own scale afterwards
    float opacity;    // both layers
  };
  const auto e = Target::element(1);
  const Case cases[] = {
      {"x", {set(e, PoseField::X, 1160)}, 200, 0, 1, 1},
      {"y", {set(e, PoseField::Y, 440)}, 0, -100, 1, 1},
      {"opacity", {set(e, PoseField::Opacity, 0.5F)}, 0, 0, 1, 0.5F},
      {"opacity above 1", {set(e, PoseField::Opacity, 1.5F)}, 0, 0, 1, 1},
      {"opacity below 0", {set(e, PoseField::Opacity, -1)}, 0, 0, 1, 0},
      {"bool opacity",
       {Op{Op::Set{e, Field::pose(PoseField::Opacity), OpValue::boolean(false)}}},
       0,
       0,
       1,
       0},
      {"a text value is ignored",
       {Op{Op::Set{e, Field::pose(PoseField::X), OpValue::text("9")}}},
       0,
       0,
       1,
       1},
      {"scale", {set(e, PoseField::Scale, 2)}, -50, 0, 2, 1},  // the top layer's centre sits 50 px
                                                               // left of 960
      {"last write wins",
       {set(e, PoseField::X, 0), set(e, PoseField::Y, 540), set(e, PoseField::X, 1060)},
       100,
       0,
       1,
       1},
  };
  for (const auto& c : cases) {
    auto slide = base_slide();
    const auto before_top = centre_on_slide(slide, top.id);
    const auto before_nested = centre_on_slide(slide, nested.id);
    draw(c.ops, slide, map);
    const auto after_top = centre_on_slide(slide, top.id);
    const auto after_nested = centre_on_slide(slide, nested.id);
    EXPECT_NEAR(after_top.x - before_top.x, c.dx, 1e-3) << c.name;
    EXPECT_NEAR(after_top.y - before_top.y, c.dy, 1e-3) << c.name;
    if (std::string(c.name) != "scale") {
      EXPECT_NEAR(after_nested.x - before_nested.x, c.dx, 1e-3)
          << c.name << " (inside the scaled group)";
      EXPECT_NEAR(after_nested.y - before_nested.y, c.dy, 1e-3)
          << c.name << " (inside the scaled group)";
    }
    EXPECT_FLOAT_EQ(slide.find_layer(top.id)->transform.scale.x, c.scale_top) << c.name;
    EXPECT_FLOAT_EQ(slide.find_layer(top.id)->opacity, c.opacity) << c.name;
    EXPECT_FLOAT_EQ(slide.find_layer(nested.id)->opacity, c.opacity) << c.name;
  }

  // Twice the frame's width stretches along x only.
  auto slide = base_slide();
  draw({set(e, PoseField::Width, 400)}, slide, map);
  EXPECT_FLOAT_EQ(slide.find_layer(top.id)->transform.scale.x, 2);
  EXPECT_FLOAT_EQ(slide.find_layer(top.id)->transform.scale.y, 1);
  // A quarter turn turns each root layer about the element's centre.
  slide = base_slide();
  draw({set(e, PoseField::Rotation, 90)}, slide, map);
  EXPECT_NEAR(slide.find_layer(top.id)->transform.rotation, 1.5707963F, 1e-5);
  const auto turned = centre_on_slide(slide, top.id);
  EXPECT_NEAR(turned.x, 960, 1e-3);
  EXPECT_NEAR(turned.y, 490, 1e-3);
}

TEST(Apply, MattesMoveWithTheElementButDoNotFade) {
  const Transform2d frame = Transform2d::rect(0, 0, 100, 100);
  Layer body = solid("body", frame);
  Layer matte = shape(frame);
  matte.id = tsr_deck::mask::matte_id(1);
  tsr_deck::SlideMap map;
  map.elements.push_back(element(1, {body.id}, frame));
  deck_model::Slide slide = deck_model::Slide::new_("s");
  slide.layers = {matte, body};
  draw({set(Target::element(1), PoseField::Opacity, 0.5F),
        set(Target::element(1), PoseField::X, 80)},
       slide, map);
  EXPECT_FLOAT_EQ(slide.find_layer(body.id)->opacity, 0.5F);
  EXPECT_FLOAT_EQ(slide.find_layer(matte.id)->opacity, 1.0F);
  EXPECT_FLOAT_EQ(slide.find_layer(body.id)->transform.position.x, 80);
  EXPECT_FLOAT_EQ(slide.find_layer(matte.id)->transform.position.x, 80);
}

TEST(Apply, OpacityOnlyPartsTakeOnlyOpacity) {
  const Transform2d frame = Transform2d::rect(0, 0, 100, 100);
  const Layer body = solid("body", frame);
  tsr_deck::SlideMap map;
  auto e = element(1, {body.id}, frame);
  e.parts[0].is_static = true;
  map.elements.push_back(e);
  deck_model::Slide slide = deck_model::Slide::new_("s");
  slide.layers = {body};
  draw({set(Target::part(1, 0), PoseField::X, 500),
        set(Target::part(1, 0), PoseField::Opacity, 0.25F)},
       slide, map);
  EXPECT_FLOAT_EQ(slide.find_layer(body.id)->transform.position.x, 50);
  EXPECT_FLOAT_EQ(slide.find_layer(body.id)->opacity, 0.25F);
}

TEST(Apply, TextPaintVisibilityEffectsAndOrder) {
  const Layer t1 = text("first", {}), t2 = text("second", {}), s = shape({});
  Layer fx = solid("fx", {});
  fx.effects.push_back(deck_model::EffectInstance("glow"));
  std::vector<Layer> stack;
  for (int i = 0; i < 6; ++i) stack.push_back(solid(("l" + std::to_string(i)).c_str(), {}));
  tsr_deck::SlideMap map;
  map.elements.push_back(element(1, {t1.id, t2.id}, {}));
  map.elements.push_back(element(2, {s.id}, {}));
  map.elements.push_back(element(3, {fx.id}, {}));
  map.elements.push_back(element(4, {stack[3].id, stack[5].id}, {}));
  const auto fresh = [&] {
    deck_model::Slide slide = deck_model::Slide::new_("s");
    slide.layers = {t1, t2, s, fx};
    return slide;
  };
  const auto text_of = [](const deck_model::Slide& slide, LayerId id) {
    const auto& block = std::get<LayerKind::Text>(slide.find_layer(id)->kind.value).text;
    return std::pair{block.runs.size(), block.text()};
  };

  auto slide = fresh();
  draw({Op{Op::SetText{Target::element(1), "new words"}}}, slide, map);
  EXPECT_EQ(text_of(slide, t1.id), (std::pair<std::size_t, std::string>{1, "new words"}));
  EXPECT_EQ(text_of(slide, t2.id), (std::pair<std::size_t, std::string>{1, ""}));

  slide = fresh();
  draw({Op{Op::SetPaint{Target::element(2), Paint::BorderColor, Color::rgba(1, 1, 0, 1)}},
        Op{Op::SetPaint{Target::element(1), Paint::Color, Color::rgba(0, 1, 0, 1)}}},
       slide, map);
  const auto& stroke = std::get<LayerKind::Shape>(slide.find_layer(s.id)->kind.value).shape.stroke;
  ASSERT_TRUE(stroke.has_value());
  EXPECT_EQ(stroke->width, 4.0F);
  EXPECT_EQ(stroke->color, Color::rgba(1, 1, 0, 1));
  EXPECT_EQ(std::get<LayerKind::Text>(slide.find_layer(t2.id)->kind.value).text.runs[0].style.color,
            Color::rgba(0, 1, 0, 1));

  slide = fresh();
  draw({Op{Op::SetEffectParam{Target::element(3), "glow", "enabled",
                              deck_model::ParamValue::boolean(false)}}},
       slide, map);
  EXPECT_FALSE(slide.find_layer(fx.id)->effects[0].enabled);
  slide = fresh();
  draw({Op{Op::SetEffectParam{Target::element(3), "glow", "enabled",
                              deck_model::ParamValue::number(2)}}},
       slide, map);
  EXPECT_TRUE(slide.find_layer(fx.id)->effects[0].enabled);
  EXPECT_EQ(slide.find_layer(fx.id)->effects[0].f("enabled"), 2.0F);

  slide = fresh();
  const auto added = deck_model::EffectInstance("blur");
  draw({Op{Op::AddEffect{Target::element(3), added}}}, slide, map);
  ASSERT_EQ(slide.find_layer(fx.id)->effects.size(), 2U);
  EXPECT_EQ(slide.find_layer(fx.id)->effects[1].id.as_u128(), added.id.as_u128() ^ fx.id.as_u128());

  // Reordering to the back keeps the moved layers' order.
  slide = deck_model::Slide::new_("s");
  slide.layers = stack;
  draw({Op{Op::Reorder{Target::element(4), true}}}, slide, map);
  EXPECT_EQ(names(slide), (std::vector<std::string>{"l3", "l5", "l0", "l1", "l2", "l4"}));
  slide.layers = stack;
  draw({Op{Op::Reorder{Target::element(4), false}}}, slide, map);
  EXPECT_EQ(names(slide), (std::vector<std::string>{"l0", "l1", "l2", "l4", "l3", "l5"}));
}

TEST(Apply, RemovalAndVisibility) {
  const Layer body = solid("body", {});
  tsr_deck::SlideMap map;
  map.elements.push_back(element(1, {body.id}, {}));
  struct Case {
    const char* name;
    std::vector<Op> ops;
    bool visible;
  };
  const auto e = Target::element(1);
  const Case cases[] = {
      {"remove, then shown", {Op{Op::Remove{e}}, Op{Op::SetVisible{e, true}}}, true},
      {"shown, then removed", {Op{Op::SetVisible{e, true}}, Op{Op::Remove{e}}}, false},
      {"hidden", {Op{Op::SetVisible{e, false}}}, false},
  };
  for (const auto& c : cases) {
    deck_model::Slide slide = deck_model::Slide::new_("s");
    slide.layers = {body};
    draw(c.ops, slide, map);
    EXPECT_EQ(slide.find_layer(body.id)->visible, c.visible) << c.name;
    OpList list;
    for (const auto& op : c.ops) push(list, op);
    EXPECT_EQ(visible_in({&list}, e), c.visible) << c.name;
  }

  // A removed script-added element is gone whatever follows.
  const Op add{
      Op::AddElement{9, Transform2d::rect(0, 0, 5, 5), {solid("added", {})}, std::nullopt}};
  deck_model::Slide slide = deck_model::Slide::new_("s");
  slide.layers = {body};
  const std::vector<Op> ops = {add, Op{Op::Remove{Target::element(9)}},
                               Op{Op::SetVisible{Target::element(9), true}}};
  draw(ops, slide, map);
  EXPECT_EQ(names(slide), std::vector<std::string>{"body"});
  OpList list(ops.begin(), ops.end());
  EXPECT_FALSE(target_layers({&list}, map, Target::element(9)));
  EXPECT_TRUE(owned_elements({&list}).empty());
}

TEST(Apply, LaterListsWin) {
  // A frame write of the greater key beats another script's, both beat the
  // persistent write.
  const Transform2d frame = Transform2d::rect(0, 0, 100, 100);
  const Layer body = solid("body", frame);
  tsr_deck::SlideMap map;
  map.elements.push_back(element(1, {body.id}, frame));
  SlideOverlay overlay;
  overlay.ops.push_back(set(Target::element(1), PoseField::X, 150));
  overlay.frames[ScriptKey(ScriptKey::Owner::Slide, 1, 20)].push_back(
      set(Target::element(1), PoseField::X, 350));
  overlay.frames[ScriptKey(ScriptKey::Owner::Slide, 1, 10)].push_back(
      set(Target::element(1), PoseField::X, 250));
  deck_model::Slide slide = deck_model::Slide::new_("s");
  slide.layers = {body};
  overlay.apply(slide, map, 0);
  EXPECT_FLOAT_EQ(slide.layers[0].transform.position.x, 350);
  // An empty overlay leaves the slide as it is.
  const deck_model::Slide untouched = slide;
  SlideOverlay empty;
  empty.frames[ScriptKey()];
  empty.apply(slide, map, 0);
  EXPECT_EQ(slide, untouched);
}

TEST(Apply, RawFields) {
  const Layer body = solid("body", {});
  struct Case {
    const char* name;
    LayerField field;
    OpValue value;
    std::function<bool(const Layer&)> check;
  };
  const Case cases[] = {
      {"position from a number", LayerField::Position, OpValue::number(3),
       [](const Layer& l) {
         return l.transform.position == deck_model::Vec2{3, 3};
       }},
      {"size from a vector", LayerField::Size, OpValue::vec2(4, 5),
       [](const Layer& l) {
         return l.transform.size == deck_model::Vec2{4, 5};
       }},
      {"rotation in degrees", LayerField::Rotation, OpValue::number(180),
       [](const Layer& l) { return std::abs(l.transform.rotation - 3.1415926F) < 1e-5F; }},
      {"skew from a vector", LayerField::Skew, OpValue::vec2(90, 0),
       [](const Layer& l) {
         return std::abs(l.transform.skew.x - 1.5707963F) < 1e-5F && l.transform.skew.y == 0;
       }},
      {"opacity clamps", LayerField::Opacity, OpValue::number(3),
       [](const Layer& l) { return l.opacity == 1; }},
      {"blend by name", LayerField::Blend, OpValue::text("screen"),
       [](const Layer& l) { return l.blend == deck_model::BlendMode::Screen; }},
      {"blank blend changes nothing", LayerField::Blend, OpValue::text("  "),
       [](const Layer& l) { return l.blend == deck_model::BlendMode::Multiply; }},
      {"unknown blend changes nothing", LayerField::Blend, OpValue::text("sparkle"),
       [](const Layer& l) { return l.blend == deck_model::BlendMode::Multiply; }},
      {"colour changes nothing", LayerField::Position, OpValue::color(Color::rgba(1, 1, 1, 1)),
       [](const Layer& l) { return l.transform.position == deck_model::Vec2{}; }},
  };
  for (const auto& c : cases) {
    deck_model::Slide slide = deck_model::Slide::new_("s");
    slide.layers = {body};
    slide.layers[0].blend = deck_model::BlendMode::Multiply;
    set_raw(slide, {body.id}, c.field, c.value);
    EXPECT_TRUE(c.check(slide.layers[0])) << c.name;
  }
}

TEST(Apply, PosesReadWhatWasWrittenForExactlyThatTarget) {
  const Transform2d frame = Transform2d::rect(100, 100, 200, 50);
  const Layer body = solid("body", frame);
  tsr_deck::SlideMap map;
  map.elements.push_back(element(1, {body.id}, frame));
  OpList list;
  push(list, set(Target::element(1), PoseField::X, 10));
  push(list, set(Target::part(1, 0), PoseField::Y, 20));
  const auto whole = pose_of({&list}, map, Target::element(1), 0);
  ASSERT_TRUE(whole);
  EXPECT_EQ(*whole, (ElementPose{10, 125, 200, 50, 0, 1, 1}));
  const auto part = pose_of({&list}, map, Target::part(1, 0), 0);
  EXPECT_EQ(*part, (ElementPose{200, 20, 200, 50, 0, 1, 1}));
  EXPECT_FALSE(pose_of({&list}, map, Target::layer(body.id), 0));
  EXPECT_FALSE(pose_of({&list}, map, Target::element(2), 0));
  EXPECT_EQ(whole->frame().size, (deck_model::Vec2{200, 50}));
}

}  // namespace
