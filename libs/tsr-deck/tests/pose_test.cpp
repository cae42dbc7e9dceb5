/*
 * Tests how build timing turns into posed slides, from the clock that counts started steps down to
 * the layers that come out. A BuildClock, or BuildState::at directly, gives a state; build_pose
 * reads one element part's pose from it, and pose_slide and pose_builds apply such poses to a copy
 * of a slide through a SlideMap that ties elements to layer ids. Most fixtures are built by hand,
 * so expected numbers follow from a 200 × 40 box and one-second linear builds. The walkthrough
 * test at the end runs the longer path instead: markdown is imported, converted and stepped before
 * it is posed.
 */
#include "tsr_deck/pose.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "deck_model/hash.hpp"
#include "deck_text/fonts.hpp"
#include "tsr_deck/builder.hpp"
#include "tsr_deck/convert.hpp"
#include "tsr_deck/mask.hpp"
#include "tsr_deck/steps.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/import.hpp"

namespace {

namespace anim = tsr_model::anim;
using namespace tsr_deck::pose;
using deck_model::Layer;
using deck_model::LayerId;
using deck_model::Transform2d;

// Linear easing and a default duration of 1 make a state's time read directly as progress: time
// 0.5 is half way through the build. Stagger, range and repeat keep their defaults, so a test that
// needs them sets them on the returned value before wrapping it in a step.
anim::Build build(std::uint64_t element, std::string effect, anim::Phase phase, float duration = 1) {
  anim::Build b;
  b.element = element;
  b.anim.effect = std::move(effect);
  b.anim.phase = phase;
  b.anim.duration = duration;
  b.anim.easing = anim::Easing::of(anim::Easing::Kind::Linear);
  return b;
}

anim::Step step_of(std::vector<anim::Build> builds) {
  anim::Step s;
  s.builds = std::move(builds);
  return s;
}

// The step is a count of started steps, not an index, and a start time is inclusive: t = 5 already
// gives step 3 at time 0. Before the first start the count is 0 and the time is kFinished, since
// no step is running.
TEST(BuildClock, SeekStandsAtTheStepsStartedByTheTime) {
  const std::vector<float> starts{0, 2, 5};
  struct Case {
    float t;
    std::uint32_t step;
    float time;
    // Ages belong to the earlier steps and are measured at the moment the current step started,
    // not at t. For t = 9 the third step began at 5, so the ages are 5 - 0 = 5 and 5 - 2 = 3, the
    // same as at t = 5. The current step has no entry; its own progress is in time.
    std::vector<float> ages;
  };
  const Case cases[] = {
      {3, 2, 1, {2}}, {5, 3, 0, {5, 3}}, {-1, 0, kFinished, {}}, {0, 1, 0, {}}, {9, 3, 4, {5, 3}}};
  for (const Case& c : cases) {
    const BuildClock clock = BuildClock::seek(starts, c.t);
    EXPECT_EQ(clock.step, c.step) << "t = " << c.t;
    EXPECT_EQ(clock.time, c.time) << "t = " << c.t;
    EXPECT_EQ(clock.ages, c.ages) << "t = " << c.t;
    EXPECT_FALSE(clock.backward()) << "t = " << c.t;
  }
  // An empty list of starts must leave the clock at step 0 whatever the time.
  EXPECT_EQ(BuildClock::seek({}, 3).step, 0U);
}

TEST(BuildClock, RetreatGoesBackOneStepAndTheNextAdvanceFinishesIt) {
  // With no step to take back, a retreat must change nothing at all, including the backward flag,
  // hence the comparison of the whole clock.
  BuildClock at_zero;
  const BuildClock before = at_zero;
  at_zero.retreat();
  EXPECT_EQ(at_zero, before);

  // Time 6 is past the start at 5, so the clock begins with three steps started. The retreat
  // lowers the count to 2, restarts the time at 0 for the run back, and drops the ages.
  BuildClock clock = BuildClock::seek(std::vector<float>{0, 2, 5}, 6);
  clock.retreat();
  EXPECT_EQ(clock.step, 2U);
  EXPECT_EQ(clock.time, 0);
  EXPECT_TRUE(clock.backward());
  EXPECT_TRUE(clock.ages.empty());
  // These steps hold no builds, so there is nothing to play in reverse and the state reports
  // kFinished although the clock itself stands at 0.
  const std::vector<anim::Step> steps(3);
  const BuildState back = clock.state(steps, std::nullopt);
  EXPECT_EQ(back.direction, 1U);
  EXPECT_EQ(back.time, kFinished);
  // Advancing part way through the run back must not carry the 0.5 over: the new step starts at
  // time 0. The ages were emptied by the retreat, so the advance has to fill in both earlier
  // steps, and ages[1] belongs to step 2.
  clock.time = 0.5F;
  clock.advance();
  EXPECT_EQ(clock.step, 3U);
  EXPECT_EQ(clock.time, 0);
  ASSERT_EQ(clock.ages.size(), 2U);
  EXPECT_EQ(clock.ages[1], kFinished) << "the retreated step counts as finished";
  EXPECT_FALSE(clock.backward());
}

TEST(BuildClock, HoldFinishesEveryStartedStep) {
  // The clock starts mid-step with a recorded age, so the comparison shows that hold replaces the
  // earlier timing entirely: ages emptied, time at kFinished, not backward. The count is taken as
  // given, even past the two starts used for the seek.
  BuildClock clock = BuildClock::seek(std::vector<float>{0, 1}, 1.5F);
  clock.hold(4);
  EXPECT_EQ(clock, (BuildClock{{}, 4, kFinished, false}));
}

TEST(BuildPose, PendingAndFinishedBuildIns) {
  // With a step count of 0 the build-in is still pending, so its element is hidden even though the
  // time is kFinished; that time says nothing about steps that have not started. With a count of 1
  // the same time means the build is over and the pose is the identity.
  const std::vector<anim::Step> steps{step_of({build(7, "fade", anim::Phase::In)})};
  EXPECT_EQ(build_pose(BuildState::at(steps, 0, kFinished), 7, 0).pose.opacity, 0);
  EXPECT_TRUE(is_identity(build_pose(BuildState::at(steps, 1, kFinished), 7, 0).pose));
  EXPECT_TRUE(is_identity(build_pose(BuildState::at(steps, 0, 0), 8, 0).pose)) << "an element without builds";
  // Only the open interval is checked, so the test does not depend on the exact curve of the fade.
  const float mid = build_pose(BuildState::at(steps, 1, 0.5F), 7, 0).pose.opacity;
  EXPECT_GT(mid, 0);
  EXPECT_LT(mid, 1);
}

// Each case looks at time 0.25 with a stagger delay of 0.5, so a part held back by one stagger
// unit has not begun. Delays count from the start of the range: in 1..4, part 2 waits (2 - 1) ×
// 0.5 = 0.5 s and part 1 waits 0. A part outside the range gets zero opacity here, not the
// identity pose.
TEST(BuildPose, StaggerAndPartRanges) {
  struct Case {
    const char* name;
    std::string stagger;
    std::optional<std::pair<std::size_t, std::size_t>> range;
    std::uint32_t part;
    bool started;  // visible at all at time 0.25
  };
  const Case cases[] = {
      {"staggered part 2 of 1..4 waits 0.5 s", "item", std::pair<std::size_t, std::size_t>{1, 4}, 2, false},
      {"first part of the range starts at once", "item", std::pair<std::size_t, std::size_t>{1, 4}, 1, true},
      {"stagger unit none ignores the stagger", "none", std::pair<std::size_t, std::size_t>{1, 4}, 2, true},
      {"part 0 outside the range is not covered", "none", std::pair<std::size_t, std::size_t>{1, 4}, 0, false},
      {"part 0 inside the range is covered", "none", std::pair<std::size_t, std::size_t>{0, 4}, 0, true},
      {"no range covers part 0", "none", std::nullopt, 0, true},
  };
  for (const Case& c : cases) {
    anim::Build b = build(3, "fade", anim::Phase::In);
    b.anim.stagger = c.stagger;
    b.anim.stagger_delay = 0.5F;
    b.range = c.range;
    const std::vector<anim::Step> steps{step_of({b})};
    const float opacity = build_pose(BuildState::at(steps, 1, 0.25F), 3, c.part).pose.opacity;
    EXPECT_EQ(opacity > 0, c.started) << c.name;
  }
}

TEST(BuildPose, OnlyForeverEmphasisOutlivesItsStep) {
  anim::Build forever = build(5, "pulse", anim::Phase::Emphasis);
  // A repeat of 0 means the emphasis runs without end. The other build keeps the default repeat
  // and ends with its step.
  forever.anim.repeat = 0;
  anim::Build once = build(6, "pulse", anim::Phase::Emphasis);
  const std::vector<anim::Step> steps{step_of({forever, once}), step_of({build(9, "fade", anim::Phase::In)})};
  // The first step was 0.2 s old when the second began. A state at step 2 needs this entry to know
  // how long the endless emphasis has been running, because its own time covers only the second
  // step.
  const std::vector<float> ages{0.2F};
  BuildState now = BuildState::at(steps, 1, 0.3F);
  EXPECT_FALSE(build_pose(now, 5, 0).emphasis.empty());
  EXPECT_FALSE(build_pose(now, 6, 0).emphasis.empty());
  BuildState later = BuildState::at(steps, 2, 0.1F);
  later.ages = ages;
  EXPECT_FALSE(build_pose(later, 5, 0).emphasis.empty());
  EXPECT_TRUE(build_pose(later, 6, 0).emphasis.empty());
  // The state still loops during the second step because the endless emphasis from the first one
  // goes on. Before any step has started nothing loops, even though the same steps are listed.
  EXPECT_TRUE(later.looping());
  EXPECT_FALSE(BuildState::at(steps, 0, 0).looping());
}

TEST(BuildPose, PreviewPosesOnlyThePreviewedElement) {
  const std::vector<anim::Step> steps{step_of({build(1, "fade", anim::Phase::In), build(2, "fade", anim::Phase::In)})};
  // At step 0 both build-ins are pending and would normally hide their elements. The preview
  // overrides that: element 1 follows the preview's own time and element 2 is shown as drawn.
  BuildState state = BuildState::at(steps, 0, 0);
  // A negative preview time stands before the build's start, so the element is hidden. Setting it
  // to 5 later goes past the one-second duration and gives the identity pose.
  state.preview = Preview{1, anim::Phase::In, -0.1F};
  EXPECT_EQ(build_pose(state, 1, 0).pose.opacity, 0);
  EXPECT_TRUE(is_identity(build_pose(state, 2, 0).pose));
  state.preview->time = 5;
  EXPECT_TRUE(is_identity(build_pose(state, 1, 0).pose));
}

// A slide of one text layer (element 1, one part) on a 200 × 40 box centred at (200, 100).
struct Fixture {
  deck_model::Slide slide;
  tsr_deck::SlideMap map;
  LayerId text_id = LayerId::from_u128(11);

