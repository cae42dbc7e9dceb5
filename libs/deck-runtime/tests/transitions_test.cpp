/*
 * Checks how two slides are combined into one in-between slide, by inspecting the returned layer
 * tree instead of rendered pixels. Small fixtures with fixed ids go through the dissolve, effect
 * transition, screen transition and morph functions, and the assertions use those ids to tell
 * which side a layer came from. The closing test reaches the same blending through a Player, which
 * turns clock times into progress values.
 */
#include "deck_runtime/transitions.hpp"

#include <gtest/gtest.h>

#include "deck_runtime/player.hpp"

namespace {

using namespace deck_runtime::player;
using deck_model::Color;
using deck_model::Layer;
using deck_model::LayerId;
using deck_model::Slide;
using deck_model::SlideId;
using deck_model::Transform2d;

// The id is set explicitly because the morph tests pair layers across slides by id: reusing a
// number makes two layers match, a fresh number leaves them unmatched.
Layer solid(std::uint64_t id, Transform2d t, Color c = Color::rgba(1, 1, 1, 1)) {
  return std::move(Layer::new_("box", deck_model::LayerKind::solid(c), t)).with_id(LayerId::from_u128(id));
}

Slide slide(std::uint64_t id, Color bg, std::vector<Layer> layers) {
  Slide s;
  s.id = SlideId::from_u128(id);
  s.background = bg;
  s.layers = std::move(layers);
  return s;
}

const Color kRed = Color::rgba(1, 0, 0, 1);
const Color kBlue = Color::rgba(0, 0, 1, 1);

TEST(Transitions, DissolveFadesTheIncomingGroupOverTheOutgoingLayers) {
  const Slide a = slide(1, kRed, {solid(10, Transform2d::rect(0, 0, 10, 10))});
  const Slide b = slide(2, kBlue, {solid(20, Transform2d::rect(5, 5, 10, 10))});
  // The outgoing background stays on the slide itself, while the incoming background becomes a
  // layer inside the fading group. At 0.25 the two therefore mix as 75% red and 25% blue instead
  // of switching at once.
  const Slide out = dissolve(a, b, 0.25F);
  EXPECT_EQ(out.id, b.id);
  EXPECT_EQ(out.background, kRed);
  ASSERT_EQ(out.layers.size(), 2U);
  // The expected ids come from running derive_ids on a copy of the outgoing layers. The outgoing
  // side gives up its own ids, so they cannot clash with incoming layers that carry the same ones.
  std::vector<Layer> derived = a.layers;
  derive_ids(derived);
  EXPECT_EQ(out.layers[0].id, derived[0].id);
  EXPECT_NE(out.layers[0].id, a.layers[0].id);
  // The outgoing layers stay fully opaque because the group is drawn over them. Fading both sides
  // would let the background show through in the middle of the dissolve.
  EXPECT_EQ(out.layers[0].opacity, 1);
  const Layer& group = out.layers[1];
  EXPECT_EQ(group.name, "dissolve");
  EXPECT_EQ(group.id, dissolve_group(b.id));
  // The group id is computed from the incoming slide id, here 2 ^ 0x64697373 = 0x64697371, so it
  // is the same in each frame of one dissolve.
  EXPECT_EQ(group.id.as_u128(), 2U ^ 0x64697373U);
  EXPECT_FLOAT_EQ(group.opacity, 0.25F);
  const auto& kids = *group.kind.children();
  ASSERT_EQ(kids.size(), 2U);
  EXPECT_EQ(kids[0].name, "background");
  EXPECT_EQ(std::get<deck_model::LayerKind::Solid>(kids[0].kind.value), deck_model::LayerKind::Solid{kBlue});
  // Inside the group the incoming layers keep their own ids, so a layer has the same id during the
  // dissolve and after it.
  EXPECT_EQ(kids[1].id, b.layers[0].id);
  // At full progress the result is the incoming slide itself, with neither the group nor the extra
  // background layer.
  EXPECT_EQ(dissolve(a, b, 1), b);
}

TEST(Transitions, EffectTransitionBuildsOneTransitionGroup) {
  const Slide a = slide(1, kRed, {solid(10, Transform2d::rect(0, 0, 10, 10))});
  const Slide b = slide(2, kBlue, {solid(20, Transform2d::rect(5, 5, 10, 10))});
  deck_model::Transition tr;
  tr.kind = deck_model::TransitionKind::Effect;
  tr.effect = "zoom";
  const Slide out = transition_frame(tr, a, b, 0.5F, 0.5F, 0.5F);
  // Both slides, backgrounds included, move into the group as children, which leaves plain opaque
  // black behind the effect.
  EXPECT_EQ(out.background, Color::rgba(0, 0, 0, 1));
  ASSERT_EQ(out.layers.size(), 1U);
  const Layer& top = out.layers[0];
  EXPECT_EQ(top.name, "transition");
  EXPECT_EQ(top.id, transition_group(b.id));
  const auto& kids = *top.kind.children();
  ASSERT_EQ(kids.size(), 2U);
  EXPECT_EQ(kids[0].name, "outgoing");
  EXPECT_EQ(kids[1].name, "incoming");
  ASSERT_EQ(top.effects.size(), 1U);
  EXPECT_EQ(top.effects[0].effect, "transition:zoom");
  EXPECT_EQ(top.effects[0].f("progress"), 0.5F);
  // The "open" parameter is left unset between two slides; the screen slide test below sees it set
  // to 1.
  EXPECT_FALSE(top.effects[0].f("open"));

  tr.effect = "no-such-transition";
  // The linear value 0.3 differs from the two 0.5 values so that the opacity shows which argument
  // the fallback used.
  const Slide fallback = transition_frame(tr, a, b, 0.5F, 0.3F, 0.5F);
  ASSERT_EQ(fallback.layers.size(), 2U);
  EXPECT_EQ(fallback.layers[1].name, "dissolve");
  EXPECT_FLOAT_EQ(fallback.layers[1].opacity, 0.3F) << "an unknown effect dissolves by the linear progress";
  // The first value is still 0.9 here, so reaching the incoming slide does not depend on that
  // value being 1.
  EXPECT_EQ(transition_frame(tr, a, b, 0.9F, 1, 1), b);
}

TEST(Transitions, ScreenSlidesEnterAndLeaveAgainstNothing) {
  const Slide s = slide(3, kRed, {solid(30, Transform2d::rect(0, 0, 10, 10))});
  deck_model::Transition tr;
  tr.kind = deck_model::TransitionKind::Effect;
  tr.effect = "reveal";
  // The flag is false for entering and true for leaving. Entering with "reveal" puts the screen
  // slide on the outgoing side and runs the effect in reverse, so 0.25 becomes 1 - 0.25 = 0.75.
  const Slide entering = screen_frame(tr, s, false, 0.25F, 0.25F, 0);
  const Layer& top = entering.layers.at(0);
  EXPECT_EQ(top.effects.at(0).f("progress"), 0.75F) << "entering with reveal plays backwards";
  EXPECT_EQ(top.effects.at(0).f("open"), 1.0F);
  const auto& kids = *top.kind.children();
  // Two children are the slide's background and its one box; the empty side still has a single
  // child.
  EXPECT_EQ(kids[0].kind.children()->size(), 2U) << "the outgoing side is the screen slide";
  EXPECT_EQ(kids[1].kind.children()->size(), 1U) << "the incoming side is empty";
  tr.effect = "push";
  const Slide leaving = screen_frame(tr, s, true, 0.25F, 0.25F, 0);
  EXPECT_EQ(leaving.layers.at(0).effects.at(0).f("progress"), 0.25F);
  EXPECT_EQ(leaving.layers.at(0).effects.at(0).f("open"), 1.0F);
  // Once a screen slide has left completely there is nothing to draw, not even an empty transition
  // group.
  EXPECT_TRUE(screen_frame(tr, s, true, 1, 1, 0).layers.empty());
}

TEST(Transitions, DeriveIdsTwiceIsTheIdentity) {
  // The nested group shows that derive_ids also reaches children, and that a second pass restores
  // them exactly.
  std::vector<Layer> layers{solid(1, {}), std::move(Layer::new_("g", deck_model::LayerKind::group({solid(2, {})}), {}))
                                              .with_id(LayerId::from_u128(3))};
  const std::vector<Layer> before = layers;
  derive_ids(layers);
  EXPECT_NE(layers[1].kind.children()->at(0).id, before[1].kind.children()->at(0).id);
  derive_ids(layers);
  EXPECT_EQ(layers, before);
}

TEST(MagicMove, MatchedLayersGlideAndUnmatchedFade) {
  const Slide a = slide(1, kRed, {solid(10, Transform2d::rect(0, 0, 10, 10)), solid(11, Transform2d::rect(0, 0, 4, 4))});
  const Slide b = slide(2, kBlue, {solid(10, Transform2d::rect(100, 0, 20, 20)), solid(12, Transform2d::rect(0, 0, 4, 4))});
  // The values are the easing, the time reached and the total duration, here halfway through one
  // second.
  const MorphTiming timing{{deck_model::EasingName::Linear{}}, 0.5F, 1};
  const Slide out = morph_on(a, b, timing, 0.5F);
  ASSERT_EQ(out.layers.size(), 3U);
  // The order is the unmatched outgoing layer, then the matched one, then the unmatched incoming
  // one.
  EXPECT_EQ(out.layers[0].id, LayerId::from_u128(11));
  EXPECT_FLOAT_EQ(out.layers[0].opacity, 0.5F);
  EXPECT_EQ(out.layers[1].id, LayerId::from_u128(10));
  // Positions are centres: 5 for the outgoing box and 110 for the incoming one, so halfway is
  // 57.5. The size stays 10 and the scale does the growing, from 1 towards 20 / 10 = 2, which
  // gives 1.5.
  EXPECT_FLOAT_EQ(out.layers[1].transform.position.x, (5 + 110) / 2.0F);
  EXPECT_FLOAT_EQ(out.layers[1].transform.scale.x, 1.5F);
  EXPECT_EQ(out.layers[1].transform.size.x, 10) << "the size stays the outgoing one";
  EXPECT_FLOAT_EQ(out.layers[2].opacity, 0.5F);
  EXPECT_FLOAT_EQ(out.background.r, 0.5F);
  EXPECT_EQ(morph_on(a, b, timing, 1), b);
  const Slide start = morph_on(a, a, timing, 0);
  EXPECT_EQ(start.layers, a.layers) << "progress 0 with identical slides";
}

TEST(MagicMove, ChangedContentCrossFadesAlongTheSamePath) {
  const Slide a = slide(1, kRed, {solid(10, Transform2d::rect(0, 0, 10, 10), kRed)});
  const Slide b = slide(2, kRed, {solid(10, Transform2d::rect(100, 0, 10, 10), kBlue)});
  const Slide out = morph_on(a, b, {{deck_model::EasingName::Linear{}}, 0.25F, 1}, 0.25F);
  // A colour change cannot glide, so both versions are drawn on one shared transform. The outgoing
  // copy gets a derived id, which keeps the ids unique within the slide.
  ASSERT_EQ(out.layers.size(), 2U);
  EXPECT_NE(out.layers[0].id, LayerId::from_u128(10));
  EXPECT_FLOAT_EQ(out.layers[0].opacity, 0.75F);
  EXPECT_EQ(out.layers[1].id, LayerId::from_u128(10));
  EXPECT_FLOAT_EQ(out.layers[1].opacity, 0.25F);
  EXPECT_EQ(out.layers[0].transform, out.layers[1].transform);
}

TEST(MagicMove, StaggerIsCappedAndPerspectiveEasesThroughReciprocals) {
  std::vector<Layer> from, to;
  for (std::uint64_t i = 0; i < 4; ++i) {
    from.push_back(solid(i + 1, Transform2d::rect(0, 0, 10, 10)));
    to.push_back(solid(i + 1, Transform2d::rect(100, 0, 10, 10)));
  }
  // delay = min(0.5 × 3, 0.75) / 3 = 0.25 s; each child runs for 0.25 s.
  const MorphTiming timing{{deck_model::EasingName::Linear{}}, 0.375F, 1};
  // At 0.375 s child 0 has finished, child 1 started at 0.25 s and is 0.125 / 0.25 = 0.5 through,
  // and children 2 and 3 wait for 0.5 s and 0.75 s. The cap of 0.75 lets the last child still
  // finish at 1 s.
  const auto out = morph_layers(from, to, 0.375F, 0.5F, MorphContext::Scene, timing);
  ASSERT_EQ(out.size(), 4U);
  const float expected[] = {1.0F, 0.5F, 0.0F, 0.0F};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(out[i].transform.position.x, 5 + 100 * expected[i], 1e-3F) << "child " << i;
  }
  Layer f = solid(1, Transform2d::rect(0, 0, 10, 10));
  Layer g = f;
  g.flat = deck_model::flat::FlatTransform{};
  g.flat->perspective = 800;
  const auto half = morph_layers({f}, {g}, 0.5F, 0, MorphContext::Plain, timing);
  ASSERT_TRUE(half.at(0).flat && half[0].flat->perspective);
  // No perspective counts as a reciprocal of 0. Halfway between 0 and 1/800 is 1/1600, hence 1600;
  // blending the distances themselves would have no finite starting value.
  EXPECT_FLOAT_EQ(*half[0].flat->perspective, 1600);
}

