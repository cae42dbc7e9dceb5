// When a recorded movie moves on, and how long it is estimated to be: the
// timing driver frame by frame, the frame estimate from per-slide timings
// and from a document, and the minutes-and-seconds clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell_app.hpp"
#include "tessarine/export/lengths.hpp"
#include "tessarine/export/plan.hpp"
#include "tessarine/export/sheet.hpp"
#include "tessarine/export/timing.hpp"
#include "tsr_blocks/editor.hpp"

namespace {

namespace ex = tessarine::export_;
namespace timing = ex::timing;
using timing::Decision;
using timing::PlayMoment;
using timing::SlideTiming;

// Halves round up, so 59.5 s becomes 1:00 while 3599.4 s stays at 59:59. Minutes run past 59 with
// no hours part, and negative and NaN lengths both give 0:00.
TEST(MovieTiming, ClockRoundsToWholeSeconds) {
  struct Case { double seconds; const char* want; };
  const Case cases[] = {
      {7, "0:07"}, {83, "1:23"}, {4500, "75:00"}, {59.5, "1:00"}, {3599.4, "59:59"},
      {0, "0:00"}, {-3, "0:00"}, {std::nan(""), "0:00"}, {10, "0:10"},
  };
  for (const auto& c : cases) EXPECT_EQ(timing::clock(c.seconds), c.want) << c.seconds;
}

// The cases share a 5 s hold per slide and a 2 s hold before a clicked build. The result is
// seconds times the frame rate: one plain slide is 5 × 30 = 150. Order matters, because a slide's
// cost depends on whether it is first or last.
TEST(MovieTiming, EstimatesFramesFromSlideTimings) {
  SlideTiming plain;
  SlideTiming builds;
  builds.steps = {0.5F, 0.5F, 0.5F};
  SlideTiming by_itself = builds;
  by_itself.starts_by_itself = true;
  SlideTiming auto_advance;
  auto_advance.auto_advance = true;
  auto_advance.auto_seconds = 3.0F;
  // A transition is charged only when a slide comes before it. In first place this slide costs
  // just its 3 s; after the plain slide the extra 1 s appears.
  auto_advance.transition = 1.0F;
  auto_advance.steps = {4.0F};  // left out: the slide moves on by itself
  SlideTiming entered = plain;
  entered.transition = 1.0F;
  SlideTiming video = entered;
  video.videos = {{std::nullopt, 12.0F}};  // plays while the slide enters: ends at 11 s
  SlideTiming revealed = builds;
  // Steps count from zero, so step 1 is the second build: 2 + 0.5 + 2 = 4.5 s. The video ends at
  // 10.5 s, after the last build, and the closing hold waits for it. A video tied to a missing
  // step must add nothing, or its 100 s would swamp the total.
  revealed.videos = {{1, 6.0F}, {7, 100.0F}};  // step 1 starts at 4.5 s; step 7 does not exist
  SlideTiming motion = plain;
  motion.motion = 8.0F;

  struct Case { const char* name; std::vector<SlideTiming> slides; std::uint32_t fps; std::uint64_t want; };
  const Case cases[] = {
      {"one plain slide", {plain}, 30, 150},
      {"one plain slide at 60", {plain}, 60, 300},
      {"three clicked builds", {builds}, 30, 375},           // 7.5 s + 5 s
      {"builds starting by themselves", {by_itself}, 30, 315},  // 0.5 + 2.5 + 2.5 + 5 = 10.5 s
      {"auto-advance then a slide", {auto_advance, entered}, 30, 270},  // 3 + (1 + 5)
      // The last slide never moves on by itself: 5 + 1 + (2 + 4) + 5 = 17 s.
      {"auto-advance on the last slide is ignored", {plain, auto_advance}, 30, 510},
      {"video from the start", {plain, video}, 30, 660},    // 5 + 1 + 11 + 5 = 22 s
      {"video revealed by a build", {revealed}, 30, 465},  // max(7.5, 4.5 + 6) + 5 = 15.5 s
      {"motion", {motion}, 30, 390},                       // 8 + 5
      {"nothing", {}, 30, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(timing::estimated_frames(c.slides, c.fps, 5.0F, 2.0F), c.want) << c.name;
}

// Steps the driver like the recording does, one movie frame at a time,
// until it decides something other than waiting.
std::pair<Decision, int> run_until_decided(timing::Driver& driver, const PlayMoment& moment, std::uint32_t fps,
                                           float slide, float build, int limit = 100000) {
  // Counting from 1 makes the result the number of frames used, the deciding one included.
  for (int step = 1; step <= limit; ++step) {
    const Decision d = driver.decide(moment, 1.0F / static_cast<float>(fps), slide, build);
    if (d != Decision::Wait) return {d, step};
  }
  // Reaching the limit comes back as Wait, so a driver that never decides fails the caller's
  // comparison instead of looping forever.
  return {Decision::Wait, limit};
}

// Builds left select the build hold; otherwise the slide hold counts, and on the last slide its
// end is Finish. The two holds differ in each case, so using the wrong one shows in the frame
// count: with 9 s for builds, the 2 s slide hold must still end at frame 60. A zero hold decides
// on the first call.
TEST(MovieTiming, DriverHoldsThenMovesOn) {
  PlayMoment builds_left;
  builds_left.builds_left = 2;
  PlayMoment middle;
  PlayMoment last;
  last.on_last = true;
  struct Case { const char* name; PlayMoment moment; std::uint32_t fps; float slide, build; Decision want; int step; };
  const Case cases[] = {
      {"a 2 s build hold at 30 fps", builds_left, 30, 5.0F, 2.0F, Decision::Advance, 60},
      {"a 2 s slide hold at 30 fps", middle, 30, 2.0F, 9.0F, Decision::Advance, 60},
      {"a 5 s hold on the last slide finishes", last, 30, 5.0F, 2.0F, Decision::Finish, 150},
      {"a 5 s hold at 60 fps", middle, 60, 5.0F, 2.0F, Decision::Advance, 300},
      {"no hold", middle, 30, 0.0F, 2.0F, Decision::Advance, 1},
  };
  for (const auto& c : cases) {
    timing::Driver driver;
    const auto [decision, step] = run_until_decided(driver, c.moment, c.fps, c.slide, c.build);
    EXPECT_EQ(decision, c.want) << c.name;
    EXPECT_EQ(step, c.step) << c.name;
    EXPECT_EQ(driver.elapsed, 0.0F) << c.name << ": a decision starts the next hold";
  }
}

TEST(MovieTiming, DriverWaitsWhileThingsPlay) {
  // Here resets separates two kinds of waiting: things that play zero the elapsed time, while a
  // slide that moves on by itself lets it run on.
  struct Case { const char* name; PlayMoment moment; bool resets; };
  PlayMoment entering;
  entering.entering = true;
  PlayMoment stepping;
  stepping.stepping = true;
  stepping.builds_left = 1;
  PlayMoment video;
  video.video = true;
  PlayMoment motion;
  motion.motion = true;
  motion.on_last = true;
  PlayMoment auto_next;  // the next slide comes by itself: never clicked
  auto_next.auto_next = true;
  PlayMoment video_auto_next = auto_next;  // then a video does not hold it
  video_auto_next.video = true;
  PlayMoment video_builds_left;  // a build is still to come: its hold runs
  video_builds_left.video = true;
  video_builds_left.builds_left = 1;
  const Case cases[] = {
      {"entering", entering, true}, {"stepping", stepping, true}, {"video", video, true},
      {"motion", motion, true},     {"auto next", auto_next, false}, {"video, auto next", video_auto_next, false},
  };
  for (const auto& c : cases) {
    timing::Driver driver;
    // Ten seconds are already past both holds, so only the flags in the moment can keep the driver
    // waiting.
    driver.elapsed = 10.0F;
    for (int i = 0; i < 400; ++i)
      ASSERT_EQ(driver.decide(c.moment, 1.0F / 30.0F, 5.0F, 2.0F), Decision::Wait) << c.name << " step " << i;
    if (c.resets) EXPECT_EQ(driver.elapsed, 0.0F) << c.name;
    else EXPECT_GT(driver.elapsed, 10.0F) << c.name;
  }
  timing::Driver driver;
  EXPECT_EQ(run_until_decided(driver, video_builds_left, 30, 5.0F, 2.0F).first, Decision::Advance);
}

// One second of the 2 s hold passes, then 3 s of video zero the count, so 60 more frames are
// needed. Had the first 30 been kept, the decision would come after another 30.
TEST(MovieTiming, AHoldCountsFromTheEndOfPlaying) {
  timing::Driver driver;
  PlayMoment m;
  for (int i = 0; i < 30; ++i) ASSERT_EQ(driver.decide(m, 1.0F / 30.0F, 2.0F, 2.0F), Decision::Wait);
  m.video = true;  // a video starts halfway through the hold
  for (int i = 0; i < 90; ++i) ASSERT_EQ(driver.decide(m, 1.0F / 30.0F, 2.0F, 2.0F), Decision::Wait);
  m.video = false;
  EXPECT_EQ(run_until_decided(driver, m, 30, 2.0F, 2.0F).second, 60) << "the whole hold after the video";
}

struct EstimateApp : shell_test::ShellApp {
  explicit EstimateApp(std::size_t slides) : ShellApp(1600, slides) {}
};

TEST(MovieTiming, EstimatesADocument) {
  EstimateApp one(1);
  ex::plan::Options options;
  options.format = ex::plan::Format::Movie;
  const ex::lengths::VideoLengths lengths;
  const std::vector<std::size_t> first{0};
  EXPECT_EQ(ex::movie_estimate(one.studio(), first, options, false, lengths), 150u) << "one plain slide, 5 s";
  options.movie_fps = 60;
  options.movie_slide_seconds = 2.0F;
  EXPECT_EQ(ex::movie_estimate(one.studio(), first, options, false, lengths), 120u);

  EstimateApp three(3);
  // Back to the defaults, or the 60 fps and 2 s hold set above would carry over into bounds that
  // assume 30 fps and 5 s.
  options = ex::plan::Options{};
  const std::vector<std::size_t> all{0, 1, 2};
  const std::vector<std::size_t> two{0, 2};
  const auto frames_all = ex::movie_estimate(three.studio(), all, options, true, lengths);
  const auto frames_two = ex::movie_estimate(three.studio(), two, options, true, lengths);
  // Holds alone make 3 × 150 frames; whatever the slides play comes on top, hence a bound and not
  // an exact count.
  EXPECT_GE(frames_all, 450u) << "three slides of at least 5 s";
  EXPECT_LT(frames_two, frames_all) << "an unselected slide is not presented";
  EXPECT_GE(frames_two, 300u);
}

// The returned properties are a separate set in which skip is written for each slide, as an
// explicit false for the chosen ones too. The document's own set must not gain the value, or
// exporting a selection would leave slides skipped in the deck.
TEST(MovieTiming, MoviePropsSkipWhatIsNotSelected) {
  EstimateApp three(3);
  const std::vector<std::size_t> two{0, 2};
  const auto props = ex::movie_props(three.studio(), two);
  const auto& slides = three.studio()->deck.slides;
  ASSERT_EQ(slides.size(), 3u);
  const std::vector<bool> want{false, true, false};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto value = props.get(tsr_model::props::Target::slide(slides[i].key), "skip");
    ASSERT_TRUE(value) << i;
    EXPECT_EQ(value->as_bool(), std::optional<bool>(want[i])) << i;
  }
  EXPECT_FALSE(three.studio()->props.get(tsr_model::props::Target::slide(slides[1].key), "skip"))
      << "the document itself is left alone";
}

// Measurements arrive through the inbox, and collect returns false while it is empty. A result
// without a length clears its pending entry as well, so an unreadable file does not stay pending.
TEST(MovieTiming, VideoLengthsCollectTheInbox) {
  ex::lengths::VideoLengths lengths;
  lengths.pending = {"a.mp4", "b.mp4"};
  EXPECT_FALSE(lengths.collect());
  lengths.inbox->post({"a.mp4", "v1", 12.5});
  lengths.inbox->post({"b.mp4", "v2", std::nullopt});
  EXPECT_TRUE(lengths.collect());
  EXPECT_TRUE(lengths.pending.empty());
  EXPECT_EQ(lengths.seconds("a.mp4"), std::optional<double>(12.5));
  EXPECT_EQ(lengths.seconds("b.mp4"), std::nullopt) << "measured, unreadable";
  EXPECT_EQ(lengths.seconds("c.mp4"), std::nullopt) << "never measured";
  // An unreadable file and an unmeasured one both give no seconds; the entry in known tells them
  // apart.
  EXPECT_EQ(lengths.known.at("b.mp4").first, "v2");
}

}  // namespace

namespace {

// The summary shows playing time, so doubling the frame rate leaves it alone and the slide hold
// decides it: 83 s reads 1:23. One slide takes the singular.
TEST(MovieTiming, TheSheetSaysHowLongTheMovieIs) {
  EstimateApp one(1);
  ex::plan::Options options;
  options.format = ex::plan::Format::Movie;
  options.range = ex::plan::Range::All;
  EXPECT_EQ(ex::sheet_texts(options, one.studio()).summary,
            "About 0:05 \u00B7 1 slide \u00B7 1920 \u00D7 1080 \u00B7 30 fps");
  options.movie_resolution = ex::plan::Resolution::P720;
  options.movie_fps = 60;
  options.movie_slide_seconds = 83.0F;
  EXPECT_EQ(ex::sheet_texts(options, one.studio()).summary,
            "About 1:23 \u00B7 1 slide \u00B7 1280 \u00D7 720 \u00B7 60 fps");
}

}  // namespace