  // The map's part must name the same layer id and frame as the slide's layer, since posing finds
  // the layer through the map. The run colour and the accent differ on purpose, so a test can tell
  // which of them a generated layer took.
  explicit Fixture(bool is_static = false) {
    deck_model::TextBlock block;
    block.runs.push_back(deck_model::TextRun{"Hello 42", {}});
    block.runs.front().style.color = deck_model::Color::rgba(0.2F, 0.4F, 0.6F, 1);
    slide.layers.push_back(std::move(Layer::new_("text", deck_model::LayerKind::text(block),
                                                 Transform2d::rect(100, 80, 200, 40)))
                               .with_id(text_id));
    tsr_deck::ElementMap entry;
    entry.id = 1;
    entry.frame = Transform2d::rect(100, 80, 200, 40);
    tsr_deck::PartMap part;
    part.layers = {text_id};
    part.index = 0;
    part.frame = entry.frame;
    part.is_static = is_static;
    entry.parts = {part};
    map.elements = {entry};
    map.accent = deck_model::Color::rgba(1, 0.5F, 0, 1);
  }
  // The returned reference points into the slide passed in, so that slide must outlive it. A
  // missing name records a failure without stopping the test and falls back to the first layer,
  // which needs a slide with at least one layer.
  const Layer& layer(const deck_model::Slide& s, std::string_view name) const {
    for (const Layer& l : s.layers) {
      if (l.name == name) return l;
    }
    ADD_FAILURE() << "no layer " << name;
    return s.layers.front();
  }
};

TEST(PoseSlide, FinishedBuildsPoseEqual) {
  const Fixture f;
  const std::vector<anim::Step> steps{step_of({build(1, "fly-in", anim::Phase::In)})};
  // Whole-slide equality is the point: a finished build may leave no trace, such as an added
  // effect or a rounded transform. The second call checks the same for an empty step list with the
  // still flag set.
  EXPECT_EQ(pose_builds(f.slide, f.map, BuildState::at(steps, 1, kFinished), false), f.slide);
  EXPECT_EQ(pose_builds(f.slide, f.map, BuildState::at({}, 0, kFinished), true), f.slide);
}

TEST(PoseSlide, PendingBuildInHidesButKeepsTheLayers) {
  const Fixture f;
  const std::vector<anim::Step> steps{step_of({build(1, "fade", anim::Phase::In)})};
  const deck_model::Slide posed = pose_slide(f.slide, f.map, BuildState::at(steps, 0, kFinished));
  // A hidden layer stays in the slide with its id and only loses its opacity, so the layer count
  // and ids hold while a build is pending.
  ASSERT_EQ(posed.layers.size(), 1U);
  EXPECT_EQ(posed.layers[0].id, f.text_id);
  EXPECT_EQ(posed.layers[0].opacity, 0);
}

TEST(PoseSlide, StaticPartKeepsItsTransformAndTakesNoLook) {
  const std::vector<anim::Step> steps{step_of({build(1, "liquid-metal", anim::Phase::In)})};
  const BuildState state = BuildState::at(steps, 1, 0.3F);
  const PartPose pose = build_pose(state, 1, 0);
  // These two checks guard the test itself. Without a look and a partial opacity at time 0.3, the
  // comparisons below would hold for a static part without showing anything.
  ASSERT_NE(pose.pose.look.kind, anim::Look::Kind::None);
  ASSERT_LT(pose.pose.opacity, 1);
  const Fixture moving(false);
  const Fixture fixed(true);
  const deck_model::Slide a = pose_slide(moving.slide, moving.map, state);
  const deck_model::Slide b = pose_slide(fixed.slide, fixed.map, state);
  // A static part still takes the pose's opacity; only the transform and the look are withheld.
  // The moving fixture, posed from the same state, shows that the look would otherwise have been
  // added.
  EXPECT_FLOAT_EQ(b.layers[0].opacity, pose.pose.opacity);
  EXPECT_EQ(b.layers[0].transform, fixed.slide.layers[0].transform);
  EXPECT_TRUE(b.layers[0].effects.empty());
  ASSERT_FALSE(a.layers[0].effects.empty());
  EXPECT_EQ(a.layers[0].effects[0].effect, "liquid_metal");
  // The effect id is hashed from the layer's id, so it does not change between calls. Posing the
  // same state twice must give equal ids, which the last check confirms.
  EXPECT_EQ(a.layers[0].effects[0].id,
            deck_model::EffectId::from_u128(deck_model::hash::stable_id(
                "tsr-build:" + moving.text_id.debug() + ":0")));
  EXPECT_EQ(a.layers[0].effects[0].id, pose_slide(moving.slide, moving.map, state).layers[0].effects[0].id);
}

// A masked element: its look goes on the mask wrapper once, and its single
// moving part carries the shape matte along.
TEST(PoseSlide, AMaskedElementsLookGoesOnItsWrapperAndItsMatteMoves) {
  Fixture f;
  auto matte = Layer::new_("mask", deck_model::LayerKind::shape({deck_model::ShapeGeometry::ellipse(),
                                                                 deck_model::Color::rgba(1, 1, 1, 1), std::nullopt}),
                           Transform2d::rect(100, 80, 200, 40))
                   .with_id(tsr_deck::mask::matte_id(1));
  matte.matte = deck_model::Matte{deck_model::MatteSource::Alpha, false};
  // The order matters below: child 0 is the text part and child 1 the matte. The text keeps its
  // id, so the map still finds it one level down, inside the group.
  std::vector<Layer> members{f.slide.layers[0], matte};
  f.slide.layers = {Layer::new_("masked", deck_model::LayerKind::group(std::move(members)),
                                Transform2d::rect(0, 0, 1920, 1080))
                        .with_id(LayerId::from_u128(77))};
  const std::vector<anim::Step> steps{step_of({build(1, "liquid-metal", anim::Phase::In)})};
  const BuildState state = BuildState::at(steps, 1, 0.3F);
  ASSERT_NE(build_pose(state, 1, 0).pose.look.kind, anim::Look::Kind::None);
  const deck_model::Slide posed = pose_slide(f.slide, f.map, state);
  ASSERT_EQ(posed.layers.size(), 1U);
  const Layer& wrapper = posed.layers[0];
  ASSERT_FALSE(wrapper.effects.empty());
  EXPECT_EQ(wrapper.effects[0].effect, "liquid_metal");
  EXPECT_TRUE(wrapper.kind.children()->at(0).effects.empty()) << "the look is used once, on the wrapper";

  const std::vector<anim::Step> flying{step_of({build(1, "drop", anim::Phase::In)})};
  const deck_model::Slide moved = pose_slide(f.slide, f.map, BuildState::at(flying, 1, 0.2F));
  const auto& children = *moved.layers.at(0).kind.children();
  EXPECT_NE(children[0].transform, Transform2d::rect(100, 80, 200, 40)) << "the build moved the part";
  // Both layers start on the same rectangle, so equal transforms after the move show that the
  // matte took the same motion. If it stayed behind, the part would slide out of its own mask.
  EXPECT_EQ(children[1].transform, children[0].transform) << "the matte follows its part";
}

TEST(PoseSlide, GlowDrawsTheAccentAtAQuarterOfTheGlow) {
  const Fixture f;
  const std::vector<anim::Step> steps{step_of({build(1, "highlight-sweep", anim::Phase::In)})};
  const deck_model::Slide posed = pose_slide(f.slide, f.map, BuildState::at(steps, 1, 0.7F));
  // The glow is a layer of its own, inserted before the part because earlier layers draw
  // underneath. Its id comes from the element and part numbers, so it is the same each time the
  // state is posed.
  ASSERT_EQ(posed.layers.size(), 2U);
  EXPECT_EQ(posed.layers[1].id, f.text_id) << "the glow draws under its part";
  const Layer& glow = posed.layers[0];
  EXPECT_EQ(glow.name, "glow");
  EXPECT_EQ(glow.id, LayerId::from_u128(deck_model::hash::stable_id("tsr-glow:1:0")));
  const auto& shape = std::get<deck_model::LayerKind::Shape>(glow.kind.value).shape;
  ASSERT_TRUE(shape.fill);
  // An alpha of 0.15 is a quarter of a glow of 0.6, the strength this build has at time 0.7. The
  // red channel of 1 is the accent's, as the text run's red is 0.2.
  EXPECT_NEAR(shape.fill->a, 0.15F, 1e-5F);
  EXPECT_EQ(shape.fill->r, 1);
  EXPECT_FLOAT_EQ(glow.transform.size.x, 220);
  EXPECT_FLOAT_EQ(glow.transform.size.y, 48);
}

TEST(PoseSlide, CaretSitsBeyondThePartsRightEdge) {
  const Fixture f;
  anim::Build b = build(1, "text-typewriter", anim::Phase::In);
  b.anim.stagger_delay = 0.1F;
  const std::vector<anim::Step> steps{step_of({b})};
  const deck_model::Slide posed = pose_slide(f.slide, f.map, BuildState::at(steps, 1, 0.05F));
  const Layer& caret = f.layer(posed, "caret");
  EXPECT_EQ(caret.id, LayerId::from_u128(deck_model::hash::stable_id("tsr-caret:1:0")));
  EXPECT_FLOAT_EQ(caret.transform.size.x, 3);
  EXPECT_FLOAT_EQ(caret.transform.size.y, 34.4F);
  const Transform2d& frame = f.map.elements[0].frame;
  // The frame's position is its centre, x = 200. Half the width of 200 leads to the right edge at
  // 300, and the caret's position lies 3 further on, at 303.
  EXPECT_FLOAT_EQ(caret.transform.position.x, frame.position.x + 100 + 3);
  EXPECT_EQ(frame.position.x + 100, 300) << "the part's right edge";
  const auto& shape = std::get<deck_model::LayerKind::Shape>(caret.kind.value).shape;
  EXPECT_EQ(shape.fill, deck_model::Color::rgba(0.2F, 0.4F, 0.6F, 1)) << "the caret takes the run's colour";
}

TEST(PoseSlide, ScrambleReplacesLettersAndDigitsOnly) {
  EXPECT_EQ(scrambled("", 0), "");
  // The same seed must give the same text and another seed a different one, so a frame can be
  // drawn again without flicker. Length, comma, space and exclamation mark keep their places; only
  // letters and digits change.
  const std::string a = scrambled("Hello, world 42!", 99);
  EXPECT_EQ(a, scrambled("Hello, world 42!", 99));
  EXPECT_NE(a, scrambled("Hello, world 42!", 100));
  ASSERT_EQ(a.size(), 16U);
  EXPECT_EQ(a[5], ',');
  EXPECT_EQ(a[6], ' ');
  EXPECT_EQ(a[15], '!');
  EXPECT_NE(a, "Hello, world 42!");

  const Fixture f;
  const std::vector<anim::Step> still{step_of({build(1, "fade", anim::Phase::In)})};
  const deck_model::Slide plain = pose_slide(f.slide, f.map, BuildState::at(still, 1, 0.5F));
  EXPECT_EQ(std::get<deck_model::LayerKind::Text>(plain.layers[0].kind.value).text.runs[0].text, "Hello 42")
      << "scramble seed 0 changes nothing";
  const std::vector<anim::Step> steps{step_of({build(1, "scramble", anim::Phase::In)})};
  const BuildState state = BuildState::at(steps, 1, 0.5F);
  // A frame of 0 means no scrambling, so the checks below would be meaningless if the build gave 0
  // at this time.
  ASSERT_NE(build_pose(state, 1, 0).pose.scramble_frame, 0U);
  const deck_model::Slide posed = pose_slide(f.slide, f.map, state);
  const std::string text = std::get<deck_model::LayerKind::Text>(posed.layers[0].kind.value).text.runs[0].text;
  EXPECT_NE(text, "Hello 42");
  EXPECT_EQ(text[5], ' ');
  EXPECT_EQ(text, std::get<deck_model::LayerKind::Text>(pose_slide(f.slide, f.map, state).layers[0].kind.value)
                      .text.runs[0].text);
}

// Each case uses an amount of 0.5 and lists the expected effects in order, but checks one
// parameter of the first effect only. The ColorShift value of 0.3 is the tint's blue channel,
// which shows that the tint reaches the fill.
TEST(PoseSlide, LookEffectsTable) {
  using K = anim::Look::Kind;
  const deck_model::Color tint = deck_model::Color::rgba(0.1F, 0.2F, 0.3F, 1);
  struct Case {
    K kind;
    std::vector<std::string> effects;
    std::string param;
    float value;
  };
  const Case cases[] = {
      {K::None, {}, "", 0},
      {K::Blur, {"gaussian_blur"}, "sigma", 18},
      {K::ZoomBlur, {"zoom_blur"}, "amount", 0.225F},
      {K::Smoke, {"displace", "gaussian_blur"}, "amount", 0.035F},
      {K::Transporter, {"transporter", "glow"}, "size", 7},
      {K::Glow, {"glow"}, "intensity", 0.7F},
      {K::ColorShift, {"fill"}, "blue", 0.3F},
  };
  for (const Case& c : cases) {
    anim::Look look;
    look.kind = c.kind;
    look.amount = 0.5F;
    const auto effects = look_effects(look, tint);
    ASSERT_EQ(effects.size(), c.effects.size()) << static_cast<int>(c.kind);
    for (std::size_t i = 0; i < effects.size(); ++i) EXPECT_EQ(effects[i].first, c.effects[i]);
    // The None look yields no effects, so there is no first effect to read a parameter from.
    if (effects.empty()) continue;
    const auto it = effects[0].second.find(c.param);
    ASSERT_NE(it, effects[0].second.end()) << static_cast<int>(c.kind);
    EXPECT_EQ(it->second, deck_model::ParamValue::number(c.value)) << static_cast<int>(c.kind);
  }
}

TEST(PoseSlide, FindAndInsertMapIntoGroups) {
  // A group at (100, 100), 200 × 200, scaled 2: children are in its own space.
  Layer child = std::move(Layer::new_("child", deck_model::LayerKind::solid({}), Transform2d::rect(0, 0, 10, 10)))
                    .with_id(LayerId::from_u128(2));
  // Moving the anchor and position to the corner makes the group's mapping easy to follow: a child
  // point p lands at 100 + 2p on the slide.
  Transform2d gt = Transform2d::rect(100, 100, 200, 200);
  gt.anchor = {0, 0};
  gt.position = {100, 100};
  gt.scale = {2, 2};
  std::vector<Layer> layers{std::move(Layer::new_("group", deck_model::LayerKind::group({child}), gt))
                                .with_id(LayerId::from_u128(1))};
  // The transform passed in is given in slide space and comes back in the space of the layer
  // found. Its centre is 140 + 10 = 150, which becomes (150 - 100) / 2 = 25, and its scale becomes
  // 1 / 2 so that it looks the same size inside the doubled group.
  const auto found = find_layer(layers, LayerId::from_u128(2), Transform2d::rect(140, 140, 20, 20));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->first->name, "child");
  EXPECT_FLOAT_EQ(found->second.position.x, 25);
  EXPECT_FLOAT_EQ(found->second.scale.x, 0.5F);
  EXPECT_FALSE(find_layer(layers, LayerId::from_u128(3), {}));
  Layer extra = Layer::new_("extra", deck_model::LayerKind::solid({}), Transform2d::rect(140, 140, 20, 20));
  Transform2d identity;
  identity.anchor = {0, 0};
  identity.size = {1, 1};
  // The new layer must land in the target's own parent, not at the top level, with its transform
  // converted the same way: 150 again becomes 25. The identity stands for the space of the
  // outermost list. An unknown id returns false.
  ASSERT_TRUE(insert_before(layers, LayerId::from_u128(2), extra, identity));
  const auto& kids = *layers[0].kind.children();
  ASSERT_EQ(kids.size(), 2U);
  EXPECT_EQ(kids[0].name, "extra");
  EXPECT_FLOAT_EQ(kids[0].transform.position.x, 25);
  EXPECT_FALSE(insert_before(layers, LayerId::from_u128(9), extra, identity));
}

