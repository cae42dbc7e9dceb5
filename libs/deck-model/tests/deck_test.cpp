/*
 * Tests slides and decks: their JSON, lookup by ID, procedural time, scene entrances, webcam
 * visibility and the mapping from slide to world. Small builders make the layers, mostly with
 * fixed IDs, so a test can nest them in groups and find them again after an operation has changed
 * the tree. Many tests run a table of cases and print the case with a mismatch. Recurring themes
 * are which hidden layers count, which of several candidates wins, and how NaN, negative zero and
 * zero durations are handled.
 */
#include "deck_model/deck.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>

#include "deck_model/json.hpp"
#include "deck_model/json_tree.hpp"
#include "non_finite.hpp"

namespace {

using namespace deck_model;

using deck_model_test::nan;

// The fixed ID matters because the tests look layers up by number; the default box is centred on
// (50, 50).
Layer solid(std::uint64_t id, Transform2d box = Transform2d::rect(0, 0, 100, 100)) {
  return Layer::new_("solid", LayerKind::solid(Color::rgba(1, 1, 1, 1)), box)
      .with_id(LayerId::from_u128(id));
}

// The default box covers the whole 1920x1080 canvas, so a test that needs clipping passes a
// smaller or shifted one.
Layer group(std::uint64_t id, std::vector<Layer> children,
            Transform2d box = Transform2d::rect(0, 0, 1920, 1080)) {
  return Layer::new_("group-box", LayerKind::group(std::move(children)), box)
      .with_id(LayerId::from_u128(id));
}

// The time of 7 is a marker: a test that reads 7 knows the value came from a procedural layer.
Layer procedural(std::uint64_t id, float pace) {
  Procedural p;
  p.generator.value = Generator::Glow{1, 0.5F};
  p.pace = pace;
  p.time = 7;
  return Layer::new_("pattern", LayerKind::procedural(p), Transform2d::rect(0, 0, 10, 10))
      .with_id(LayerId::from_u128(id));
}

Layer camera(Transform2d box) {
  return Layer::new_("webcam", LayerKind::source(SourceRef{SourceRef::Camera{0}}), box);
}

// An effect that always runs on the timeline.
EffectInstance timeline_effect() { return EffectInstance("base_field"); }

const Procedural& procedural_of(const Layer& layer) {
  return std::get<LayerKind::Procedural>(layer.kind.value).procedural;
}

TEST(Slide, WritesItsKeysInOrder) {
  const std::string id = R"("00000000-0000-0000-0000-000000000001")";
  const std::string background = to_json_text(Color::hex(0x101018));
  const std::string placement = to_json_text(Transform3d{});
  // The expected text is cut where optional keys can appear: the webcam flag goes between head and
  // body, the rest between body and tail.
  const std::string head = R"({"id":)" + id + R"(,"name":"Intro",)";
  const std::string body =
      R"("size":[1920,1080],"background":)" + background + R"(,"placement":)" + placement;
  const std::string tail = R"("layers":[],"effects":[],"notes":""})";
  const SlideEdge edge{0.02F, 0.01F, Color::rgba(1, 1, 1, 1)};
  struct Case {
    const char* what;
    std::function<void(Slide&)> change;
    std::string want;
  };
  // Shadows are left out when zero of either sign, but NaN is written as null. The last case sets
  // both optional records to fix their order, studio before fade.
  const Case cases[] = {
      {"new", [](Slide&) {}, head + body + "," + tail},
      {"negative zero shadows", [](Slide& s) { s.shadows = -0.0F; }, head + body + "," + tail},
      {"NaN shadows", [](Slide& s) { s.shadows = nan; },
       head + body + R"(,"shadows":null,)" + tail},
      {"flags, edge and shadows",
       [&](Slide& s) {
         s.hide_webcam_overlay = s.screen = true;
         s.edge = edge;
         s.shadows = 0.5F;
         s.notes = "Say hello";
       },
       head + R"("hide_webcam_overlay":true,)" + body + R"(,"edge":)" + to_json_text(edge) +
           R"(,"shadows":0.5,"screen":true,"layers":[],"effects":[],"notes":"Say hello"})"},
      {"studio then fade",
       [](Slide& s) {
         s.surface_studio = GroupScene{};
         s.fade = SlideFade{{0, 0, 0}, 1, 2, 0};
       },
       head + body + R"(,"surface_studio":)" + to_json_text(GroupScene{}) + R"(,"fade":)" +
           to_json_text(SlideFade{{0, 0, 0}, 1, 2, 0}) + "," + tail},
  };
  for (const auto& c : cases) {
    Slide slide = Slide::new_("Intro");
    slide.id = SlideId::from_u128(1);
    c.change(slide);
    EXPECT_EQ(to_json_text(slide), c.want) << c.what;
  }
  EXPECT_EQ(Color::hex(0x101018), Color::rgba(16 / 255.0F, 16 / 255.0F, 24 / 255.0F, 1));
  EXPECT_NE(Slide::new_("a").id, Slide::new_("a").id);
}

TEST(Deck, WritesAllNineKeys) {
  Deck deck = Deck::new_("Talk");
  EXPECT_EQ(deck.version, 1U);
  EXPECT_NE(deck.id, Deck::new_("Talk").id);
  deck.id = DeckId::from_u128(5);
  EXPECT_EQ(to_json_text(deck),
            R"({"version":1,"id":"00000000-0000-0000-0000-000000000005","name":"Talk","slides":[],)"
            R"("objects":[],"lights":[],"cameras":[],"cues":[],"assets":[]})");
  // The tree sorts its keys by name, while the direct text keeps the written order, so the two
  // expectations differ only in order.
  EXPECT_EQ(to_json_tree(deck).dump(),
            R"({"assets":[],"cameras":[],"cues":[],"id":"00000000-0000-0000-0000-000000000005",)"
            R"("lights":[],"name":"Talk","objects":[],"slides":[],"version":1})");
}

TEST(Deck, FindsSlidesAndCamerasByIdentity) {
  Deck deck = Deck::new_("Talk");
  for (std::uint64_t i = 1; i <= 3; ++i) {
    Slide s = Slide::new_("s" + std::to_string(i));
    s.id = SlideId::from_u128(i);
    deck.slides.push_back(std::move(s));
  }
  deck.slides[2].id = SlideId::from_u128(2);  // a duplicate: the first wins
  deck.cameras.push_back(CameraSpec::framing(deck.slides[0], 60));
  deck.cameras.push_back(CameraSpec::framing(deck.slides[1], 60));

  ASSERT_NE(deck.slide_mut(SlideId::from_u128(2)), nullptr);
  // Slides 2 and 3 now share ID 2, and the edit must reach only the first of them, through a
  // pointer into the deck's own list.
  deck.slide_mut(SlideId::from_u128(2))->notes = "changed";
  EXPECT_EQ(deck.slides[1].notes, "changed");
  EXPECT_EQ(deck.slides[2].notes, "");
  EXPECT_EQ(deck.slide_mut(SlideId::from_u128(9)), nullptr);
  EXPECT_EQ(deck.camera(deck.cameras[1].id), &deck.cameras[1]);
  EXPECT_EQ(deck.camera(CameraId::from_u128(1)), nullptr);
}

TEST(Slide, FindsLayersAnywhereInTheTree) {
  Layer hidden = solid(5);
  hidden.visible = false;
  Slide slide = Slide::new_("s");
  // IDs 9 and 5 lie three groups deep, and group 7 holds a solid with its own ID. The search
  // visits a group before its children, so ID 7 gives "group-box".
  slide.layers = {solid(1), group(2, {group(3, {group(4, {solid(9), hidden})})}),
                  group(7, {solid(7)})};
  struct Case {
    std::uint64_t id;
    const char* want_name;  // nullptr: not found
  };
  const Case cases[] = {
      {1, "solid"},     {9, "solid"},     {5, "solid"},
      {4, "group-box"}, {7, "group-box"},  // a group before its child of the same id
      {8, nullptr}};
  for (const auto& c : cases) {
    const Layer* found = slide.find_layer(LayerId::from_u128(c.id));
    if (!c.want_name) {
      EXPECT_EQ(found, nullptr) << c.id;
      continue;
    }
    ASSERT_NE(found, nullptr) << c.id;
    EXPECT_EQ(found->name, c.want_name) << c.id;
    EXPECT_EQ(found->id, LayerId::from_u128(c.id));
  }
  slide.find_layer_mut(LayerId::from_u128(9))->opacity = 0.25F;
  EXPECT_EQ(slide.find_layer(LayerId::from_u128(9))->opacity, 0.25F);
  const Slide copy = slide;
  EXPECT_EQ(copy, slide);
}

TEST(Slide, SetsProceduralTimeEverywhereItMatters) {
  Layer drifting = solid(1);
  drifting.drift = Drift{{10, 20}, {2, 0}, {}, 0};
  // Hidden to separate two rules: drift moves a hidden layer, while effect time skips it.
  drifting.visible = false;
  drifting.effects.push_back(timeline_effect());
  Layer swept = group(2, {procedural(3, 1)});
  swept.scene_3d = GroupScene{};
  swept.scene_3d->sweep = StudioSweep{10, 20, 4, 0};
  swept.effects.push_back(timeline_effect());
  Slide slide = Slide::new_("s");
  slide.layers = {drifting, group(4, {swept}, Transform2d::rect(0, 0, 10, 10))};
  // The inner group stays visible itself, so its effect is skipped only if visibility is inherited
  // from the parent.
  slide.layers[1].visible = false;  // hides the sweep's group and its effect
  slide.effects.push_back(timeline_effect());

  slide.set_procedural_time(2.5F);
  EXPECT_EQ(slide.effects[0].f("effectTime"), 2.5F);
  const Layer& d = *slide.find_layer(LayerId::from_u128(1));
  EXPECT_EQ(d.drift->time, 2.5F);
  // Origin plus time times velocity: 10 + 2.5 * 2 = 15 in x, and y stays at 20. The position is
  // replaced, not added to the box centre of (50, 50).
  EXPECT_EQ(d.transform.position, (Vec2{15, 20}));
  // Hidden layers keep their effect time but still move.
  EXPECT_EQ(d.effects[0].f("effectTime"), std::nullopt);
  const Layer& s = *slide.find_layer(LayerId::from_u128(2));
  EXPECT_EQ(s.effects[0].f("effectTime"), std::nullopt);
  // Sweep and procedural times are set even under a hidden parent, unlike the effect time.
  EXPECT_EQ(s.scene_3d->sweep->time, 2.5F);
  EXPECT_EQ(procedural_of(*slide.find_layer(LayerId::from_u128(3))).time, 2.5F);

  // No time counts as 0; shown layers get their effect time.
  slide.layers[1].visible = true;
  slide.set_procedural_time(std::nullopt);
  EXPECT_EQ(slide.effects[0].f("effectTime"), 0.0F);
  EXPECT_EQ(slide.find_layer(LayerId::from_u128(2))->effects[0].f("effectTime"), 0.0F);
  // The position is worked out from the origin again, so time 0 brings the layer back from (15,
  // 20) to (10, 20).
  EXPECT_EQ(slide.find_layer(LayerId::from_u128(1))->transform.position, (Vec2{10, 20}));
  EXPECT_EQ(procedural_of(*slide.find_layer(LayerId::from_u128(3))).time, 0.0F);
}

// Each source carries its own time (drift 4, sweep 6, procedural 7, effect 1.5), so the result
// tells which one was chosen. nullopt means that nothing moves, which differs from a time of 0.
TEST(Slide, ProceduralTimeComesFromTheFirstMovingThing) {
  const auto with_drift = [](Layer l, Vec2 velocity) {
    l.drift = Drift{{}, velocity, {}, 4};
    return l;
  };
  const auto hidden = [](Layer l) {
    l.visible = false;
    return l;
  };
  const auto swept = [](float period) {
    Layer g = group(9, {procedural(3, 1)});
    g.scene_3d = GroupScene{};
    g.scene_3d->sweep = StudioSweep{0, 0, period, 6};
    return g;
  };
  const auto with_effect = [](Layer l, EffectInstance e) {
    l.effects.push_back(std::move(e));
    return l;
  };
  EffectInstance timed = timeline_effect();
  timed.params.insert_or_assign("effectTime", ParamValue::number(1.5F));
  EffectInstance flagged = timeline_effect();
  // A true boolean reads as 1 and text as 0, so a value of the wrong type still yields a time.
  flagged.params.insert_or_assign("effectTime", ParamValue::boolean(true));
  EffectInstance texted = timeline_effect();
  texted.params.insert_or_assign("effectTime", ParamValue::text("soon"));
  EffectInstance still("bloom");
  struct Case {
    const char* what;
    std::vector<Layer> layers;
    std::vector<EffectInstance> effects;
    std::optional<float> want;
  };
  // A drift on a layer is decisive even when it stands still: with velocity 0 the moving child
  // isn't consulted, though the same group without a drift gives 7. Layers come before the slide's
  // effects, and a layer's own effect before those of its children.
  const Case cases[] = {
      {"nothing moves", {solid(1)}, {}, std::nullopt},
      {"procedural at pace 0", {procedural(1, 0)}, {}, std::nullopt},
      {"procedural at pace 0.5", {procedural(1, 0.5F)}, {}, 7.0F},
      {"hidden procedural", {hidden(procedural(1, 1))}, {}, std::nullopt},
      {"moving drift", {with_drift(solid(1), {1, 0})}, {}, 4.0F},
      {"a still drift decides alone",
       {with_drift(group(2, {procedural(1, 1)}), {0, 0})},
       {},
       std::nullopt},
      {"the same group without a drift", {group(2, {procedural(1, 1)})}, {}, 7.0F},
      {"sweep with a period", {swept(4)}, {}, 6.0F},
      {"sweep without a period looks at the children", {swept(0)}, {}, 7.0F},
      {"layers before the slide's effects", {procedural(1, 1)}, {timed}, 7.0F},
      {"slide effect time", {solid(1)}, {still, timed}, 1.5F},
      {"no effect time is 0", {}, {timeline_effect()}, 0.0F},
      {"a boolean effect time", {}, {flagged}, 1.0F},
      {"a text effect time is 0", {}, {texted}, 0.0F},
      {"layer effect", {solid(1), with_effect(solid(2), timed)}, {still}, 1.5F},
      {"a layer's effect before its children's",
       {with_effect(group(2, {with_effect(solid(1), flagged)}), timed)},
       {},
       1.5F},
      {"hidden layer effect", {hidden(with_effect(solid(1), timed))}, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    Slide slide = Slide::new_("s");
    slide.layers = c.layers;
    slide.effects = c.effects;
    EXPECT_EQ(slide.procedural_time(), c.want) << c.what;
    EXPECT_EQ(slide.has_procedural(), c.want.has_value()) << c.what;
  }
}

TEST(Slide, PosesSceneEntrances) {
  // Delay 1 and duration 2 make the entrance run from time 1 to 3.
  SceneEntrance e;
  e.offset = {100, -40};
  e.opacity_offset = -1;
  e.scale_offset = 1;
  e.yaw_degrees = 30;
  e.reflection_degrees = 10;
  e.delay = 1;
  e.duration = 2;
  Layer flat_layer = solid(1, Transform2d::rect(0, 0, 100, 100));
  flat_layer.entrance_3d = e;
  // The same entrance is checked on different fields by kind of layer: offset, opacity and scale
  // on the child, yaw and reflection on the staged group, and tilt on the extruded layer.
  Layer staged = group(2, {flat_layer});
  staged.scene_3d = GroupScene{};
  staged.entrance_3d = e;
  Layer solid_3d = solid(3);
  solid_3d.extrusion = Extrusion{};
  solid_3d.entrance_3d = e;
  Slide converted = Slide::new_("s");
  converted.layers = {staged, solid_3d};

  struct Case {
    float t, r;
  };
  // r is the share of the offset still left. At time 2 it is 0.5, so the child stands at (50 + 50,
  // 50 - 20) = (100, 30) with opacity 0.5 and scale 1.5, and the group's yaw is 15.
  const Case cases[] = {{0, 1}, {1, 1}, {2, 0.5F}, {3, 0}, {10, 0}};
  for (const auto& c : cases) {
    Slide slide = converted;
    slide.apply_scene_entrances(c.t);
    const Layer& child = *slide.find_layer(LayerId::from_u128(1));
    EXPECT_FLOAT_EQ(child.transform.position.x, 50 + 100 * c.r) << c.t;
    EXPECT_FLOAT_EQ(child.transform.position.y, 50 - 40 * c.r) << c.t;
    EXPECT_FLOAT_EQ(child.opacity, 1 - c.r) << c.t;
    EXPECT_FLOAT_EQ(child.transform.scale.x, 1 + c.r) << c.t;
    const Layer& g = *slide.find_layer(LayerId::from_u128(2));
    EXPECT_FLOAT_EQ(g.scene_3d->yaw, 30 * c.r) << c.t;
    EXPECT_FLOAT_EQ(g.scene_3d->reflection_rotation, 10 * c.r) << c.t;
    const Layer& x = *slide.find_layer(LayerId::from_u128(3));
    EXPECT_NEAR(x.extrusion->tilt.y, 30 * c.r * std::numbers::pi_v<float> / 180, 1e-6F) << c.t;
    EXPECT_EQ(x.extrusion->tilt.x, 0.0F);
  }
  EXPECT_EQ(converted.scene_entrance_duration(), 3.0F);

  // A duration of 0 is a step at the delay; the opacity never drops below 0.
  Slide stepped = converted;
  stepped.layers[1].entrance_3d->duration = 0;
  // Just before the delay the full offset applies: 0.5 - 1 is clamped to 0. Just after it nothing
  // is left, and the layer's own 0.5 returns.
  stepped.layers[1].opacity = 0.5F;
  Slide before = stepped, after = stepped;
  before.apply_scene_entrances(0.99F);
  after.apply_scene_entrances(1.01F);
  EXPECT_EQ(before.layers[1].opacity, 0.0F);
  EXPECT_EQ(after.layers[1].opacity, 0.5F);

  // Hidden layers are neither posed nor counted; NaNs count as 0.
  Slide hidden = converted;
  // Hides the group and with it its child, so their end at 3 no longer counts. The other layer has
  // a NaN delay taken as 0, which leaves 0 + 0.5.
  hidden.layers[0].visible = false;
  hidden.layers[1].entrance_3d->delay = nan;
  hidden.layers[1].entrance_3d->duration = 0.5F;
  hidden.apply_scene_entrances(0);
  EXPECT_EQ(hidden.find_layer(LayerId::from_u128(1))->opacity, 1.0F);
  EXPECT_EQ(hidden.scene_entrance_duration(), 0.5F);
  EXPECT_EQ(Slide::new_("s").scene_entrance_duration(), 0.0F);
}

TEST(Slide, FindsGroupScenesInHiddenLayersToo) {
  Slide slide = Slide::new_("s");
  slide.layers = {solid(1), group(2, {group(3, {})})};
  EXPECT_FALSE(slide.has_group_scene());
  slide.layers[1].visible = false;
  // The scene goes on a child of the hidden group, so neither depth nor visibility may stop the
  // search.
  std::get<LayerKind::Group>(slide.layers[1].kind.value).layers[0].scene_3d = GroupScene{};
  EXPECT_TRUE(slide.has_group_scene());
}

// A camera counts if some of its box is left after clipping by its groups and by the 1920x1080
// canvas. A group at x 2000 carries a camera at 10 to 2010, past the canvas edge, so it doesn't
// show. A hidden parent, zero or NaN opacity and a flattened scale also rule it out.
TEST(Slide, SeesAWebcamOnlyWhereItShows) {
  const Transform2d inside = Transform2d::rect(10, 10, 200, 100);
  const auto scrolled = [](Layer child) {
    // The group's box is fully on screen, but its own box clips the child.
    return group(1, {std::move(child)}, Transform2d::rect(2000, 0, 400, 400));
  };
  const auto hidden = [](Layer l) {
    l.visible = false;
    return l;
  };
  Layer transparent = camera(inside);
  transparent.opacity = 0;
  Layer flattened = camera(inside);
  flattened.transform.scale = {1, 0};
  Layer nan_opacity = camera(inside);
  nan_opacity.opacity = nan;
  struct Case {
    const char* what;
    std::vector<Layer> layers;
    bool want;
  };
  // In the nested case the camera starts at x 150 but the inner group ends at 100, so the wide
  // outer group doesn't help. The last case checks that a miss doesn't end the search.
  const Case cases[] = {
      {"on the canvas", {camera(inside)}, true},
      {"partly off the canvas", {camera(Transform2d::rect(1800, 1000, 400, 400))}, true},
      {"off the canvas", {camera(Transform2d::rect(2000, 0, 100, 100))}, false},
      {"inside a group scrolled off the canvas", {scrolled(camera(inside))}, false},
      {"in a group, outside the group's box",
       {group(1, {camera(Transform2d::rect(500, 500, 100, 100))},
              Transform2d::rect(0, 0, 300, 300))},
       false},
      {"in a moved group",
       {group(1, {camera(inside)}, Transform2d::rect(100, 100, 300, 300))},
       true},
      {"in nested groups, clipped by the inner box",
       {group(1,
              {group(2, {camera(Transform2d::rect(150, 0, 100, 100))},
                     Transform2d::rect(0, 0, 100, 100))},
              Transform2d::rect(0, 0, 1000, 1000))},
       false},
      {"opacity 0", {transparent}, false},
      {"NaN opacity", {nan_opacity}, false},
      {"scale (1, 0)", {flattened}, false},
      {"hidden", {hidden(camera(inside))}, false},
      {"in a hidden group", {hidden(group(1, {camera(inside)}))}, false},
      {"not a camera",
       {Layer::new_("video", LayerKind::source(SourceRef::video(AssetId::from_u128(1))), inside)},
       false},
      {"after a miss", {scrolled(camera(inside)), camera(inside)}, true},
  };
  for (const auto& c : cases) {
    Slide slide = Slide::new_("s");
    slide.layers = c.layers;
    EXPECT_EQ(slide.has_visible_webcam(), c.want) << c.what;
  }
}

TEST(Slide, MapsSlidePointsToTheWorld) {
  Slide slide = Slide::new_("s");
  struct Case {
    Vec3 translation;
    Quat rotation;
    Vec3 scale;
    Vec2 point;
    Vec3 want;
  };
  // Turns the slide's +x axis to -z, so the right edge at 0.96 ends up at z = -0.96.
  const Quat quarter = Quat::from_axis_angle({0, 1, 0}, std::numbers::pi_v<float> / 2);
  // Slide points have y down and start at the top left; the world has y up and the slide's centre
  // at its origin, at 0.001 units per pixel. The third case takes (1920, 1080) to (0.96, -0.54),
  // doubles it and adds (1, 2, 3), giving (2.92, 0.92, 3).
  const Case cases[] = {
      {{}, {}, {1, 1, 1}, {0, 0}, {-0.96F, 0.54F, 0}},
      {{}, {}, {1, 1, 1}, {960, 540}, {0, 0, 0}},
      {{1, 2, 3}, {}, {2, 2, 2}, {1920, 1080}, {2.92F, 0.92F, 3}},
      {{}, quarter, {1, 1, 1}, {1920, 540}, {0, 0, -0.96F}},
  };
  for (const auto& c : cases) {
    slide.placement = Transform3d{c.translation, c.rotation, c.scale};
    const Vec3 got = slide.slide_to_world().transform_point({c.point.x, c.point.y, 0});
    EXPECT_NEAR(got.x, c.want.x, 1e-5F) << c.point.x << "," << c.point.y;
    EXPECT_NEAR(got.y, c.want.y, 1e-5F) << c.point.x << "," << c.point.y;
    EXPECT_NEAR(got.z, c.want.z, 1e-5F) << c.point.x << "," << c.point.y;
  }
}

}  // namespace
