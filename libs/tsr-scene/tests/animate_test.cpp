// The scene in motion: clocks per owner, objects, the moon, glows, the
// shadow focus, the camera drift and the end of a presentation.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "deck_runtime/present_systems.hpp"
#include "ecs/time.hpp"
#include "render3d/light.hpp"
#include "tsr_design/motion.hpp"
#include "tsr_scene/animate.hpp"

namespace {

using namespace tsr_scene;
using deck_runtime::present::Presentation;
using render3d::Transform;
using render3d::Vec3;
namespace ds = tsr_deck::scene;

// The current cue and its neighbours either side are in focus, clipped to the cues that exist,
// plus the previous cue if it is not already among them. The result is ascending without repeats:
// cue 4 of 5 coming from cue 2 gives 2, 3, 4, and cue 3 coming from cue 4 gives 4 only once.
TEST(ShadowFocus, FocusCuesAreTheNeighboursAndTheCueLeftBehind) {
  struct Case {
    std::size_t current;
    std::optional<std::size_t> previous;
    std::size_t count;
    std::vector<std::size_t> cues;
  };
  // The last two cases lie outside the deck. Cue 7 of 5 has no neighbour inside it either, so
  // nothing is in focus. With current and count both SIZE_MAX, current is one past the last cue,
  // so only its lower neighbour counts, and current + 1 would wrap to 0, which must not appear as
  // a cue.
  const std::vector<Case> cases = {
      {0, std::nullopt, 5, {0, 1}},
      {4, 2, 5, {2, 3, 4}},
      {3, 4, 5, {2, 3, 4}},
      {2, 2, 5, {1, 2, 3}},
      {7, std::nullopt, 5, {}},
      {SIZE_MAX, std::nullopt, SIZE_MAX, {SIZE_MAX - 1}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(focus_cues(c.current, c.previous, c.count), c.cues) << c.current << " of " << c.count;
}

TEST(ShadowFocus, NearestLightsPerPlaneTheFirstOfEqualsAndEachOnce) {
  const std::vector<Vec3> lights = {{-1, 0, 0}, {1, 0, 0}, {10, 0, 0}};
  // The distances decide: from 0 the first two lights are both 1 away, from 0.2 they are 1.2 and
  // 0.8 away, and from 9 the third is 1 away against 8 for the second.
  const std::vector<Vec3> planes = {{0, 0, 0}, {0.2F, 0, 0}, {9, 0, 0}};
  EXPECT_EQ(focus_planes(lights, planes), (std::vector<Vec3>{{-1, 0, 0}, {1, 0, 0}, {10, 0, 0}}))
      << "equally near: the first; then the nearer; then the far one";
  // Neither plane has the light at 10 as its nearest, so it is left out: each plane picks one
  // light, and a light no plane picks gets no place in the result.
  const std::vector<Vec3> same = {{0, 0, 0}, {0.1F, 0, 0}};
  EXPECT_EQ(focus_planes(lights, same), (std::vector<Vec3>{{-1, 0, 0}, {1, 0, 0}}));
  // Both planes are 0.1 from the light at 1, so two picks fall on the same light.
  const std::vector<Vec3> twice = {{1.1F, 0, 0}, {0.9F, 0, 0}};
  EXPECT_EQ(focus_planes(lights, twice), (std::vector<Vec3>{{1, 0, 0}})) << "listed once";
  EXPECT_TRUE(focus_planes({}, planes).empty());
}

TEST(ShadowFocus, CuePlaceFindsTheCueSlide) {
  deck_model::Deck deck;
  deck_model::Slide a, b;
  a.id = deck_model::SlideId::new_();
  b.id = deck_model::SlideId::new_();
  b.placement.translation = {1, 2, 3};
  deck.slides = {a, b};
  deck_model::Cue cue;
  // Cue 0 shows the second slide, so the lookup has to go by slide id; taking the cue's index as
  // the slide's index would give the placement of a.
  cue.slide = b.id;
  deck_model::Cue lost;
  lost.slide = deck_model::SlideId::new_();
  deck.cues = {cue, lost};
  EXPECT_EQ(cue_place(deck, 0), (Vec3{1, 2, 3}));
  EXPECT_EQ(cue_place(deck, 1), std::nullopt) << "a slide the deck lacks";
  EXPECT_EQ(cue_place(deck, 2), std::nullopt) << "beyond the cues";
}

// A bare world with just the resources animate works with, and no app or schedule: a test sets the
// time, calls animate itself and reads the components back.
class Animating : public ::testing::Test {
 public:
  void SetUp() override {
    world.insert_resource(ecs::Time{});
    world.init_resource<tsr_design::motion::Motion>();
    world.init_resource<render3d::Assets<render3d::StandardMaterial>>();
    // A show is on, or its scene would be removed.
    world.insert_resource(Presentation::new_(deck_model::Deck{}));
  }
  // App time moves to `seconds`.
  void at(double seconds) {
    auto& time = *world.get_resource<ecs::Time>();
    // Time advances by a step, not to an absolute value, so the step is the target less what has
    // already elapsed. Asking for the same time again is a zero step, which Drifting::reset relies
    // on when it runs before each case. Tests call this with times that do not go back.
    const auto target = std::chrono::duration_cast<ecs::Duration>(std::chrono::duration<double>(seconds));
    time.update_with_duration(target - time.elapsed());
  }
  void reduce(bool on) {
    world.get_resource<tsr_design::motion::Motion>()->preference =
        on ? tsr_design::motion::ReduceMotion::On : tsr_design::motion::ReduceMotion::Off;
  }
  // The entity starts with its base pose as its Transform, the component that pose() reads and
  // animate writes.
  ecs::Entity object(SceneOwner owner, SceneObject o) {
    return world.spawn(owner, o, o.base);
  }
  const Transform& pose(ecs::Entity e) { return *world.get<Transform>(e); }

  ecs::World world;
};

TEST_F(Animating, SpinKeepsTheTranslationAndFloatKeepsTheRotation) {
  SceneObject spin;
  spin.base.translation = {1, 2, 3};
  spin.motion = ds::Motion{ds::Spin{{0, 1, 0}, 1.0F}};
  SceneObject bob;
  bob.base.rotation = render3d::Quat::from_rotation_x(0.3F);
  bob.float_ = ds::Float{0.5F, 4.0F, 0.0F};
  const auto a = object({SceneOwner::Presentation}, spin);
  const auto b = object({SceneOwner::Presentation}, bob);
  at(1.5);
  animate(world);
  EXPECT_EQ(pose(a).translation, (Vec3{1, 2, 3}));
  EXPECT_NE(pose(a).rotation, render3d::Quat{});
  EXPECT_EQ(pose(b).rotation, bob.base.rotation);
  // Guards the check below: were the offset zero at 1.5 s, an object that never moved would pass
  // it too.
  EXPECT_NE(pose(b).translation, Vec3{});
  const auto expected = bob.float_->offset(1.5F);
  EXPECT_EQ(pose(b).translation, (Vec3{expected.x, expected.y, expected.z}));
}

TEST_F(Animating, ReducedMotionHoldsThePresentationAtZeroButNotThePreview) {
  SceneObject spin;
  spin.motion = ds::Motion{ds::Spin{{0, 1, 0}, 1.0F}};
  const auto shown = object({SceneOwner::Presentation}, spin);
  const auto preview = object({SceneOwner::Preview}, spin);
  // Three different times are in play, so a mix-up of clocks shows: the app is at 7, the preview
  // clock at 2, and reduced motion holds the presentation at 0.
  world.insert_resource(PreviewClock{2.0F});
  reduce(true);
  at(7.0);
  animate(world);
  const auto zero = spin.motion->rotation(0.0F);
  EXPECT_EQ(pose(shown).rotation, (render3d::Quat{zero.x, zero.y, zero.z, zero.w})) << "time 0";
  const auto two = spin.motion->rotation(2.0F);
  EXPECT_EQ(pose(preview).rotation, (render3d::Quat{two.x, two.y, two.z, two.w})) << "the preview's own clock";
}

TEST_F(Animating, AStillPreviewClockWritesNothingAfterTheFirstFrame) {
  SceneObject spin;
  spin.motion = ds::Motion{ds::Spin{{0, 1, 0}, 1.0F}};
  const auto e = object({SceneOwner::Preview}, spin);
  world.insert_resource(PreviewClock{1.0F});
  at(1.0);
  animate(world);
  // A copy, since pose() returns a reference into the world that would show later writes and make
  // the last comparison pointless.
  const auto first = pose(e);
  const auto ticks = world.component_ticks<Transform>(e)->changed;
  EXPECT_NE(first.rotation, render3d::Quat{}) << "posed once";
  for (int i = 0; i < 3; ++i) {
    // A write is stamped with the current change tick, so the tick has to move on first; otherwise
    // a needless rewrite could carry the old stamp and go unseen. App time runs on from 2 to 4
    // meanwhile, which must not matter to the preview.
    world.increment_change_tick();
    at(2.0 + i);
    animate(world);
  }
  EXPECT_EQ(world.component_ticks<Transform>(e)->changed, ticks) << "the clock stood still";
  world.get_resource<PreviewClock>()->seconds = 1.25F;
  animate(world);
  EXPECT_NE(pose(e).rotation, first.rotation) << "moving the clock poses it again";
}

TEST_F(Animating, AMoonStartsAtItsSpawnTime) {
  const ds::Orbit orbit{{0, 0, -60}, 4.0F, 1.0F, 9.0F};
  // The 100 is the app time at which the orbit begins. The moon's own time is app time less that,
  // held at zero or above: app time 90 gives 0 rather than -10, and 105 gives 5.
  const auto moon = world.spawn(SceneOwner{SceneOwner::Presentation}, OrbitingMoon{orbit, 100.0F}, Transform{});
  const auto place = [&](float t) {
    const auto p = orbit.moon_at(t);
    return Vec3{p.x, p.y, p.z};
  };
  at(90.0);
  animate(world);
  EXPECT_EQ(pose(moon).translation, place(0.0F)) << "before its start: the time-0 place";
  at(100.0);
  animate(world);
  EXPECT_EQ(pose(moon).translation, place(0.0F));
  at(105.0);
  animate(world);
  EXPECT_EQ(pose(moon).translation, place(5.0F));
  // Without this, an orbit that stood still would satisfy the checks above.
  EXPECT_NE(place(5.0F), place(0.0F));
  reduce(true);
  animate(world);
  EXPECT_EQ(pose(moon).translation, place(0.0F)) << "reduced motion";
}

TEST_F(Animating, GlowsStepAtTheirRateAndSkipEmptySpots) {
  auto& materials = *world.get_resource<render3d::Assets<render3d::StandardMaterial>>();
  const auto stepped = materials.add({});
  const auto hidden = materials.add({});
  const ds::Pulse pulse{0.5F, 1.0F, 0.0F};
  const render3d::Color e{1, 0.5F, 0.25F, 1};
  world.spawn(SceneOwner{SceneOwner::Presentation}, SceneGlow{stepped, pulse, {Tint::Kind::Emissive, e, false}, 10.0F, std::nullopt});
  // An empty list of spots differs from no list: the first glow has none and still pulses, while
  // this one has a list with nothing in it and its material is left alone.
  world.spawn(SceneOwner{SceneOwner::Presentation},
              SceneGlow{hidden, pulse, {Tint::Kind::Emissive, e, false}, std::nullopt, std::vector<Sphere>{}});
  at(0.37);
  animate(world);
  // At 10 steps a second, 0.37 s is 3.7 steps, rounded down to 3, so the pulse is taken at 0.3 s.
  // The factor scales all four channels, alpha included.
  const float f = pulse.factor(0.3F);
  EXPECT_EQ(materials.get(stepped)->emissive, (render3d::Color{e.r * f, e.g * f, e.b * f, e.a * f})) << "time 0.3";
  EXPECT_EQ(materials.get(hidden)->emissive, render3d::StandardMaterial{}.emissive) << "empty spots never change";
}

TEST_F(Animating, ShadowsFollowTheSlidesInFocus) {
  deck_model::Deck deck;
  for (int i = 0; i < 4; ++i) {
    deck_model::Slide s;
    s.id = deck_model::SlideId::new_();
    s.placement.translation = {static_cast<float>(10 * i), 0, 0};
    deck.slides.push_back(s);
    deck_model::Cue c;
    c.slide = s.id;
    deck.cues.push_back(c);
  }
  auto p = Presentation::new_(deck);  // replaces the fixture's
  p.last_frame = deck_runtime::player::Frame{};
  p.last_frame->current = 0;
  world.insert_resource(std::move(p));
  const auto light = [&](Vec3 at, bool shadows) {
    render3d::PointLight l;
    l.shadows_enabled = !shadows;  // start wrong, so every write shows
    return world.spawn(SceneOwner{SceneOwner::Presentation}, SceneLight{at, 100.0F, {}, shadows}, l);
  };
  const auto near0 = light({0, 1, 0}, true);
  const auto also0 = light({0, -1, 0}, true);  // as near: the first wins
  const auto near3 = light({30, 1, 0}, true);
  // This light stands exactly at slide 1, which is in focus at cue 0, so its own shadows flag is
  // what keeps it from casting.
  const auto never = light({10, 0, 0}, false);
  animate(world);
  const auto casts = [&](ecs::Entity e) { return world.get<render3d::PointLight>(e)->shadows_enabled; };
  EXPECT_TRUE(casts(near0));
  EXPECT_FALSE(casts(also0));
  EXPECT_FALSE(casts(near3)) << "cue 3 is not in focus at cue 0";
  EXPECT_FALSE(casts(never));
  EXPECT_EQ(world.get<render3d::PointLight>(near0)->intensity, 100.0F);
  // Focus is now cues 2 and 3, plus cue 0 while the move runs. The slides at x 20 and 30 are both
  // nearest to near3, so near0 can only be kept by cue 0, and it loses its shadows once the move
  // ends.
  world.get_resource<Presentation>()->last_frame->current = 3;
  world.get_resource<Presentation>()->last_frame->transitioning = true;
  animate(world);
  EXPECT_TRUE(casts(near0)) << "the cue left behind stays in focus while the move runs";
  EXPECT_TRUE(casts(near3));
  world.get_resource<Presentation>()->last_frame->transitioning = false;
  animate(world);
  EXPECT_FALSE(casts(near0)) << "and is dropped when it ends";
  EXPECT_TRUE(casts(near3));
}

TEST_F(Animating, TheFrameAfterTheEndRemovesThePresentationScene) {
  world.insert_resource(Look{});
  const auto shown = world.spawn(SceneOwner{SceneOwner::Presentation}, SceneObject{}, Transform{});
  const auto preview = world.spawn(SceneOwner{SceneOwner::Preview}, SceneObject{}, Transform{});
  animate(world);
  // With a show on, the same call leaves the scene alone, so the removal below is due to the
  // missing Presentation.
  EXPECT_TRUE(world.is_alive(shown));
  (void)world.remove_resource<Presentation>();
  animate(world);
  EXPECT_FALSE(world.is_alive(shown));
  EXPECT_TRUE(world.is_alive(preview)) << "the preview's scene stays";
  EXPECT_FALSE(world.contains_resource<Look>());
}

class Drifting : public Animating {
 public:
  void SetUp() override {
    Animating::SetUp();
    posed.translation = {1, 2, 3};
    posed.rotation = render3d::Quat::from_rotation_y(0.4F);
    camera = world.spawn(deck_runtime::present::PresentCamera{}, posed);
    reset();
  }
  // Everything drift needs, the camera as the presentation posed it.
  void reset() {
    // Collected first and despawned after the loop, because despawning changes the storage the
    // query is walking.
    std::vector<ecs::Entity> extra;
    for (auto [e, marker] : world.query<ecs::Entity, const deck_runtime::present::PresentCamera>()) {
      (void)marker;
      if (e != camera) extra.push_back(e);
    }
    for (const auto e : extra) (void)world.despawn(e);
    world.get_mut<Transform>(camera)->get() = posed;
    auto* p = world.get_resource<Presentation>();
    // A presentation without a player counts as stopped and gets no drift, so each reset starts a
    // new one.
    p->player = deck_runtime::player::Player::new_(p->deck, 0.0);
    world.insert_resource(Look{{}, 1.0F});
    reduce(false);
    at(3.0);
  }
  Transform posed;
  ecs::Entity camera;
};

TEST_F(Drifting, DriftMovesTheCameraInItsOwnAxes) {
  drift(world);
  const auto pose = tsr_deck::post::drift(1.0F, 3.0F);
  const auto& t = *world.get<Transform>(camera);
  // The offset is turned by the camera's rotation before it is added. The 0.4 turn about y mixes x
  // and z, so an offset added along the world's axes would miss both.
  const Vec3 expected = posed.translation + posed.rotation.rotate({pose.x, pose.y, pose.z});
  EXPECT_NEAR(t.translation.x, expected.x, 1e-6F);
  EXPECT_NEAR(t.translation.z, expected.z, 1e-6F);
  EXPECT_NE(t.rotation, posed.rotation) << "rolled";
}

TEST_F(Drifting, NoDriftLeavesTheCameraAsPosed) {
  struct Case {
    const char* name;
    std::function<void()> change;
  };
  const std::vector<Case> cases = {
      {"drift 0", [&] { world.get_resource<Look>()->drift = 0.0F; }},
      {"reduced motion", [&] { reduce(true); }},
      {"stopped", [&] { world.get_resource<Presentation>()->player.reset(); }},
      {"no look", [&] { (void)world.remove_resource<Look>(); }},
      {"two cameras", [&] { world.spawn(deck_runtime::present::PresentCamera{}, Transform{}); }},
  };
  for (const auto& c : cases) {
    // Each case breaks one condition for drift, and reset undoes it before the next, including the
    // second camera, the removed Look and the dropped player.
    reset();
    c.change();
    drift(world);
    // Compared exactly: a camera that must not drift is not written with even a tiny offset.
    EXPECT_EQ(*world.get<Transform>(camera), posed) << c.name;
  }
}

}  // namespace