// Media elements: element 2 a group holding a video and a poster shape,
// waiting for the second step's click; element 3 a video no step names.
TEST(PoseBuilds, MediaWaitsOnItsPosterUntilItsStep) {
  Fixture f;
  const auto video = [](std::uint64_t id) {
    return std::move(Layer::new_("media", deck_model::LayerKind::source(deck_model::SourceRef::video(
                                              deck_model::AssetId::from_u128(7))),
                                 Transform2d::rect(0, 0, 100, 60)))
        .with_id(LayerId::from_u128(id));
  };
  const Layer shape =
      std::move(Layer::new_("media-placeholder", deck_model::LayerKind::solid({}), Transform2d::rect(0, 0, 100, 60)))
          .with_id(LayerId::from_u128(22));
  f.slide.layers.push_back(std::move(Layer::new_("group", deck_model::LayerKind::group({shape, video(21)}),
                                                 Transform2d::rect(300, 300, 100, 60)))
                               .with_id(LayerId::from_u128(20)));
  f.slide.layers.push_back(video(31));
  tsr_deck::ElementMap media;
  media.id = 2;
  // Element 2 reaches its video through the group layer and element 3 through its extra layer, so
  // both ways of finding media are covered. Neither has parts.
  media.group_layer = LayerId::from_u128(20);
  tsr_deck::ElementMap other;
  other.id = 3;
  other.extra_layer = LayerId::from_u128(31);
  f.map.elements.push_back(media);
  f.map.elements.push_back(other);
  // The step's media field names element 2, which makes this step release that video. It is second
  // in the list, so the video is held until the step count reaches 2.
  anim::Step click;
  click.media = 2;
  const std::vector<anim::Step> steps{step_of({build(1, "fade", anim::Phase::In)}), click};

  // For a group the video is child 1, after the placeholder shape; a layer without children is
  // taken as the video itself. Reading poster_only this way fails loudly if the layer is not a
  // video source.
  const auto held = [](const deck_model::Slide& s, std::size_t top) {
    const Layer* layer = &s.layers.at(top);
    if (const auto* kids = layer->kind.children()) layer = &kids->at(1);
    const auto& source = std::get<deck_model::LayerKind::Source>(layer->kind.value).source;
    return std::get<deck_model::SourceRef::Video>(source.value).poster_only;
  };
  struct Case {
    const char* name;
    std::uint32_t step;
    bool still;
    bool want;
  };
  const Case cases[] = {
      {"before any step", 0, false, true},
      {"after the first step", 1, false, true},
      {"once its own step started", 2, false, false},
      {"a still pose holds nothing", 0, true, false},
  };
  for (const Case& c : cases) {
    const auto posed = pose_builds(f.slide, f.map, BuildState::at(steps, c.step, kFinished), c.still);
    EXPECT_EQ(held(posed, 1), c.want) << c.name;
    EXPECT_FALSE(held(posed, 2)) << c.name << ": a video no step names plays";
    EXPECT_FALSE(held(f.slide, 1)) << "the input slide is left alone";
  }
}

}  // namespace

