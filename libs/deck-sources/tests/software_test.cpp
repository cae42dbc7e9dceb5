/*
 * Checks the software decoder: how many threads it takes, and that a session yields pictures in
 * time order until the video ends.
 */
#include "deck_sources/software.hpp"

#include <gtest/gtest.h>

#include "video_fixtures.hpp"

namespace deck_sources {
namespace {

using namespace deck_sources_test;

// The answer stays within 1 to 4. Zero, which the standard library reports when the core count is
// unknown, still gives one thread.
TEST(SoftwareSession, DecoderThreadsLeaveTwoCoresFree) {
  struct Case {
    unsigned n;
    int want;
  };
  for (const Case c : {Case{0, 1}, Case{2, 1}, Case{4, 2}, Case{8, 4}, Case{64, 4}})
    EXPECT_EQ(software::decoder_threads(c.n), c.want) << c.n;
}

TEST(SoftwareSession, DecodesPicturesWithTheirTimes) {
  const auto path = h264_aac(0.5, 10);
  DECK_SOURCES_REQUIRE_VIDEO(path);
  auto session = software::Session::open(software::Input::path_of(path), 1);
  ASSERT_TRUE(session) << session.error().display();
  std::atomic<bool> stop{false};
  int frames = 0;
  // Below any real time, so a first frame at 0 passes the strict comparison.
  double last = -1;
  while (true) {
    auto next = session->next(stop);
    ASSERT_TRUE(next) << next.error().display();
    // An empty result without an error marks the end of the video.
    if (!*next) break;
    EXPECT_EQ((*next)->picture.width, 64u);
    EXPECT_EQ((*next)->picture.height, 48u);
    EXPECT_GT((*next)->time, last);
    last = (*next)->time;
    ++frames;
  }
  // Half a second at 10 fps.
  EXPECT_EQ(frames, 5);
  ASSERT_TRUE(session->duration());
  EXPECT_NEAR(*session->duration(), 0.5, 0.05);
}

}  // namespace
}  // namespace deck_sources