TEST(MagicMove, CompatibleExtrusionsInASceneBlendTheirPoseAndFinish) {
  Layer f = solid(1, Transform2d::rect(0, 0, 10, 10));
  f.extrusion = deck_model::Extrusion{};
  f.extrusion->depth = 20;
  f.extrusion->material.finish.base_color = kRed;
  // Copying keeps the id, depth and other shape values equal, so the two differ just in pose and
  // finish.
  Layer g = f;
  g.extrusion->tilt = {0.4F, -0.2F};
  g.extrusion->roll = 1;
  g.extrusion->offset_z = 30;
  g.extrusion->material.metallic = 1;
  g.extrusion->material.finish.clearcoat = 0.5F;
  g.extrusion->material.finish.base_color = kBlue;
  const MorphTiming timing{{deck_model::EasingName::Linear{}}, 0.5F, 1};
  const auto out = morph_layers({f}, {g}, 0.5F, 0, MorphContext::Scene, timing);
  ASSERT_EQ(out.size(), 1U) << "compatible extrusions blend instead of cross-fading";
  ASSERT_TRUE(out[0].extrusion);
  const deck_model::Extrusion& e = *out[0].extrusion;
  EXPECT_FLOAT_EQ(e.tilt.x, 0.2F);
  EXPECT_FLOAT_EQ(e.tilt.y, -0.1F);
  EXPECT_FLOAT_EQ(e.roll, 0.5F);
  EXPECT_FLOAT_EQ(e.offset_z, 15);
  EXPECT_FLOAT_EQ(e.material.metallic, 0.5F);
  EXPECT_FLOAT_EQ(e.material.finish.clearcoat, 0.25F);
  ASSERT_TRUE(e.material.finish.base_color);
  EXPECT_FLOAT_EQ(e.material.finish.base_color->r, 0.5F);
  EXPECT_FLOAT_EQ(e.material.finish.base_color->b, 0.5F);
  EXPECT_EQ(e.depth, 20);
  EXPECT_EQ(out[0].id, f.id);

  // Whatever changes the solid itself, or a texture, cross-fades.
  struct Change {
    const char* name;
    void (*apply)(deck_model::Extrusion&);
  };
  const Change changes[] = {
      {"depth", [](deck_model::Extrusion& x) { x.depth = 40; }},
      {"bevel", [](deck_model::Extrusion& x) { x.bevel = 2; }},
      {"corners", [](deck_model::Extrusion& x) { x.corners = 6; }},
      {"tint", [](deck_model::Extrusion& x) { x.tint = Color::rgba(0, 1, 0, 1); }},
      {"environment", [](deck_model::Extrusion& x) { x.material.environment = true; }},
      {"normal map", [](deck_model::Extrusion& x) { x.material.finish.normal_map = deck_model::AssetId::new_(); }},
      {"base colour on one side", [](deck_model::Extrusion& x) { x.material.finish.base_color.reset(); }},
      {"reverse colour on one side", [](deck_model::Extrusion& x) { x.material.finish.reverse_color = kRed; }},
  };
  for (const Change& change : changes) {
    // Each case starts from the layer that blended above, so the second output layer is due to
    // this one change alone.
    Layer h = g;
    change.apply(*h.extrusion);
    EXPECT_EQ(morph_layers({f}, {h}, 0.5F, 0, MorphContext::Scene, timing).size(), 2U) << change.name;
  }
  EXPECT_EQ(morph_layers({f}, {g}, 0.5F, 0, MorphContext::Plain, timing).size(), 2U)
      << "outside a 3D scene differing extrusions cross-fade";
}

