#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "deck_sources/poster.hpp"
#include "deck_sources/software.hpp"
#include "deck_sources/system.hpp"
#include "test_support/gpu.hpp"
#include "video_fixtures.hpp"

namespace deck_sources {
namespace {

using namespace deck_sources_test;
using deck_model::VideoPlayback;
using deck_model::VideoRange;
using Clock = std::chrono::steady_clock;

// Portrait recorded as landscape frames with a 90-degree display matrix
// (written by a stream copy with the rotate tag).
std::string rotated_video() {
  const auto landscape = make_video("landscape.mp4",
                                    "-f lavfi -i testsrc=size=1920x1080:rate=10:duration=0.3 -c:v libx264 "
                                    "-preset ultrafast -pix_fmt yuv420p");
  if (landscape.empty()) return {};
  return make_video("rotated.mp4", "-i '" + landscape + "' -c copy -metadata:s:v:0 rotate=90");
}
std::string avi_video() {
  return make_video("clip.avi", "-f lavfi -i testsrc=size=64x48:rate=10:duration=0.5 -c:v mpeg4");
}
std::string three_frames() {
  return make_video("three.mp4",
                    "-f lavfi -i testsrc=size=64x48:rate=30 -frames:v 3 -c:v libx264 -preset ultrafast -pix_fmt yuv420p");
}

TEST(VideoOpen, AMissingFileFailsAtOnceWithoutAThread) {
  const int before = threads_named("deck-video");
  auto system = system::VideoFile::open_with_range("/nonexistent/clip.mp4", nullptr, VideoPlayback::Loop, {});
  ASSERT_FALSE(system);
  EXPECT_EQ(system.error().display(), "not found: /nonexistent/clip.mp4");
  EXPECT_EQ(threads_named("deck-video"), before);
  auto soft = software::SoftwareVideo::open_with_range(software::Input::path_of("/nonexistent/clip.mp4"),
                                                       VideoPlayback::Loop, {});
  ASSERT_FALSE(soft);
  EXPECT_EQ(soft.error().kind, SourceErrorKind::NotFound);
  EXPECT_EQ(soft.error().message.rfind("/nonexistent/clip.mp4: ", 0), 0u) << soft.error().message;
}

TEST(VideoOpen, AviIsRefusedBySoftwareAndOpenedBySystem) {
  const auto path = avi_video();
  DECK_SOURCES_REQUIRE_VIDEO(path);
  auto soft = software::SoftwareVideo::open_with_range(software::Input::path_of(path), VideoPlayback::Loop, {});
  ASSERT_FALSE(soft);
  EXPECT_EQ(soft.error().display(), "unsupported: video container avi; use MP4/H.264 or WebM/VP9");
  auto system = system::VideoFile::open_with_range(path, nullptr, VideoPlayback::Loop, {});
  ASSERT_TRUE(system) << system.error().display();
  EXPECT_EQ((*system)->label(), "video clip.avi 64x48 (FFmpeg)");
  // The decoder's workers inherit the thread's name.
  EXPECT_GE(threads_named("deck-video"), 1);
  system->reset();
  EXPECT_EQ(threads_named("deck-video"), 0);  // joined on destruction
}

TEST(VideoOpen, AWebmWithAnotherCodecNamesIt) {
  const auto path = make_video("vp8.webm", "-f lavfi -i testsrc=size=64x48:rate=10:duration=0.3 -c:v libvpx");
  DECK_SOURCES_REQUIRE_VIDEO(path);
  auto soft = software::SoftwareVideo::open_with_range(software::Input::path_of(path), VideoPlayback::Loop, {});
  ASSERT_FALSE(soft);
  EXPECT_EQ(soft.error().display(), "unsupported: video codec vp8; use H.264 or VP9");
}

class VideoSources : public test_support::GpuTest {
 protected:
  VideoSources() : GpuTest("deck-sources videos") {}

