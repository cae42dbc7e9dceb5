/*
 * Builds small decks in memory and checks the state and the plain calculations of a presentation,
 * without running an app or its systems. Most tests pass a deck from deck_with to Presentation and
 * then read its fields or call its methods. The rest call free functions for the overview camera
 * pose, bloom, depth of field and the presenter's texts. The status line test also drives a player
 * by hand, and there each update has to be stored in last_frame before the text is read.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "deck_runtime/present.hpp"

namespace {

using namespace deck_runtime::present;
using deck_model::CameraId;
using deck_model::SlideId;
using deck_model::TransitionKind;

// The ids start at 200, so slide n can be looked up later as 200 + n. Two calls with the same
// arguments give slides with the same id, which the preview and content tests use to replace a
// slide with an edited copy.
deck_model::Slide slide_at(std::uint64_t n, deck_model::Vec3 at, bool screen = false) {
  deck_model::Slide slide;
  slide.id = SlideId::from_u128(200 + n);
  slide.placement.translation = at;
  slide.screen = screen;
  return slide;
}

// One cue per slide, camera i at (0, 0, 5 + i).
deck_model::Deck deck_with(std::vector<deck_model::Slide> slides, TransitionKind kind = TransitionKind::Dissolve) {
  deck_model::Deck deck;
  deck.slides = std::move(slides);
  // Index i ties the three parts together: cue 300 + i shows slide i through camera 100 + i. Cue
  // order is therefore slide order, and a cue index in a test is also a slide number.
  for (std::size_t i = 0; i < deck.slides.size(); ++i) {
    deck_model::CameraSpec cam;
    cam.id = CameraId::from_u128(100 + i);
    cam.transform.translation = {0, 0, 5.0F + static_cast<float>(i)};
    cam.fov_degrees = 45;
    deck.cameras.push_back(cam);
    deck_model::Cue cue;
    cue.id = deck_model::CueId::from_u128(300 + i);
    cue.slide = deck.slides[i].id;
    cue.camera = cam.id;
    cue.transition.kind = kind;
    cue.transition.duration = 1;
    deck.cues.push_back(cue);
  }
  return deck;
}

// Slides share a stack when position and rotation agree within a small tolerance: z values of 3
// and 3.00005 count as one spot, while 0.5 apart makes two. A quaternion and its negation describe
// the same rotation, so comparing components alone would split that pair.
TEST(Presentation, SlidesAtOneSpotFormOneStack) {
  const deck_model::Quat q = deck_model::Quat::from_axis_angle({0.0F, 1.0F, 0.0F}, 0.6F);
  const deck_model::Quat minus_q{-q.x, -q.y, -q.z, -q.w};
  auto a = slide_at(0, {1, 2, 3});
  auto b = slide_at(1, {1, 2, 3.00005F});
  auto rotated_a = slide_at(2, {0, 0, 0});
  rotated_a.placement.rotation = q;
  auto rotated_b = slide_at(3, {0, 0, 0});
  rotated_b.placement.rotation = minus_q;
  const struct {
    const char* name;
    std::vector<deck_model::Slide> slides;
    std::size_t stacks;
  } cases[] = {
      {"one placement", {a, b}, 1},
      {"0.5 apart", {slide_at(0, {0, 0, 0}), slide_at(1, {0.5F, 0, 0})}, 2},
      {"rotations q and -q", {rotated_a, rotated_b}, 1},
      {"q against identity", {rotated_a, slide_at(4, {0, 0, 0})}, 2},
      {"only screen slides", {slide_at(0, {0, 0, 0}, true), slide_at(1, {4, 0, 0}, true)}, 0},
  };
  for (const auto& c : cases) {
    const auto p = Presentation::new_(deck_with(c.slides));
    // stack_of maps a slide id to a stack number, so the distinct numbers are counted rather than
    // the entries. In the first case two ids map to one number and the count is 1.
    std::set<std::size_t> stacks;
    for (const auto& [id, stack] : p.stack_of) stacks.insert(stack);
    EXPECT_EQ(stacks.size(), c.stacks) << c.name;
    // A deck with no stacks also counts as single, which the case with only screen slides covers.
    EXPECT_EQ(p.single_stack(), c.stacks <= 1) << c.name;
  }
  // Both slides have the same placement, so only the screen flag can keep slide 200 out of the
  // stack map.
  const auto screens = Presentation::new_(deck_with({slide_at(0, {0, 0, 0}, true), slide_at(1, {0, 0, 0})}));
  EXPECT_TRUE(screens.is_screen(SlideId::from_u128(200)));
  EXPECT_FALSE(screens.is_screen(SlideId::from_u128(201)));
  EXPECT_FALSE(screens.stack_of.contains(SlideId::from_u128(200)));
}

// Cue indexes count from zero, so a request for cue 9 of three ends at 2. An empty deck has no
// last cue, and subtracting one from its size would wrap around; the start stays 0 there.
TEST(Presentation, StartingAtClampsToTheLastCue) {
  const auto three = deck_with({slide_at(0, {}), slide_at(1, {}), slide_at(2, {})});
  EXPECT_EQ(Presentation::starting_at(three, 1).start_cue, 1U);
  EXPECT_EQ(Presentation::starting_at(three, 9).start_cue, 2U);
  EXPECT_EQ(Presentation::starting_at(deck_model::Deck{}, 5).start_cue, 0U);
  const auto fresh = Presentation::new_(three);
  EXPECT_FALSE(fresh.is_running());
  EXPECT_TRUE(fresh.presenter);
  EXPECT_EQ(fresh.planned_duration.count(), 1200.0);
  EXPECT_EQ(fresh.quality.level, deck_runtime::camera_fx::RenderQuality::Full);
  EXPECT_FALSE(fresh.post.bloom.has_value());
}

// The generation tells readers that a preview differs from what they last saw. Setting an equal
// slide must leave it at 1, and only the changed notes bring it to 2.
TEST(Presentation, SetPreviewCountsOnlyChanges) {
  auto p = Presentation::new_(deck_with({slide_at(0, {})}));
  auto s = slide_at(0, {});
  p.set_preview(s);
  EXPECT_EQ(p.preview_generation, 1U);
  p.set_preview(s);
  EXPECT_EQ(p.preview_generation, 1U);
  s.notes = "changed";
  p.set_preview(s);
  EXPECT_EQ(p.preview_generation, 2U);
  EXPECT_EQ(p.previews.at(s.id).notes, "changed");
}

// The deck is replaced slide by slide through the id, so content for an id outside the deck must
// neither add a slide nor alter one. The update of a known slide also leaves no entry for it in
// entrances.
TEST(Presentation, SetSlideContentIgnoresUnknownSlides) {
  auto p = Presentation::new_(deck_with({slide_at(0, {})}));
  const auto before = p.deck;
  auto stranger = slide_at(7, {});
  stranger.notes = "not here";
  p.set_slide_content(stranger);
  EXPECT_EQ(p.deck, before);
  auto known = slide_at(0, {});
  known.notes = "new notes";
  p.set_slide_content(known);
  EXPECT_EQ(p.deck.slides[0].notes, "new notes");
  EXPECT_FALSE(p.entrances.contains(known.id));
}

TEST(Presentation, PresenterBuildsAreStored) {
  auto p = Presentation::new_(deck_model::Deck{});
  p.set_presenter_builds(2, 3, true);
  EXPECT_EQ(p.presenter_builds, (PresenterBuilds{2, 3, true}));
}

// The counter starts at the largest value so that waiting for zero cannot succeed before a first
// count is stored. Copies share one counter: the zero stored through render is read through main,
// even though both are const.
TEST(PipelinesWaiting, StartsUncountedAndIsShared) {
  const PipelinesWaiting main;
  EXPECT_EQ(main.load(), std::numeric_limits<std::size_t>::max());
  const PipelinesWaiting render = main;
  render.store(0);
  EXPECT_EQ(main.load(), 0U);
}

// A stack shows the slide of its latest cue so far, or its first slide if none of its cues has
// come yet, so slide 1 is already visible at cue 0. At cue 2 slide 2 takes over from slide 0. A
// screen slide shows only at its own cue: slide 3 is there at cue 3 and gone at 99.
TEST(Presentation, VisibleSlidesFollowTheCues) {
  // Stack A: slides 0 and 2; stack B: slide 1; slide 3 is a screen slide.
  auto p = Presentation::new_(deck_with(
      {slide_at(0, {0, 0, 0}), slide_at(1, {5, 0, 0}), slide_at(2, {0, 0, 0}), slide_at(3, {0, 0, 0}, true)}));
  using Set = std::unordered_set<SlideId>;
  const auto id = [](std::uint64_t n) { return SlideId::from_u128(200 + n); };
  // The largest index means that no cue has been reached, and is not treated like an index past
  // the end. Stack A therefore shows slide 0 here, but slide 2 for index 99.
  EXPECT_EQ(p.visible_slides(std::numeric_limits<std::size_t>::max()), (Set{id(0), id(1)}));
  EXPECT_EQ(p.visible_slides(0), (Set{id(0), id(1)}));
  EXPECT_EQ(p.visible_slides(2), (Set{id(2), id(1)}));
  EXPECT_EQ(p.visible_slides(3), (Set{id(2), id(1), id(3)}));
  EXPECT_EQ(p.visible_slides(99), (Set{id(2), id(1)}));
}

// With no slides there is no centre or extent to work from, so a fixed pose is returned: 3 units
// back, unrotated, with a field of view of 45 degrees in radians.
TEST(OverviewPose, EmptyDeckLooksDownMinusZ) {
  const auto pose = overview_pose(deck_model::Deck{});
  EXPECT_EQ(pose.position, (deck_model::Vec3{0, 0, 3}));
  EXPECT_EQ(pose.rotation, deck_model::Quat::identity());
  EXPECT_FLOAT_EQ(pose.fov, std::numbers::pi_v<float> / 4);
}

TEST(OverviewPose, LooksAtTheCentreFromAboveAndInFront) {
  // Screen slides do not count: the points are (-2, 0, 0) and (2, 0, 0).
  const auto pose =
      overview_pose(deck_with({slide_at(0, {-2, 0, 0}), slide_at(1, {2, 0, 0}), slide_at(2, {50, 0, 0}, true)}));
  // The farthest point lies 2 from the centre and 1.5 is added as margin. Dividing by the sine of
  // half the 45 degree view gives d = 3.5 / 0.3827, about 9.15. The direction is (0, 1, 4)
  // normalised, so the camera stands near (0, 2.22, 8.87).
  const float d = (2.0F + 1.5F) / 0.38268346F;
  EXPECT_NEAR(pose.position.x, 0.0F, 1e-5);
  EXPECT_NEAR(pose.position.y, 0.24253564F * d, 1e-4);
  EXPECT_NEAR(pose.position.z, 0.97014254F * d, 1e-4);
  // Forward (-Z rotated) points from the position at the centre.
  const auto forward = pose.rotation.rotate({0, 0, -1});
  EXPECT_NEAR(forward.x, 0.0F, 1e-5);
  EXPECT_NEAR(forward.y, -0.24253564F, 1e-4);
  EXPECT_NEAR(forward.z, -0.97014254F, 1e-4);
}

// Quality changes only the size of the bloom, not its strength: 512 at Full, 256 at Reduced, and
// no bloom at Low. Without an intensity in the settings there is none even at Full.
TEST(PostProcessing, QualityLevelsShapeBloom) {
  PostProcessing post;
  post.bloom = 0.3F;
  using Q = deck_runtime::camera_fx::RenderQuality;
  const auto full = quality_bloom(Q{Q::Full}, post);
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(full->intensity, 0.3F);
  EXPECT_EQ(full->max_mip_dimension, 512U);
  EXPECT_EQ(full->threshold, 0.6F);
  EXPECT_EQ(full->threshold_softness, 0.2F);
  EXPECT_EQ(full->composite_mode, render3d::BloomCompositeMode::Additive);
  const auto reduced = quality_bloom(Q{Q::Reduced}, post);
  ASSERT_TRUE(reduced.has_value());
  EXPECT_EQ(reduced->max_mip_dimension, 256U);
  EXPECT_FALSE(quality_bloom(Q{Q::Low}, post).has_value());
  EXPECT_FALSE(quality_bloom(Q{Q::Full}, PostProcessing{}).has_value());
  EXPECT_EQ(PostProcessing{}.depth_of_field_mode(), render3d::DepthOfFieldMode::Gaussian);
}

// A focus that is missing, zero, negative or infinite gives no effect, and neither does Low
// quality. An aperture of 0 does not switch the effect off; it is raised to 0.01.
TEST(PostProcessing, DepthOfFieldNeedsAFiniteFocusAboveZero) {
  using Q = deck_runtime::camera_fx::RenderQuality;
  PostProcessing bokeh;
  bokeh.bokeh = true;
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    const char* name;
    std::optional<float> focus;
    float aperture;
    Q quality;
    std::optional<float> want_aperture;
  } cases[] = {
      {"focus 2", 2.0F, 2.8F, Q{Q::Full}, 2.8F},
      {"aperture 0", 2.0F, 0.0F, Q{Q::Reduced}, 0.01F},
      {"focus 0", 0.0F, 2.8F, Q{Q::Full}, std::nullopt},
      {"negative focus", -1.0F, 2.8F, Q{Q::Full}, std::nullopt},
      {"infinite focus", inf, 2.8F, Q{Q::Full}, std::nullopt},
      {"no focus", std::nullopt, 2.8F, Q{Q::Full}, std::nullopt},
      {"low quality", 2.0F, 2.8F, Q{Q::Low}, std::nullopt},
  };
  for (const auto& c : cases) {
    deck_model::CameraSpec cam;
    cam.focus_distance = c.focus;
    cam.aperture_f_stops = c.aperture;
    const auto dof = depth_of_field_for(cam, c.quality, bokeh);
    ASSERT_EQ(dof.has_value(), c.want_aperture.has_value()) << c.name;
    // The assertion above has already matched both optionals, so past this line the wanted
    // aperture and the focus can be dereferenced.
    if (!dof) continue;
    EXPECT_EQ(dof->aperture_f_stops, *c.want_aperture) << c.name;
    EXPECT_EQ(dof->focal_distance, *c.focus) << c.name;
    EXPECT_EQ(dof->mode, render3d::DepthOfFieldMode::Bokeh) << c.name;
    EXPECT_EQ(dof->sensor_height, 0.01866F) << c.name;
  }
}

TEST(Presenter, ClockTexts) {
  namespace presenter = deck_runtime::present::presenter;
  EXPECT_EQ(presenter::clock_text(307), "05:07");
  EXPECT_EQ(presenter::clock_text(1200), "20:00");
  EXPECT_EQ(presenter::clock_text(6000), "100:00");
  EXPECT_EQ(presenter::clock_text(7500), "125:00");
  EXPECT_EQ(presenter::clock_line(754.4, false, 1200, 2, 10), "12:34    cue 3 / 10");
  EXPECT_EQ(presenter::clock_line(59.9, false, 1200, 0, 1), "00:59    cue 1 / 1");
  EXPECT_EQ(presenter::clock_line(0, true, 1200, 0, 1), "20:00    cue 1 / 1");
  // Half a second into a countdown still reads 20:00; cutting the remaining 1199.5 down to whole
  // seconds would show 19:59. Overrun and negative times stop at 00:00.
  EXPECT_EQ(presenter::clock_line(0.5, true, 1200, 0, 1), "20:00    cue 1 / 1");
  EXPECT_EQ(presenter::clock_line(5000, true, 1200, 0, 1), "00:00    cue 1 / 1");
  EXPECT_EQ(presenter::clock_line(-3, false, 1200, 0, 1), "00:00    cue 1 / 1");
}

TEST(Presenter, StatusLine) {
  namespace presenter = deck_runtime::present::presenter;
  auto p = Presentation::new_(deck_with({slide_at(0, {}), slide_at(1, {})}, TransitionKind::Dissolve));
  EXPECT_EQ(presenter::status_line(p, true, true, 0).text, "") << "before the show";
  // Until a player exists the line stays empty, whatever the flags say. The text is read from the
  // stored frame, so the update has to follow at once.
  p.player = deck_runtime::player::Player::new_(p.deck, 0);
  p.last_frame = p.player->update(0);
  const std::array<float, 3> green{0.52F, 0.89F, 0.67F};
  const std::array<float, 3> grey{0.9F, 0.9F, 0.92F};
  EXPECT_EQ(presenter::status_line(p, false, true, 0), (presenter::StatusLine{"Ready to advance", green}));
  EXPECT_EQ(presenter::status_line(p, false, false, 0), (presenter::StatusLine{"", grey}));
  // The three values are an index, the builds left and whether a step is running. The count is
  // shown only if the index matches the current cue, nothing is running and the first flag is set.
  p.set_presenter_builds(0, 1, false);
  EXPECT_EQ(presenter::status_line(p, true, true, 0), (presenter::StatusLine{"1 build left", grey}));
  p.set_presenter_builds(0, 3, false);
  EXPECT_EQ(presenter::status_line(p, true, true, 0), (presenter::StatusLine{"3 builds left", grey}));
  EXPECT_EQ(presenter::status_line(p, false, true, 0).text, "") << "builds without the flag";
  p.set_presenter_builds(1, 3, false);
  EXPECT_EQ(presenter::status_line(p, true, true, 0).text, "") << "builds of another slide";
  p.set_presenter_builds(0, 0, true);
  EXPECT_EQ(presenter::status_line(p, true, true, 0).text, "") << "step still running";
  // The stored builds are cleared so that the remaining checks depend on the player alone.
  p.presenter_builds.reset();
  // Mid-transition towards cue 1: not ready.
  const auto none = [](SlideId) { return std::optional<deck_model::Slide>(); };
  // The transition starts at 1.0 and lasts 1 second, so 1.2 falls inside it and 5.0 well after it.
  // Cue 1 is the last of two, which turns the ready text into the final one.
  p.player->next(none, 1.0);
  p.last_frame = p.player->update(1.2);
  EXPECT_EQ(presenter::status_line(p, false, true, 1.2).text, "") << "transitioning";
  p.last_frame = p.player->update(5.0);
  EXPECT_EQ(presenter::status_line(p, false, true, 5.0), (presenter::StatusLine{"Final slide", green}));
}

}  // namespace
