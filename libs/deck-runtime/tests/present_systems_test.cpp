/*
 * Runs the presentation systems in a real ECS app and checks the entities and components they
 * leave behind. Most tests insert a Presentation with start, mark the pipelines ready, step the
 * app with frame and then read the world. Surfaces and the camera appear on the first frame, but
 * keys have an effect only once the show runs, which takes twenty frames at the least. A few tests
 * use a bare app without the plugin and call a single function directly, so that no other system
 * can touch the result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "deck_runtime/camera_fx.hpp"
#include "deck_runtime/present_systems.hpp"
#include "deck_runtime/slides.hpp"
#include "ecs/app.hpp"
#include "render3d/camera.hpp"
#include "render3d/scene.hpp"
#include "window/input.hpp"

namespace {

using namespace deck_runtime::present;
using deck_model::CameraId;
using deck_model::SlideId;
using deck_model::TransitionKind;
using window::KeyCode;

// Layers are cleared explicitly, so the surfaces under test carry no content of their own.
deck_model::Slide empty_slide(std::uint64_t n, deck_model::Vec3 at, bool screen = false) {
  deck_model::Slide slide;
  slide.id = SlideId::from_u128(200 + n);
  slide.placement.translation = at;
  slide.screen = screen;
  slide.layers.clear();
  return slide;
}

deck_model::Deck cued_deck(std::vector<deck_model::Slide> slides, TransitionKind kind = TransitionKind::Dissolve,
                           bool cameras = true) {
  deck_model::Deck deck;
  deck.slides = std::move(slides);
  for (std::size_t i = 0; i < deck.slides.size(); ++i) {
    deck_model::CameraSpec cam;
    cam.id = CameraId::from_u128(100 + i);
    cam.transform.translation = {0, 0, 5.0F + static_cast<float>(i)};
    cam.fov_degrees = 45;
    // Without cameras the cues still name the ids 100 + i, but a lookup in the deck finds nothing.
    // That is how a test gets a cue whose camera is missing.
    if (cameras) deck.cameras.push_back(cam);
    deck_model::Cue cue;
    cue.id = deck_model::CueId::from_u128(300 + i);
    cue.slide = deck.slides[i].id;
    cue.camera = cam.id;
    cue.transition.kind = kind;
    cue.transition.duration = 0.5F;
    deck.cues.push_back(cue);
  }
  return deck;
}

class Present : public ::testing::Test {
 public:
  // Steady frames make the number of updates, not the speed of the machine, decide how much time
  // passes. The asset stores and input resources go in ahead of the plugin. No Presentation exists
  // yet, so a test has to call start itself.
  void SetUp() override {
    app.add_plugins(ecs::TimePlugin{});
    app.world().insert_resource(ecs::TimeUpdateStrategy::steady_frames());
    app.world().init_resource<render3d::Assets<render3d::Mesh>>();
    app.world().init_resource<render3d::Assets<render3d::StandardMaterial>>();
    app.world().init_resource<render3d::Assets<render3d::Image>>();
    app.world().init_resource<window::KeyCodeInput>();
    app.world().init_resource<window::MouseButtons>();
    app.add_plugins(PresentPlugin(false));
  }
  // This only inserts the resource; the surfaces and the camera are spawned by the next frame.
  // Tests use that gap to change settings first.
  void start(deck_model::Deck deck, std::size_t cue = 0) {
    app.world().insert_resource(Presentation::starting_at(std::move(deck), cue));
  }
  // The pointer is dereferenced unchecked, so this may be called only between start and the
  // removal of the resource.
  Presentation& presentation() { return *app.world().get_resource<Presentation>(); }
  // The entities are copied into a vector, so the caller can change the world after the query has
  // ended.
  template <class M>
  std::vector<ecs::Entity> with() {
    std::vector<ecs::Entity> out;
    for (auto [e, m] : app.world().query<ecs::Entity, const M>()) {
      (void)m;
      out.push_back(e);
    }
    return out;
  }
  // Returns the null entity if no surface shows the slide. Callers here pass the result straight
  // on to get, so they must ask for a slide of the started deck, after a frame has spawned it.
  ecs::Entity surface_of(SlideId id) {
    for (auto [e, s] : app.world().query<ecs::Entity, const PresentSurface>()) {
      if (s.slide == id) return e;
    }
    return ecs::Entity::null();
  }
  // One frame with these keys pressed in it (released at its end).
  void frame(std::initializer_list<KeyCode> held = {}, std::initializer_list<KeyCode> pressed = {}) {
    auto& keys = *app.world().get_resource<window::KeyCodeInput>();
    // Leftover input is dropped before the new keys go in. Held keys are set first and the others
    // pressed after them, so a modifier is already down when its letter arrives.
    keys.clear();
    for (KeyCode k : held) keys.set(k, true);
    for (KeyCode k : pressed) keys.press(k);
    app.update();
    auto& after = *app.world().get_resource<window::KeyCodeInput>();
    // Releasing and then clearing leaves nothing for the next frame, so a key counts for exactly
    // one update unless a test names it again.
    after.release_all();
    after.clear();
  }
  // The counter starts at its largest value and nothing in these tests lowers it, so without this
  // call the show would never start.
  void all_ready() { app.world().get_resource<PipelinesWaiting>()->store(0); }

  ecs::App app;
};

// Warm-up surfaces are spawned for cues that are entered by a transition working on slide content.
// Cuts and camera moves need none, and the first cue is not entered from another: three dissolves
// give 2, a single cue 0. Screen slides count too. The surfaces stay hidden, and are kept apart
// from the one real surface per slide.
TEST_F(Present, WarmUpSurfacesOnlyForContentTransitions) {
  const struct {
    const char* name;
    deck_model::Deck deck;
    std::size_t warm;
  } cases[] = {
      {"one cue", cued_deck({empty_slide(0, {})}), 0},
      {"cuts", cued_deck({empty_slide(0, {}), empty_slide(1, {})}, TransitionKind::Cut), 0},
      {"camera moves", cued_deck({empty_slide(0, {}), empty_slide(1, {})}, TransitionKind::CameraMove), 0},
      {"two screen slides", cued_deck({empty_slide(0, {}, true), empty_slide(1, {}, true)}), 1},
      {"three dissolves", cued_deck({empty_slide(0, {}), empty_slide(1, {}), empty_slide(2, {})}), 2},
  };
  for (const auto& c : cases) {
    // A new app per case keeps surfaces of an earlier deck out of the counts. spawn_presentation
    // is called directly, so no frame has to run.
    ecs::App fresh;
    fresh.world().init_resource<render3d::Assets<render3d::Mesh>>();
    fresh.world().init_resource<render3d::Assets<render3d::StandardMaterial>>();
    fresh.world().init_resource<render3d::Assets<render3d::Image>>();
    fresh.world().insert_resource(Presentation::new_(c.deck));
    spawn_presentation(fresh.world());
    std::size_t warm = 0, surfaces = 0;
    for (auto [e, m] : fresh.world().query<ecs::Entity, const WarmSurface>()) {
      (void)m;
      ++warm;
      EXPECT_EQ(*fresh.world().get<render3d::Visibility>(e), render3d::Visibility::Hidden) << c.name;
    }
    for (auto [e, m] : fresh.world().query<ecs::Entity, const PresentSurface>()) {
      (void)e;
      (void)m;
      ++surfaces;
    }
    EXPECT_EQ(warm, c.warm) << c.name;
    EXPECT_EQ(surfaces, c.deck.slides.size()) << c.name;
  }
}

TEST_F(Present, CameraStartsAtTheCueCameraOrTheOverview) {
  {
    // An empty deck still gets exactly one camera, placed at the fixed overview pose.
    ecs::App a;
    a.world().init_resource<render3d::Assets<render3d::Mesh>>();
    a.world().init_resource<render3d::Assets<render3d::StandardMaterial>>();
    a.world().init_resource<render3d::Assets<render3d::Image>>();
    a.world().insert_resource(Presentation::new_(deck_model::Deck{}));
    spawn_presentation(a.world());
    int cameras = 0;
    for (auto [e, m] : a.world().query<ecs::Entity, const PresentCamera>()) {
      (void)m;
      ++cameras;
      const auto& t = *a.world().get<render3d::Transform>(e);
      EXPECT_EQ(t.translation, (render3d::Vec3{0, 0, 3}));
      EXPECT_EQ(t.rotation, render3d::Quat{});
    }
    EXPECT_EQ(cameras, 1);
  }
  // A single stack whose start cue has no camera in the deck: the overview.
  start(cued_deck({empty_slide(0, {}), empty_slide(1, {})}, TransitionKind::Dissolve, false));
  // Both cues name cameras that the deck lacks, so the expected position comes from overview_pose
  // and not from a camera spec.
  frame();
  const auto cams = with<PresentCamera>();
  ASSERT_EQ(cams.size(), 1U);
  const auto pose = overview_pose(presentation().deck);
  EXPECT_EQ(app.world().get<render3d::Transform>(cams[0])->translation.z, pose.position.z);
  // The second slide of the stack is hidden at cue 0.
  EXPECT_EQ(*app.world().get<render3d::Visibility>(surface_of(SlideId::from_u128(201))),
            render3d::Visibility::Hidden);
}

TEST_F(Present, ScreenSurfacesFollowTheFieldOfView) {
  start(cued_deck({empty_slide(0, {}, true), empty_slide(1, {}, true)}));
  frame();
  const auto cams = with<PresentCamera>();
  ASSERT_EQ(cams.size(), 1U);
  const auto screens = with<ScreenSurface>();
  ASSERT_EQ(screens.size(), 2U);
  const auto before = *app.world().get<render3d::Transform>(screens[0]);
  // The field of view is changed on the live projection and place_screens is called by hand. A
  // whole frame would also run the other systems, which could set the projection again before the
  // check.
  std::get<render3d::PerspectiveProjection>(app.world().get_mut<render3d::Projection>(cams[0])->get().value).fov =
      1.2F;
  place_screens(app.world());
  for (const ecs::Entity e : screens) {
    EXPECT_NE(app.world().get<render3d::Transform>(e)->translation, before.translation);
  }
}

// Pipelines are ready from the start, so only the minimum of twenty frames holds the show back. A
// key pressed while waiting is thrown away, not queued: had the Space of frame 3 been kept, the
// show would open on cue 1.
TEST_F(Present, ShowStartsOnTheTwentiethFrameAndDropsEarlyInput) {
  start(cued_deck({empty_slide(0, {}), empty_slide(1, {}), empty_slide(2, {})}));
  all_ready();
  for (int i = 1; i <= 19; ++i) {
    frame({}, i == 3 ? std::initializer_list<KeyCode>{KeyCode::Space} : std::initializer_list<KeyCode>{});
    ASSERT_FALSE(presentation().is_running()) << "frame " << i;
  }
  ::testing::internal::CaptureStdout();
  // Only the twentieth frame runs while output is captured, so the comparison below also fails if
  // that frame prints anything more.
  frame();
  const std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(presentation().is_running());
  EXPECT_EQ(presentation().frames_waited, 20U);
  char want[96];
  // The time is taken from started_at and formatted in the same way, so the test does not depend
  // on the length of a frame.
  std::snprintf(want, sizeof want, "DECK_PRESENT ready after 20 frames (%.2f s)\n", *presentation().started_at);
  EXPECT_EQ(out, want);
  EXPECT_EQ(presentation().player->current(), 0U) << "the Space of frame 3 was dropped";
}

TEST_F(Present, WaitsWhilePipelinesCompile) {
  start(cued_deck({empty_slide(0, {})}));
  // Thirty frames are more than the minimum of twenty, so from here on only the pipeline counter
  // can hold the show back.
  for (int i = 0; i < 30; ++i) frame();
  EXPECT_FALSE(presentation().is_running()) << "the counter starts at the largest value";
  all_ready();
  // Ready frames count from the moment the counter reaches zero: four are too few and the fifth
  // starts the show. The earlier frames do not help.
  for (int i = 0; i < 4; ++i) frame();
  EXPECT_FALSE(presentation().is_running()) << "five ready frames are needed";
  frame();
  EXPECT_TRUE(presentation().is_running());
}

// Several forward keys in one frame make one step, and so do several modifiers at most: Control
// with N or P steps, but adding Shift cancels it. Cuts are used so that no transition is in
// progress between the key presses.
TEST_F(Present, KeysStepThePlayer) {
  start(cued_deck({empty_slide(0, {}), empty_slide(1, {}), empty_slide(2, {}), empty_slide(3, {})},
                  TransitionKind::Cut));
  all_ready();
  for (int i = 0; i < 20; ++i) frame();
  ASSERT_TRUE(presentation().is_running());
  frame({}, {KeyCode::Space, KeyCode::Enter});
  EXPECT_EQ(presentation().player->current(), 1U) << "Space and Enter in one frame";
  frame({KeyCode::ControlLeft, KeyCode::ShiftLeft}, {KeyCode::KeyN});
  EXPECT_EQ(presentation().player->current(), 1U) << "Control-Shift-N";
  frame({KeyCode::ControlLeft}, {KeyCode::KeyN});
  EXPECT_EQ(presentation().player->current(), 2U) << "Control-N";
  // From cue 2 the forward step reaches cue 3 and the backward step returns to 2. The fourth slide
  // is needed for this, because on a last cue there would be no room to go forward.
  frame({}, {KeyCode::Space, KeyCode::ArrowLeft});
  EXPECT_EQ(presentation().player->current(), 2U) << "one step each way";
  frame({KeyCode::ControlRight}, {KeyCode::KeyP});
  EXPECT_EQ(presentation().player->current(), 1U) << "Control-P";
  // Only the cue's slide is visible on a single stack.
  EXPECT_EQ(*app.world().get<render3d::Visibility>(surface_of(SlideId::from_u128(201))),
            render3d::Visibility::Inherited);
  EXPECT_EQ(*app.world().get<render3d::Visibility>(surface_of(SlideId::from_u128(202))),
            render3d::Visibility::Hidden);
  // The slide of the current cue also has its sources playing live.
  EXPECT_EQ(app.world().get<deck_runtime::slides::SourcePlaybackOf>(surface_of(SlideId::from_u128(201)))->value,
            deck_runtime::slides::SourcePlayback::LiveWithCamera);
}

// During a dissolve the surface holds an altered copy of the slide, while the deck keeps the
// original. The altered set remembers which surfaces must be put back; once that is done the id
// leaves the set.
TEST_F(Present, DissolveAltersTheSurfaceAndPutsItBackOnce) {
  start(cued_deck({empty_slide(0, {}), empty_slide(1, {})}, TransitionKind::Dissolve));
  all_ready();
  for (int i = 0; i < 20; ++i) frame();
  ASSERT_TRUE(presentation().is_running());
  EXPECT_TRUE(with<WarmSurface>().empty()) << "warm-up surfaces go when the show starts";
  frame({}, {KeyCode::Space});
  const SlideId to = SlideId::from_u128(201);
  EXPECT_TRUE(presentation().altered.contains(to));
  const auto deck_slide = presentation().deck.slides[1];
  EXPECT_NE(app.world().get<deck_runtime::slides::SlideSurface>(surface_of(to))->slide, deck_slide);
  // Sixty frames are enough for the half second transition to finish and for the surface to be
  // restored.
  for (int i = 0; i < 60; ++i) frame();
  EXPECT_FALSE(presentation().altered.contains(to));
  EXPECT_EQ(app.world().get<deck_runtime::slides::SlideSurface>(surface_of(to))->slide, deck_slide);
  // Put back once: later frames leave the surface's slide untouched.
  const auto changed = app.world().component_ticks<deck_runtime::slides::SlideSurface>(surface_of(to))->changed;
  // Comparing slides could not reveal a system that writes the same value each frame. The change
  // tick does, so it must stand still over these frames.
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_EQ(app.world().component_ticks<deck_runtime::slides::SlideSurface>(surface_of(to))->changed, changed);
}

// The prepared cue trails the player: the key press moves the show towards cue 1, but the value
// stays 0 until the transition is over and only then becomes 1.
TEST_F(Present, PrepareNextKeepsFloorsDuringATransition) {
  start(cued_deck({empty_slide(0, {}), empty_slide(1, {}), empty_slide(2, {})}, TransitionKind::Dissolve));
  all_ready();
  for (int i = 0; i < 20; ++i) frame();
  ASSERT_EQ(presentation().prepared_cue, std::optional<std::size_t>(0));
  frame({}, {KeyCode::Space});
  EXPECT_EQ(presentation().prepared_cue, std::optional<std::size_t>(0)) << "during the transition";
  for (int i = 0; i < 60; ++i) frame();
  EXPECT_EQ(presentation().prepared_cue, std::optional<std::size_t>(1));
}

TEST_F(Present, RemovingThePresentationDespawnsEverything) {
  // The deck has a screen slide and dissolves, so each kind of surface exists before the removal.
  // The show is not started, because starting it would already remove the warm-up surfaces.
  start(cued_deck({empty_slide(0, {}), empty_slide(1, {}, true), empty_slide(2, {})}));
  frame();
  EXPECT_FALSE(with<PresentSurface>().empty());
  EXPECT_FALSE(with<WarmSurface>().empty());
  // Taking the resource away despawns nothing by itself; the systems notice its absence in the
  // next frame and clean up then.
  app.world().remove_resource<Presentation>();
  frame();
  EXPECT_TRUE(with<PresentSurface>().empty());
  EXPECT_TRUE(with<WarmSurface>().empty());
  EXPECT_TRUE(with<PresentCamera>().empty());
  EXPECT_TRUE(with<ScreenSurface>().empty()) << "screen surfaces go with the camera";
}

TEST_F(Present, PostProcessingFollowsTheQuality) {
  auto deck = cued_deck({empty_slide(0, {})});
  // Depth of field needs a finite focus above zero, so the camera of the start cue is given one.
  // Bloom is set below, before the first frame spawns the camera.
  deck.cameras[0].focus_distance = 3.0F;
  start(deck);
  presentation().post.bloom = 0.4F;
  frame();
  const ecs::Entity cam = with<PresentCamera>().at(0);
  ASSERT_NE(app.world().get<render3d::Bloom>(cam), nullptr);
  EXPECT_EQ(app.world().get<render3d::Bloom>(cam)->max_mip_dimension, 512U);
  ASSERT_NE(app.world().get<render3d::DepthOfField>(cam), nullptr);
  // The level is changed on the running presentation and the same camera entity is checked again,
  // so components have to be updated or removed in place. Low takes away both effects, not just
  // bloom.
  presentation().quality.level = deck_runtime::camera_fx::RenderQuality::Reduced;
  frame();
  EXPECT_EQ(app.world().get<render3d::Bloom>(cam)->max_mip_dimension, 256U);
  presentation().quality.level = deck_runtime::camera_fx::RenderQuality::Low;
  frame();
  EXPECT_EQ(app.world().get<render3d::Bloom>(cam), nullptr);
  EXPECT_EQ(app.world().get<render3d::DepthOfField>(cam), nullptr);
  EXPECT_FALSE(app.world().get<deck_runtime::camera_fx::AutoMsaa>(cam)->disabled) << "single stack, no scene";
}

// The player already reports cue 1 while the effect runs, and visible_slides(1) no longer lists
// the screen slide. Visibility therefore cannot follow that set alone: the leaving slide has to
// stay until the effect ends, or it would vanish at the key press.
TEST_F(Present, LeavingScreenSlideStaysVisibleUntilItsEffectEnds) {
  start(cued_deck({empty_slide(0, {}, true), empty_slide(1, {})}, TransitionKind::Dissolve));
  all_ready();
  for (int i = 0; i < 20; ++i) frame();
  ASSERT_TRUE(presentation().is_running());
  const ecs::Entity screen = surface_of(SlideId::from_u128(200));
  EXPECT_EQ(*app.world().get<render3d::Visibility>(screen), render3d::Visibility::Inherited);
  frame({}, {KeyCode::Space});
  frame();
  ASSERT_EQ(presentation().player->current(), 1U);
  ASSERT_FALSE(presentation().visible_slides(1).contains(SlideId::from_u128(200)));
  EXPECT_EQ(*app.world().get<render3d::Visibility>(screen), render3d::Visibility::Inherited) << "leaving";
  for (int i = 0; i < 60; ++i) frame();
  EXPECT_EQ(*app.world().get<render3d::Visibility>(screen), render3d::Visibility::Hidden) << "after the effect";
}

// Bloom needs the camera's HDR flag, but other effects may need it as well. Removing bloom may
// clear the flag only if none of them does; here screen space reflections stand for such an
// effect.
TEST_F(Present, RemovingBloomKeepsANeededHdrMarker) {
  for (const bool needs_hdr : {true, false}) {
    ecs::App a;
    a.world().init_resource<render3d::Assets<render3d::Mesh>>();
    a.world().init_resource<render3d::Assets<render3d::StandardMaterial>>();
    a.world().init_resource<render3d::Assets<render3d::Image>>();
    auto p = Presentation::new_(cued_deck({empty_slide(0, {})}));
    p.camera_effects.ssr = needs_hdr;
    a.world().insert_resource(std::move(p));
    spawn_presentation(a.world());
    ecs::Entity cam = ecs::Entity::null();
    for (auto [e, m] : a.world().query<ecs::Entity, const PresentCamera>()) {
      (void)m;
      cam = e;
    }
    // Bloom and the flag are put on by hand, as if set by an earlier pass. The presentation has no
    // bloom intensity, so apply_post has to remove the component, and the flag survives only in
    // the round with ssr on.
    a.world().insert(cam, render3d::Bloom{});
    a.world().get_mut<render3d::Camera3d>(cam)->get().hdr = true;
    apply_post(a.world());
    EXPECT_EQ(a.world().get<render3d::Bloom>(cam), nullptr);
    EXPECT_EQ(a.world().get<render3d::Camera3d>(cam)->hdr, needs_hdr) << "needs hdr " << needs_hdr;
  }
}

}  // namespace