  // Steps until the target is settled, polling meanwhile.
  void step(FrameSource& source, double t) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (true) {
      ASSERT_TRUE(source.step_to(t));
      if (!source.step_pending()) return;
      ASSERT_LT(Clock::now(), deadline) << "stepping to " << t << " never settled";
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  std::optional<SourceTexture> poll_until_frame(FrameSource& source) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
      if (auto t = source.poll(device(), queue())) return t;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
  }
};

TEST_F(VideoSources, ARotatedFilePlaysUpright) {
  const auto path = rotated_video();
  DECK_SOURCES_REQUIRE_VIDEO(path);
  auto system = system::VideoFile::open_with_range(path, nullptr, VideoPlayback::Loop, {});
  ASSERT_TRUE(system) << system.error().display();
  EXPECT_EQ((*system)->label(), "video rotated.mp4 1080x1920 (FFmpeg)");
  auto soft = software::SoftwareVideo::open_with_range(software::Input::path_of(path), VideoPlayback::Loop, {});
  ASSERT_TRUE(soft) << soft.error().display();
  for (FrameSource* source : {static_cast<FrameSource*>(system->get()), static_cast<FrameSource*>(soft->get())}) {
    auto frame = poll_until_frame(*source);
    ASSERT_TRUE(frame) << source->label();
    EXPECT_EQ(frame->width, 1080u) << source->label();
    EXPECT_EQ(frame->height, 1920u) << source->label();
    EXPECT_EQ(frame->generation, 1u) << source->label();
    EXPECT_EQ(frame->texture.format(), gpu::TextureFormat::Rgba8UnormSrgb);
    EXPECT_FALSE(source->error()) << source->error()->display();
  }
  EXPECT_TRUE((*system)->stats().imported >= 1 && !(*system)->stats().zero_copy);
  device().poll(gpu::Maintain::Wait);
}

TEST_F(VideoSources, ARangeHoldsItsLastFrameThenLoopsOrFinishes) {
  const auto path = h264_aac(10.0, 10);
  DECK_SOURCES_REQUIRE_VIDEO(path);
  const VideoRange range{2.0, 5.0};
  std::vector<std::pair<std::string, BoxedSource>> sources;
  for (auto playback : {VideoPlayback::Loop, VideoPlayback::Once}) {
    const std::string how = playback == VideoPlayback::Loop ? "loop" : "once";
    auto s = system::VideoFile::open_with_range(path, nullptr, playback, range);
    ASSERT_TRUE(s) << s.error().display();
    sources.emplace_back("system " + how, std::move(*s));
    auto w = software::SoftwareVideo::open_with_range(software::Input::path_of(path), playback, range);
    ASSERT_TRUE(w) << w.error().display();
    sources.emplace_back("software " + how, std::move(*w));
  }
  const auto start = Clock::now();
  std::vector<std::optional<double>> finished_at(sources.size());
  std::vector<double> max_position(sources.size(), 0.0), last_position(sources.size(), 0.0);
  std::vector<bool> went_back(sources.size(), false);
  while (Clock::now() - start < std::chrono::milliseconds(4200)) {
    const double now = std::chrono::duration<double>(Clock::now() - start).count();
    for (std::size_t i = 0; i < sources.size(); ++i) {
      auto& source = *sources[i].second;
      source.poll(device(), queue());
      if (const auto p = source.position()) {
        if (*p < last_position[i] - 0.5) went_back[i] = true;
        last_position[i] = *p;
        max_position[i] = std::max(max_position[i], *p);
      }
      if (!finished_at[i] && source.finished()) finished_at[i] = now;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const auto& name = sources[i].first;
    EXPECT_FALSE(sources[i].second->error()) << name << ": " << sources[i].second->error()->display();
    EXPECT_GT(max_position[i], 4.5) << name;  // the clock counts from the range start
    if (name.ends_with("loop")) {
      EXPECT_TRUE(went_back[i]) << name << " did not restart";
      EXPECT_FALSE(finished_at[i]) << name;
    } else {
      EXPECT_FALSE(went_back[i]) << name;
      ASSERT_TRUE(finished_at[i]) << name << " never finished";
      EXPECT_GE(*finished_at[i], 2.9) << name << " finished before holding its last frame";
    }
  }
  sources.clear();
  device().poll(gpu::Maintain::Wait);
}

TEST_F(VideoSources, StepsThroughLoopsOfAShortVideo) {
  const auto path = three_frames();
  DECK_SOURCES_REQUIRE_VIDEO(path);
  auto system = system::VideoFile::open_with_range(path, nullptr, VideoPlayback::Loop, {});
  ASSERT_TRUE(system) << system.error().display();
  auto soft = software::SoftwareVideo::open_with_range(software::Input::path_of(path), VideoPlayback::Loop, {});
  ASSERT_TRUE(soft) << soft.error().display();
  const std::pair<FrameSource*, stepped::Length> cases[] = {{system->get(), (*system)->length()},
                                                            {soft->get(), (*soft)->length()}};
  for (const auto& [source, length] : cases) {
    std::uint64_t generation = 0;
    for (double t : {0.0, 1.0 / 30, 2.0 / 30, 0.1, 0.1 + 1.0 / 30, 0.1 + 2.0 / 30}) {
      step(*source, t);
      auto frame = source->poll(device(), queue());
      ASSERT_TRUE(frame) << source->label() << " at " << t;
      EXPECT_GT(frame->generation, generation);
      generation = frame->generation;
      EXPECT_FALSE(source->position()) << source->label();  // no clock while stepping
    }
    ASSERT_TRUE(length.get()) << source->label();
    EXPECT_NEAR(*length.get(), 0.1, 1e-6) << source->label();
    EXPECT_FALSE(source->finished());
  }
  device().poll(gpu::Maintain::Wait);
}

TEST_F(VideoSources, AOnceVideoSteppedAfterItsEndFinishes) {
  const auto path = three_frames();
  DECK_SOURCES_REQUIRE_VIDEO(path);
  auto soft = software::SoftwareVideo::open_with_range(software::Input::path_of(path), VideoPlayback::Once, {});
  ASSERT_TRUE(soft) << soft.error().display();
  auto system = system::VideoFile::open_with_range(path, nullptr, VideoPlayback::Once, {});
  ASSERT_TRUE(system) << system.error().display();
  for (FrameSource* source : {static_cast<FrameSource*>(soft->get()), static_cast<FrameSource*>(system->get())}) {
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (!source->finished() && Clock::now() < deadline) {
      source->poll(device(), queue());
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(source->finished()) << source->label();
    step(*source, 0.0);
    EXPECT_FALSE(source->finished()) << source->label();
    step(*source, 0.0667);
    step(*source, 0.1);
    source->poll(device(), queue());
    EXPECT_TRUE(source->finished()) << source->label();
  }
  device().poll(gpu::Maintain::Wait);
}

TEST_F(VideoSources, APosterUploadsOnce) {
  const auto path = h264_aac(0.5, 10);
  DECK_SOURCES_REQUIRE_VIDEO(path);
  ::setenv("XDG_CACHE_HOME", (fixture_folder() / "cache").c_str(), 1);
  auto poster = poster::PosterSource::open(software::Input::path_of(path), 1024);
  ASSERT_TRUE(poster) << poster.error().display();
  EXPECT_EQ((*poster)->stats().imported, 0u);
  auto frame = (*poster)->poll(device(), queue());
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->generation, 1u);
  EXPECT_FALSE(frame->premultiplied);
  EXPECT_EQ(frame->width, 64u);
  EXPECT_FALSE((*poster)->poll(device(), queue()));
  EXPECT_EQ((*poster)->stats().produced, 1u);
  EXPECT_EQ((*poster)->stats().imported, 1u);
  EXPECT_FALSE((*poster)->step_to(0.5));
  device().poll(gpu::Maintain::Wait);
}

}  // namespace
}  // namespace deck_sources
