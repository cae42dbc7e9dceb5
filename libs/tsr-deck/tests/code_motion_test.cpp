/*
 * Checks how an animated code walkthrough picks its current step and poses its layers for a given
 * time. A build position is first turned into a moment (active flag, step, from-state, to-state,
 * time), and apply_moment then rewrites a layer list from a record and that moment. The two halves
 * are tested apart: most pose tests feed hand-made moments to a shared scene whose layers and
 * record are tied by ids hashed from names. Path trimming, dashing, riding and the table of entry
 * effects are checked directly at the end.
 */
#include "tsr_deck/code_motion.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "deck_model/hash.hpp"

namespace tsr_deck::code_motion {
namespace {

using deck_model::Layer;
using deck_model::LayerId;
using deck_model::LayerKind;

// Hashing the name gives the same id on each call, so a record can refer to a layer by name alone,
// as the strike does with "gone".
LayerId id_of(std::string_view name) {
  return LayerId::from_u128(deck_model::hash::stable_id(name));
}

Layer text_layer(std::string_view name, std::string text, const Rect& r) {
  auto layer = Layer::new_(std::string(name),
                           LayerKind::text(deck_model::TextBlock::plain(std::move(text), {})),
                           deck_model::Transform2d::rect(r[0], r[1], r[2], r[3]));
  // Replaces the id set by the constructor, so that the record entry and the layer agree.
  layer.id = id_of(name);
  return layer;
}

LayerKind bar() {
  return LayerKind::shape(deck_model::Shape{deck_model::ShapeGeometry::rect(),
                                            deck_model::Color{0, 0, 0, 1}, std::nullopt});
}

std::string text_of(const Layer& layer) {
  return std::get<LayerKind::Text>(layer.kind.value).text.text();
}

// The result points into the caller's vector, so a temporary list may be searched only within one
// expression. A missing name records a failure and yields a static blank layer, since a reference
// must still be returned.
const Layer& find(const std::vector<Layer>& layers, std::string_view name) {
  for (const auto& layer : layers)
    if (layer.name == name) return layer;
  static const Layer none;
  ADD_FAILURE() << "no layer " << name;
  return none;
}

// Two states and one step of linear easing: "kept" in both, "typed" (4
// characters) and "more" (12, on a later line) new in state 1, "gone" only
// in state 0 with a strike line, and the caret.
struct Scene {
  WalkthroughLayers record;
  std::vector<Layer> layers;