namespace {

// A code-steps slide whose one click step adds a line, and the camera of
// its last state zoomed in.
constexpr std::string_view kWalk = R"(## Walk

:: code-steps
```text step=start
alpha
```

```text step=done duration=1 easing=linear zoom=2 camera=focus
alpha
beta
```
)";

// The constructor body runs after the members are initialised, so the import and the fonts are
// ready when the context borrows the fonts. Steps and converted slides come from the same derived
// deck and properties, which keeps their element ids in agreement.
struct Walk {
  tsr_model::import::Imported imported = tsr_model::import::tessarine_markdown(kWalk);
  deck_text::Fonts fonts{deck_text::SystemFonts::Disabled};
  tsr_deck::Converted converted;
  std::vector<anim::Step> steps;
  Walk() {
    const auto deck = tsr_model::deck::derive(imported.editor.blocks());
    tsr_deck::layout::ConvertContext context{fonts, nullptr};
    converted = tsr_deck::convert(deck, imported.editor.blocks(), imported.props, context);
    steps = tsr_deck::steps(imported.props, deck.slides.at(0));
  }
};

// The walkthrough's run layers as posed: "alpha" in both states, "beta"
// only in the last.
struct Runs {
  const Layer* alpha = nullptr;
  const Layer* beta = nullptr;
};

