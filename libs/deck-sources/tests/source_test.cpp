/*
 * Checks the parts the sources have in common: validation of a reference before it is opened,
 * error texts, statistics, and the stepper that passes timed frames from a decoder thread to a
 * consumer. In the stepper, a producer pushes frames into a queue of fixed depth and blocks while
 * it is full; the consumer steps to a target time and gets the newest frame due. A stop flag owned
 * by the caller releases blocked producers and waiters.
 */
#include "deck_sources/source.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "deck_sources/stepped.hpp"

namespace deck_sources {
namespace {

using deck_model::SourceRef;

TEST(SourceValidate, TestPatternsWebsitesAndTheRest) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::string pattern_error =
      "failed: test pattern needs positive dimensions within 32 MP and a finite positive frame rate";
  struct Case {
    const char* name;
    SourceRef source;
    std::string want;  // empty: passes
  };
  // 8192 x 4096 is 33,554,432, exactly 32 x 1024 x 1024, and is still allowed; one more row is too
  // much. Windows, cameras and videos pass without being looked up, so a missing one shows up only
  // on opening.
  const Case cases[] = {
      {"8192x4096 at 30", {SourceRef::TestPattern{8192, 4096, 30.0F}}, ""},
      {"8192x4097", {SourceRef::TestPattern{8192, 4097, 30.0F}}, pattern_error},
      {"fps 0", {SourceRef::TestPattern{64, 64, 0.0F}}, pattern_error},
      {"negative fps", {SourceRef::TestPattern{64, 64, -1.0F}}, pattern_error},
      {"infinite fps", {SourceRef::TestPattern{64, 64, inf}}, pattern_error},
      {"NaN fps", {SourceRef::TestPattern{64, 64, nan}}, pattern_error},
      {"zero width", {SourceRef::TestPattern{0, 64, 30.0F}}, pattern_error},
      {"website", {SourceRef::Website{"https://example.com"}},
       "unsupported: website capture requires the macOS website feature"},
      {"window", {SourceRef::Window{"@app#1 title"}}, ""},
      {"camera", {SourceRef::Camera{0}}, ""},
      {"video", SourceRef::video(deck_model::AssetId::new_()), ""},
  };
  for (const auto& c : cases) {
    const auto result = validate(c.source);
    if (c.want.empty()) {
      EXPECT_TRUE(result.has_value()) << c.name;
    } else {
      ASSERT_FALSE(result.has_value()) << c.name;
      EXPECT_EQ(result.error().display(), c.want) << c.name;
    }
  }
}

TEST(SourceValidate, KindsAndAvailability) {
  EXPECT_EQ(source_kind({SourceRef::Website{"x"}}), SourceKind::Website);
  EXPECT_EQ(source_kind({SourceRef::TestPattern{1, 1, 1}}), SourceKind::TestPattern);
  // The reason matches the text of the error validate gives for a website.
  EXPECT_EQ(availability(SourceKind::Website),
            (Availability{Availability::Kind::Unavailable, "website capture requires the macOS website feature"}));
  EXPECT_EQ(availability(SourceKind::Screen).kind, Availability::Kind::NeedsPermission);
  EXPECT_EQ(availability(SourceKind::Video).kind, Availability::Kind::Ready);
  EXPECT_EQ(badge(SourceKind::Camera), "Uses the presentation webcam");
  EXPECT_EQ(SourceError::not_found("x.mp4").display(), "not found: x.mp4");
  EXPECT_EQ(SourceError::denied("no").display(), "denied: no");
}

TEST(SourceValidate, CameraBackgroundsCompareByTheirData) {
  EXPECT_EQ(CameraBackground::blur(3), CameraBackground::blur(3));
  EXPECT_NE(CameraBackground::blur(3), CameraBackground::blur(4));
  EXPECT_EQ(CameraBackground::off(), CameraBackground::off());
  EXPECT_NE(CameraBackground::color(1, 2, 3), CameraBackground::color(1, 2, 4));
  // True only when both are blurs and the old strength is not zero, that is, when a running blur
  // merely changes its strength. Starting from blur 0 or from off does not count.
  EXPECT_TRUE(CameraBackground::adjusts_blur(CameraBackground::blur(3), CameraBackground::blur(9)));
  EXPECT_FALSE(CameraBackground::adjusts_blur(CameraBackground::blur(0), CameraBackground::blur(9)));
  EXPECT_FALSE(CameraBackground::adjusts_blur(CameraBackground::off(), CameraBackground::blur(9)));
}

TEST(SourceValidate, RecordImportKeepsTheLargestLatency) {
  SourceStats s;
  // The first argument is the import time, which only adds up: 2 + 3 = 5 ms. The second is the
  // latency, kept as last (1), total (5 + 1 = 6) and largest (5).
  s.record_import(std::chrono::milliseconds(2), std::chrono::milliseconds(5));
  s.record_import(std::chrono::milliseconds(3), std::chrono::milliseconds(1));
  EXPECT_EQ(s.imported, 2u);
  EXPECT_EQ(s.import_time, std::chrono::milliseconds(5));
  EXPECT_EQ(s.last_latency, std::chrono::milliseconds(1));
  EXPECT_EQ(s.latency_total, std::chrono::milliseconds(6));
  EXPECT_EQ(s.latency_max, std::chrono::milliseconds(5));
}

TEST(Stepper, TakesFramesUpToTheTargetWithAMillisecondOfTolerance) {
  std::atomic<bool> stop{false};
  stepped::Stepper<int> stepper(3);
  ASSERT_TRUE(stepper.push(0, stop, 0.0));
  ASSERT_TRUE(stepper.push(1, stop, 0.0333));
  ASSERT_TRUE(stepper.push(2, stop, 0.0667));
  // Both 0 and 0.0333 are due; the older is dropped and the newest returned, as a pair of time and
  // value. A later frame still waiting proves that nothing closer to the target can come, so the
  // step is ready.
  auto r = stepper.step_to(0.0333);
  ASSERT_TRUE(r.frame);
  EXPECT_EQ(r.frame->second, 1);
  EXPECT_DOUBLE_EQ(r.frame->first, 0.0333);
  EXPECT_TRUE(r.ready);
  EXPECT_TRUE(r.started);
  // 0.0667 stays queued for the next step.
  auto next = stepper.step_to(0.07);
  ASSERT_TRUE(next.frame);
  EXPECT_EQ(next.frame->second, 2);
  // Set by the first step only.
  EXPECT_FALSE(next.started);
  EXPECT_FALSE(next.ready);  // empty queue, not ended

  struct Case {
    double offset;
    bool taken;
  };
  // A frame half a millisecond after the target is taken, one 2 ms after it is left in the queue.
  for (const Case c : {Case{0.0005, true}, Case{0.002, false}}) {
    stepped::Stepper<int> s(1);
    ASSERT_TRUE(s.push(7, stop, 1.0 + c.offset));
    EXPECT_EQ(s.step_to(1.0).frame.has_value(), c.taken) << "offset " << c.offset;
  }
}

TEST(Stepper, EndsFinishesAndDepthZeroIsOne) {
  // A depth of zero would leave no slot, and every push would block for good.
  stepped::Stepper<int> stepper(0);
  EXPECT_EQ(stepper.depth(), 1u);
  // With an empty queue and no end, a due frame may still arrive. Once the end is marked, the same
  // empty queue counts as ready.
  EXPECT_FALSE(stepper.step_to(0.0).ready);
  stepper.length().set(1.0);
  stepper.end();
  EXPECT_TRUE(stepper.step_to(0.5).ready);
  EXPECT_FALSE(stepper.finished());  // target more than 1 ms below the length
  // 0.9995 lies within 1 ms of the length of 1.0. Finishing takes both the end mark and a target
  // this close to the length.
  stepper.step_to(0.9995);
  EXPECT_TRUE(stepper.finished());
}

TEST(Stepper, ABlockedPushGivesUpSoonAfterStop) {
  std::atomic<bool> stop{false};
  stepped::Stepper<int> stepper(1);
  ASSERT_TRUE(stepper.push(1, stop, 0.0));
  std::atomic<bool> returned{false};
  // Starts as true, so the false expected at the end must come from the push itself. It is read
  // only after the join.
  bool answer = true;
  std::thread producer([&] {
    answer = stepper.push(2, stop, 0.1);
    returned = true;
  });
  // Long enough for the producer to reach the full queue; the single slot is taken and nobody
  // steps.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_FALSE(returned.load());
  stop = true;  // no wake: the timed wait alone must see it
  // The wait looks again every slice; the deadline only keeps a wait that
  // never looks from hanging the test.
  const auto deadline = std::chrono::steady_clock::now() + 50 * stepped::Stepper<int>::kWaitSlice;
  while (!returned.load() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(returned.load()) << "the blocked push never saw the stop";
  if (!returned.load()) (void)stepper.step_to(1.0);  // frees the slot so the producer ends
  producer.join();
  EXPECT_FALSE(answer);
}

TEST(Stepper, WaitActiveSeesStepping) {
  std::atomic<bool> stop{false};
  stepped::Stepper<int> stepper(2);
  std::thread waiter([&] { EXPECT_TRUE(stepper.wait_active(stop)); });
  // Gives the waiter time to block first, so that the step has to wake it.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  stepper.step_to(0.0);
  waiter.join();
  stepped::Stepper<int> other(2);
  stop = true;
  // A stepper that was never stepped returns false once stop is set, which lets a producer tell a
  // shutdown from a start.
  EXPECT_FALSE(other.wait_active(stop));
}

}  // namespace
}  // namespace deck_sources