TEST(Player, SlideEffectFramesFollowTheClock) {
  deck_model::Deck deck;
  for (std::uint64_t i = 0; i < 2; ++i) {
    deck.slides.push_back(slide(i + 1, i == 0 ? kRed : kBlue, {}));
    deck_model::Cue cue;
    cue.slide = deck.slides.back().id;
    cue.transition.kind = deck_model::TransitionKind::Dissolve;
    cue.transition.duration = 1;
    cue.transition.easing = {deck_model::EasingName::Linear{}};
    deck.cues.push_back(cue);
  }
  Player p = Player::new_(deck, 0);
  // Advancing at time 0 starts the one-second dissolve into the second slide, so later clock times
  // equal the progress. It has to come before effects() is read, as the first entry is
  // dereferenced.
  p.next({}, 0);
  const SlideEffect& e = *p.effects().begin();
  EXPECT_FLOAT_EQ(e.linear(0.25), 0.25F);
  EXPECT_FLOAT_EQ(e.progress(0.25), 0.25F);
  const Slide frame = e.content(deck.slides[0], deck.slides[1], 0.25);
  // Both slides have no layers, so the one found here is the dissolve group holding the incoming
  // background.
  ASSERT_EQ(frame.layers.size(), 1U);
  EXPECT_FLOAT_EQ(frame.layers[0].opacity, 0.25F);
  EXPECT_EQ(frame.background, kRed);
}

}  // namespace