// A run has one optional box for each state, so an empty first box marks the line that is new in
// the last state. Layers with other roles, or not found in the slide, are skipped. The pointers
// refer into the slide argument, which must outlive the result.
Runs runs_of(const deck_model::Slide& slide, const tsr_deck::code_motion::WalkthroughLayers& record) {
  Runs out;
  for (const auto& code : record.layers) {
    const auto* run = std::get_if<tsr_deck::code_motion::Run>(&code.role);
    const auto found = find_layer(slide.layers, code.id, {});
    if (!run || !found || run->boxes.size() != 2) continue;
    (run->boxes[0] ? out.alpha : out.beta) = found->first;
  }
  return out;
}

TEST(PoseBuilds, WalkthroughStepsAdvanceWithTheBuildClock) {
  Walk w;
  for (const auto& warning : w.imported.warnings) ADD_FAILURE() << "import warning: " << warning;
  for (const auto& warning : w.converted.warnings) ADD_FAILURE() << "conversion warning: " << warning.message;
  ASSERT_EQ(w.steps.size(), 1U) << "the walkthrough's one step is a click";
  const deck_model::Slide& slide = w.converted.deck.slides.at(0);
  const tsr_deck::SlideMap& map = w.converted.maps.at(0);
  const auto entry = std::find_if(map.elements.begin(), map.elements.end(),
                                  [](const tsr_deck::ElementMap& e) { return e.walkthrough.has_value(); });
  ASSERT_NE(entry, map.elements.end());
  const auto& record = **entry->walkthrough;
  ASSERT_EQ(record.looks.size(), 2U);
  const Runs drawn = runs_of(slide, record);
  ASSERT_TRUE(drawn.alpha && drawn.beta);
  ASSERT_EQ(drawn.alpha->transform.scale.x, 1.0F) << "converted without the last state's zoom";
  // Where the zoomed camera of the last state puts "alpha".
  const auto zoomed = tsr_deck::code_motion::camera(record, 1).point(
      {drawn.alpha->transform.position.x, drawn.alpha->transform.position.y});

  const auto clock_at = [](std::uint32_t advances, float time, bool back = false) {
    BuildClock clock;
    for (std::uint32_t i = 0; i < advances; ++i) clock.advance();
    clock.time = time;
    // A retreat resets the time to 0, so the time has to be set again afterwards to stand part way
    // through the run back.
    if (back) {
      clock.retreat();
      clock.time = time;
    }
    return clock;
  };
  struct Case {
    const char* name;
    BuildState state;
    float scale;       // of "alpha": the camera's zoom
    float beta_least;  // bounds of the new line's opacity; 0 also hidden
    float beta_most;
  };
  // The step lasts one second with linear easing and zooms from 1 to 2. At 0.5 the zoom is 1 + 0.5
  // × (2 - 1) = 1.5, and half way back gives the same 1.5 from the other side. A time of 2 is past
  // the end and stays at zoom 2.
  const BuildClock before = clock_at(0, kFinished);
  const BuildClock starting = clock_at(1, 0);
  const BuildClock mid = clock_at(1, 0.5F);
  const BuildClock after = clock_at(1, 2);
  BuildClock held;
  held.hold(1);
  const BuildClock back = clock_at(1, 0.5F, true);
  const Case cases[] = {
      {"before the step", before.state(w.steps, std::nullopt), 1, 0, 0},
      {"as the step starts", starting.state(w.steps, std::nullopt), 1, 0, 0},
      {"mid-step", mid.state(w.steps, std::nullopt), 1.5F, 0.01F, 0.99F},
      {"after the step", after.state(w.steps, std::nullopt), 2, 1, 1},
      {"held finished", held.state(w.steps, std::nullopt), 2, 1, 1},
      {"untimed, before the step's start", BuildState::at(w.steps, 1, -kFinished), 1, 0, 0},
      {"half way back", back.state(w.steps, std::nullopt), 1.5F, 0.01F, 0.99F},
  };
  for (const Case& c : cases) {
    const deck_model::Slide posed = pose_builds(slide, map, c.state, false);
    const Runs runs = runs_of(posed, record);
    ASSERT_TRUE(runs.alpha && runs.beta) << c.name;
    EXPECT_NEAR(runs.alpha->transform.scale.x, c.scale, 1e-3) << c.name;
    EXPECT_NEAR(runs.alpha->transform.scale.y, c.scale, 1e-3) << c.name;
    EXPECT_TRUE(runs.alpha->visible) << c.name;
    EXPECT_EQ(runs.alpha->opacity, 1.0F) << c.name;
    // A line may be hidden by its visible flag or by zero opacity; folding both into one number
    // lets either satisfy the cases that expect nothing to be drawn.
    const float beta = runs.beta->visible ? runs.beta->opacity : 0.0F;
    EXPECT_GE(beta, c.beta_least) << c.name;
    EXPECT_LE(beta, c.beta_most) << c.name;
    if (c.scale == 2) {
      EXPECT_NEAR(runs.alpha->transform.position.x, zoomed.x, 0.01F) << c.name;
      EXPECT_NEAR(runs.alpha->transform.position.y, zoomed.y, 0.01F) << c.name;
    }
    // At zoom 1 the position must match exactly, while the zoomed position is compared with a
    // small tolerance because it has passed through the camera's arithmetic.
    if (c.scale == 1) {
      EXPECT_EQ(runs.alpha->transform.position, drawn.alpha->transform.position) << c.name;
    }
  }

  // A previewed build plays alone: the walkthrough stays as drawn.
  BuildState previewed = mid.state(w.steps, Preview{entry->id, anim::Phase::In, 0.5F});
  const deck_model::Slide preview_slide = pose_builds(slide, map, previewed, false);
  const Runs preview = runs_of(preview_slide, record);
  ASSERT_TRUE(preview.alpha && preview.beta);
  EXPECT_EQ(*preview.alpha, *drawn.alpha);
  EXPECT_EQ(*preview.beta, *drawn.beta);

  // Every step done: the same picture as the finished clock.
  deck_model::Slide completed = slide;
  // This call changes the slide in place, hence the copies. It takes no clock and treats the
  // listed steps as done, so it must agree with a clock held at step 1 and posed as a still.
  apply_walkthroughs(completed, map, w.steps);
  EXPECT_EQ(completed, pose_builds(slide, map, held.state(w.steps, std::nullopt), true));
  deck_model::Slide unlisted = slide;
  apply_walkthroughs(unlisted, map, {});
  EXPECT_EQ(unlisted, slide) << "without steps the drawn last state stays";
}

}  // namespace