  // Time passed to the scene includes the 0.5 delay: with a duration of 1 and linear easing, t =
  // 0.5 + p stands for progress p.
  explicit Scene(std::uint8_t morph, std::uint8_t removal = 0) {
    record.place = Place::identity();
    record.looks.resize(2);
    StepTiming step;
    step.id = 77;
    step.easing = tsr_model::anim::Easing::of(tsr_model::anim::Easing::Kind::Linear);
    step.delay = 0.5F;
    step.duration = 1.0F;
    step.morph = morph;
    step.removal = removal;
    record.steps.push_back(step);
    add("kept", "kept", Rect{0, 0, 40, 10}, Rect{0, 20, 40, 10}, 4);
    // Recorded before "typed" although it sits lower (y 40 against 20), so typing order can't
    // simply follow record order.
    add("more", "more text he", std::nullopt, Rect{0, 40, 120, 10}, 12);
    add("typed", "type", std::nullopt, Rect{50, 20, 40, 10}, 4);
    add("gone", "gone", Rect{0, 10, 40, 10}, std::nullopt, 4);
    const Rect line{0, 14, 38, 2};
    auto strike = Layer::new_("strike", bar(), deck_model::Transform2d::rect(0, 14, 38, 2));
    strike.id = id_of("strike");
    strike.visible = false;
    layers.push_back(strike);
    // Must run while "gone" is still the last record entry; once the strike's own entry is pushed,
    // back() would no longer hold a Run.
    std::get<Run>(record.layers.back().role).strike = strike.id;
    record.layers.push_back({strike.id, Strike{id_of("gone"), line, 1}});
    auto caret = Layer::new_("caret", bar(), deck_model::Transform2d::rect(0, 0, 2, 8));
    caret.id = id_of("caret");
    caret.visible = false;
    layers.push_back(caret);
    record.layers.push_back({caret.id, Caret{{0, 0, 2, 8}}});
  }
  void add(std::string_view name, std::string text, std::optional<Rect> a, std::optional<Rect> b,
           std::size_t chars) {
    // At least one of the two places must be given, since an empty a is dereferenced when b is
    // empty. The layer starts out posed as in state 1, so showing state 0 takes real changes:
    // "gone" starts hidden, "typed" visible.
    const Rect at = b ? *b : *a;
    auto layer = text_layer(name, std::move(text), at);
    layer.visible = b.has_value();
    layers.push_back(layer);
    record.layers.push_back({layer.id, Run{{a, b}, {true, true}, {}, chars, std::nullopt}});
  }
  // Poses a fresh copy, so calls at different times don't build on one another.
  std::vector<Layer> at(float t) const {
    auto copy = layers;
    apply_moment(copy, record, Moment{true, 0, 0, 1, t});
    return copy;
  }
};

TEST(CodeMotionMoment, BuildsStepsAndStepsBack) {
  WalkthroughLayers record;
  record.steps.resize(2);
  record.steps[0].id = 11;
  record.steps[1].id = 12;
  // One more state than steps: step n leads from state n to state n + 1.
  record.looks.resize(3);
  BuildPosition none;
  EXPECT_EQ(moment(record, 5, none), (Moment{false, 0, 0, 0, INFINITY})) << "no build";
  BuildPosition other;
  // The step id 11 matches the record, but the build belongs to element 6 while 5 is asked for, so
  // it must not count.
  other.builds = {{{6, 11, 0.0F}}};
  other.started = 1;
  other.elapsed = 0.2F;
  EXPECT_EQ(moment(record, 5, other), (Moment{false, 0, 0, 0, INFINITY})) << "another element";

  BuildPosition two;
  two.builds = {{{5, 11, 0.0F}}, {{5, 12, 0.1F}}};
  two.started = 2;
  two.elapsed = 0.3F;
  two.offsets = {2.0F};
  // Two builds have started, so the second is current: step 1, from state 1 to 2. Its time is the
  // elapsed 0.3 less its own start of 0.1, giving 0.2.
  const auto forward = moment(record, 5, two);
  EXPECT_TRUE(forward.active);
  EXPECT_EQ(forward.step, 1U);
  EXPECT_EQ(forward.from, 1U);
  EXPECT_EQ(forward.to, 2U);
  EXPECT_NEAR(forward.t, 0.2F, 1e-6F);

  BuildPosition back = two;
  // Stepping back leaves one build started, and the one being undone is the next, step 1. Its
  // states are swapped (2 to 1) and the time comes from backward_time, not from the elapsed 5.0.
  back.started = 1;
  back.elapsed = 5.0F;
  back.backward = true;
  back.backward_time = 0.25F;
  EXPECT_EQ(moment(record, 5, back), (Moment{true, 1, 2, 1, 0.25F}))
      << "replays from the later state";
}

TEST(CodeMotionApply, ZeroDurationCompletesAfterItsDelay) {
  Scene scene(0);
  scene.record.steps[0].duration = 0.0F;
  const auto before = scene.at(0.4F);
  // Positions are centres: the state 0 rect has top 0 and height 10, giving 5, and the state 1
  // rect has top 20, giving 25.
  EXPECT_FLOAT_EQ(find(before, "kept").transform.position.y, 5.0F)
      << "still at state 0 before the delay";
  const auto after = scene.at(0.502F);
  EXPECT_FLOAT_EQ(find(after, "kept").transform.position.y, 25.0F) << "done at the delay";
  EXPECT_FALSE(find(after, "gone").visible);
}

TEST(CodeMotionApply, InactiveShowsItsState) {
  Scene scene(0);
  auto layers = scene.layers;
  // An inactive moment poses the from-state at rest, so the visibility the scene starts with has
  // to be reversed for both "gone" and "typed".
  apply_moment(layers, scene.record, Moment{false, 0, 0, 0, INFINITY});
  EXPECT_TRUE(find(layers, "gone").visible);
  EXPECT_FALSE(find(layers, "typed").visible);
  EXPECT_FLOAT_EQ(find(layers, "kept").transform.position.y, 5.0F);
}

TEST(CodeMotionApply, TypingRunsInReadingOrderByLength) {
  Scene scene(1);
  // Windows: "typed" (top, 4 of 16 characters) [0, 0.25], "more" [0.25, 1].
  struct Case {
    float raw;
    std::string typed, more;
    bool caret;
  };
  // Untyped characters are spaces, which keeps the text at full length. At 0.625, "more" is (0.625
  // - 0.25) / 0.75 = half through its window, so 6 of 12 characters show. The caret is hidden
  // where a window ends, at 0.25 and at 1.
  const Case cases[] = {
      {0.125F, "ty  ", "            ", true},
      {0.25F, "type", "            ", false},
      {0.625F, "type", "more t      ", true},
      {1.0F, "type", "more text he", false},
  };
  for (const auto& c : cases) {
    const auto layers = scene.at(0.5F + c.raw);
    EXPECT_EQ(text_of(find(layers, "typed")), c.typed) << c.raw;
    EXPECT_EQ(text_of(find(layers, "more")), c.more) << c.raw;
    const auto& caret = find(layers, "caret");
    EXPECT_EQ(caret.visible, c.caret) << c.raw;
    if (c.raw == 0.125F) {
      // Half-way through "typed" at [50, 20, 40, 10]: x = 70.
      EXPECT_NEAR(caret.transform.position.x - caret.transform.size.x / 2.0F, 70.0F, 0.01F);
      // The run's top is 20; an 8 high caret centred in its 10 high line starts 1 lower, at 21.
      EXPECT_NEAR(caret.transform.position.y - caret.transform.size.y / 2.0F, 21.0F, 0.01F);
    }
  }
}

TEST(CodeMotionApply, StrikeDrawsThenFades) {
  Scene scene(0, 2);
  struct Case {
    float raw;
    float width;    // strike width fraction
    float opacity;  // of the run and the line
  };
  // Smoothstep, which maps 0.5 to 0.5, so the strike is 19 of 38 wide at its half-way point.
  const auto smooth = [](float x) {
    x = std::clamp(x, 0.0F, 1.0F);
    return x * x * (3 - 2 * x);
  };
  // The line draws over [0, 0.5], holds until 0.55, then fades together with the run over the
  // rest: 0.775 is (0.775 - 0.55) / 0.45 = half-way through the fade.
  const Case cases[] = {
      {0.25F, smooth(0.5F), 1.0F},
      {0.5F, 1.0F, 1.0F},
      {0.55F, 1.0F, 1.0F},
      {0.775F, 1.0F, 1.0F - smooth(0.5F)},
  };
  for (const auto& c : cases) {
    const auto layers = scene.at(0.5F + c.raw);
    const auto& line = find(layers, "strike");
    EXPECT_TRUE(line.visible) << c.raw;
    EXPECT_NEAR(line.transform.size.x, 38.0F * c.width, 0.01F) << c.raw;
    // With a centre position, the left edge stays at 0 only if the centre moves as the line grows,
    // for example to 9.5 at width 19.
    EXPECT_NEAR(line.transform.position.x - line.transform.size.x / 2.0F, 0.0F, 0.01F)
        << "grows from the left";
    EXPECT_NEAR(line.opacity, c.opacity, 1e-4F) << c.raw;
    EXPECT_NEAR(find(layers, "gone").opacity, c.opacity, 1e-4F) << c.raw;
  }
  // Time 2.0 is past the end of the step at 1.5, so the run is hidden outright and not just
  // transparent.
  EXPECT_FALSE(find(scene.at(2.0F), "gone").visible);
}

TEST(CodeMotionApply, FocusEffectsOverThresholds) {
  struct Case {
    float blur;
    std::uint8_t desaturate;
    float eased;  // raw progress (linear)
    std::vector<std::string> effects;
  };
  // The pairs straddle the cut-offs: a blur of 0.04 adds no effect but 0.06 does, and desaturation
  // is left out at progress 0.005 but present at 0.02. When both apply, blur comes first.
  const Case cases[] = {
      {0.04F, 0, 1.0F, {}},
      {0.06F, 0, 1.0F, {"gaussian_blur"}},
      {0.0F, 1, 0.005F, {}},
      {0.0F, 1, 0.02F, {"hue_saturation"}},
      {2.0F, 1, 1.0F, {"gaussian_blur", "hue_saturation"}},
  };
  for (const auto& c : cases) {
    Scene scene(0);
    scene.record.looks[1].blur = c.blur;
    scene.record.looks[1].desaturate = c.desaturate;
    scene.record.looks[1].dim = 0.5F;
    // Entry 0 is "kept", the first one added. It is in focus in state 0 and out of it in state 1,
    // so the look of state 1 comes in with progress.
    std::get<code_motion::Run>(scene.record.layers[0].role).focused = {true, false};
    const auto layers = scene.at(0.5F + c.eased);
    const auto& kept = find(layers, "kept");
    std::vector<std::string> got;
    for (const auto& e : kept.effects) {
      got.push_back(e.effect);
      const std::string kind = e.effect == "gaussian_blur" ? "blur" : "desaturate";
      // Effect ids derive from the effect kind and the layer id, so posing the same layer again
      // yields the same ids.
      EXPECT_EQ(e.id.as_u128(),
                deck_model::hash::stable_id("tsr-code-focus:" + kind + ":" + kept.id.debug()));
    }
    EXPECT_EQ(got, c.effects) << c.blur << " " << int(c.desaturate) << " " << c.eased;
    EXPECT_NEAR(kept.opacity, 1.0F - 0.5F * c.eased, 1e-4F) << "dimmed out of focus";
  }
}

using deck_model::PathEl;

// Flattens a path to its move and line points in order, tagged M or L; other elements, such as
// close, are dropped.
std::vector<std::pair<char, deck_model::Vec2>> points(const std::vector<PathEl>& path) {
  std::vector<std::pair<char, deck_model::Vec2>> out;
  for (const auto& e : path) {
    if (const auto* m = std::get_if<PathEl::MoveTo>(&e.value)) out.emplace_back('M', m->p);
    if (const auto* l = std::get_if<PathEl::LineTo>(&e.value)) out.emplace_back('L', l->p);
  }
  return out;
}

TEST(CodeMotionPaths, TrimDashAndRide) {
  const std::vector<PathEl> line{PathEl::move_to({0, 0}), PathEl::line_to({10, 0})};
  const auto half = points(trim_path(line, 0.5F));
  ASSERT_EQ(half.size(), 2U);
  EXPECT_NEAR(half[1].second.x, 5.0F, 0.06F);

  // On 3, off 2 along 10 units, running on across the corner of an L.
  const auto dashed = points(dash_path(line, 3, 2));
  // Dashes cover 0 to 3 and 5 to 8, and the gap from 8 uses up the remaining 2 units: two moves
  // and two lines. The assert stops the test before a short list is indexed.
  ASSERT_EQ(dashed.size(), 4U);
  EXPECT_EQ(dashed[0].first, 'M');
  EXPECT_NEAR(dashed[1].second.x, 3.0F, 0.06F);
  EXPECT_EQ(dashed[2].first, 'M');
  EXPECT_NEAR(dashed[2].second.x, 5.0F, 0.06F);
  EXPECT_NEAR(dashed[3].second.x, 8.0F, 0.06F);
  const std::vector<PathEl> bend{PathEl::move_to({0, 0}), PathEl::line_to({4, 0}),
                                 PathEl::line_to({4, 4})};
  // The gap spans lengths 3 to 5 and the corner lies at 4, so the second dash starts 1 unit past
  // it, at (4, 1).
  const auto across = points(dash_path(bend, 3, 2));
  ASSERT_GE(across.size(), 3U);
  EXPECT_NEAR(across[2].second.x, 4.0F, 0.06F) << "the gap runs on round the corner";
  EXPECT_NEAR(across[2].second.y, 1.0F, 0.06F);
  const std::vector<PathEl> closed{PathEl::move_to({0, 0}), PathEl::line_to({10, 0}),
                                   PathEl::close()};
  EXPECT_EQ(dash_path(closed, 3, 2), closed) << "closed paths stay whole";

  // A head drawn at the end of an L shaft (given in the head's own
  // coordinates), half-way along: at the corner, turned back a quarter.
  auto head = Layer::new_("head", bar(), deck_model::Transform2d::rect(2, 2, 4, 4));
  // The path's origin is the head's top left corner (2, 2), so the shaft ends at (6, 6) and its
  // corner is (6, 2). The head's centre lies (-2, -2) from the end; turned back a quarter that
  // becomes (-2, 2), which puts the centre at (4, 4) again.
  ride(head, bend, 0.5F);
  EXPECT_NEAR(head.transform.position.x, 4.0F, 0.01F);
  EXPECT_NEAR(head.transform.position.y, 4.0F, 0.01F);
  EXPECT_NEAR(head.transform.rotation, -1.5707963F, 1e-3F);
  auto straight = Layer::new_("head", bar(), deck_model::Transform2d::rect(8, -2, 4, 4));
  ride(straight, line, 0.5F);
  EXPECT_NEAR(straight.transform.rotation, 0.0F, 1e-4F);
  // The centre starts at x 10, and riding to half of a 10 long line moves it back by 5.
  EXPECT_NEAR(straight.transform.position.x, 5.0F, 0.06F);
}

// An arrow head without a ride path entering with "draw" shows only over
// the last part of the draw; a popped mark overshoots its size.
TEST(CodeMotionApply, MarksEnterByTheirEffects) {
  WalkthroughLayers record;
  record.place = Place::identity();
  record.looks.resize(2);
  StepTiming step;
  step.delay = 0.0F;
  step.mark_duration = 1.0F;
  record.steps.push_back(step);
  const std::vector<PathEl> arrow{PathEl::move_to({0, 0}), PathEl::line_to({10, 5}),
                                  PathEl::line_to({0, 10})};
  auto head =
      Layer::new_("head",
                  LayerKind::shape(deck_model::Shape{deck_model::ShapeGeometry::path(arrow),
                                                     deck_model::Color{0, 0, 0, 1}, std::nullopt}),
                  deck_model::Transform2d::rect(100, 100, 10, 10));
  head.id = id_of("head");
  auto badge = Layer::new_("badge", bar(), deck_model::Transform2d::rect(200, 100, 20, 20));
  badge.id = id_of("badge");
  Mark m;
  // Both entries name state 1, so the mark is absent in state 0, as the last checks of this test
  // expect.
  m.shown = {1, 1};
  m.at = {100, 100};
  m.size = {10, 10};
  m.part = 2;
  m.enter = 2;  // draw
  record.layers.push_back({head.id, m});
  // The same Mark is reused: the first entry holds its own copy, and fields not set again, such as
  // shown, carry over to the badge.
  m.at = {200, 100};
  m.size = {20, 20};
  // The pin is the centre of the badge's rect, so scaling about it must leave the position
  // unchanged.
  m.pin = {210, 110};
  m.part = 0;
  m.enter = 4;  // pop
  record.layers.push_back({badge.id, m});
  const auto at = [&](float t) {
    std::vector<Layer> layers{head, badge};
    apply_moment(layers, record, Moment{true, 0, 0, 1, t});
    return layers;
  };
  EXPECT_FALSE(at(0.5F)[0].visible) << "half drawn: no head yet";
  EXPECT_TRUE(at(0.97F)[0].visible) << "in the last 18 %";
  // Copied out by value, because the list returned by the lambda is gone after this statement.
  const auto popped = at(0.7F)[1];
  EXPECT_TRUE(popped.visible);
  EXPECT_GT(popped.transform.size.x, 20.0F) << "overshoot";
  EXPECT_NEAR(popped.transform.position.x, 210.0F, 0.01F) << "scaled about its pin";
  std::vector<Layer> before{head, badge};
  apply_moment(before, record, Moment{false, 0, 0, 0, INFINITY});
  EXPECT_FALSE(before[0].visible);
  EXPECT_FALSE(before[1].visible);
}

TEST(CodeMotionEffects, PopOvershootsAndDrawRevealsStrokes) {
  // Entry 2 of the result is the scale and entry 0 the opacity: at 0.8 the fade is already over
  // while the size still exceeds its final value.
  const auto pop = effect(4, 0, 0.8F);
  EXPECT_GT(pop[2], 1.0F) << "back-out overshoot";
  EXPECT_FLOAT_EQ(effect(4, 0, 0.6F)[0], 1.0F) << "faded in over the first 60 %";
  EXPECT_EQ(effect(2, 1, 0.0F), (std::array<float, 4>{0, 0, 1, 1}));
  // Effect 0 has no entry animation, so even half-way all values are at their final 1.
  EXPECT_EQ(effect(0, 3, 0.5F), (std::array<float, 4>{1, 1, 1, 1}));
  // Effect 5 changes only the second value, which equals the progress here.
  EXPECT_EQ(effect(5, 3, 0.5F), (std::array<float, 4>{1, 0.5F, 1, 1}));
}

}  // namespace
}  // namespace tsr_deck::code_motion
