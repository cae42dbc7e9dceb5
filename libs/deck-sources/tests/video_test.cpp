/*
 * Makes small videos with ffmpeg and checks how they open, turn, play, loop, step and reach the
 * GPU. Most tests send one file through both the system and the software decoder and put the same
 * assertions to each through the FrameSource interface. The VideoOpen tests need no GPU, while
 * those on the VideoSources fixture pass its device and queue to poll, which hands out a texture
 * when a new frame is ready. Frames are decoded on other threads, so the tests wait in loops with
 * deadlines and count threads by name to see when a source has gone.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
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
  // White with a black top-left quadrant: grey levels read the same under
  // any colour matrix.
  const auto landscape = make_video("landscape.mp4",
                                    "-f lavfi -i color=c=white:size=1920x1080:rate=10:duration=0.3,"
                                    "drawbox=x=0:y=0:w=960:h=540:color=black:t=fill -c:v libx264 "
                                    "-preset ultrafast -pix_fmt yuv420p");
  // The empty path is passed on so that the caller's DECK_SOURCES_REQUIRE_VIDEO skips or fails,
  // instead of ffmpeg being run on an input named ''.
  if (landscape.empty()) return {};
  return make_video("rotated.mp4", "-i '" + landscape + "' -c copy -metadata:s:v:0 rotate=90");
}
// Shared by two tests: within one process the second call finds clip.avi in the fixture folder and
// does not run ffmpeg again.
std::string avi_video() {
  return make_video("clip.avi", "-f lavfi -i testsrc=size=64x48:rate=10:duration=0.5 -c:v mpeg4");
}
// Three frames at 30 fps in a Matroska file that states no duration.
std::string three_frames() {
  // The frames fall at 0, 1/30 and 2/30 s, so a source can learn the length just from the frames
  // themselves. The container is given with -f because the output is a pipe and has no extension
  // to choose it by.
  return make_piped_video("three.mkv",
                          "-f lavfi -i testsrc=size=64x48:rate=30 -frames:v 3 -c:v libx264 -preset ultrafast "
                          "-pix_fmt yuv420p -f matroska");
}

// Mean of the red channel over a cell of a grid laid on a picture.
double cell_mean(const std::vector<std::uint8_t>& rgba, std::uint32_t w, std::uint32_t h, int cx, int cy, int n) {
  // The grid has n by n cells, and cell (cx, cy) runs from cx*w/n up to, but not including,
  // (cx+1)*w/n. For a 1080x1920 picture and n = 4, cell (1, 0) covers columns 270 to 539 and rows
  // 0 to 479. Every fourth pixel each way is enough for a mean. Both w and h must be at least n,
  // or a cell can be empty and the division is by zero.
  double sum = 0;
  std::uint64_t count = 0;
  for (std::uint32_t y = cy * h / n; y < (cy + 1) * h / n; y += 4)
    for (std::uint32_t x = cx * w / n; x < (cx + 1) * w / n; x += 4) {
      // Four bytes a pixel with red first; the row offset is worked out in size_t so that it is
      // not limited to 32 bits.
      sum += rgba[(std::size_t{y} * w + x) * 4];
      ++count;
    }
  return sum / double(count);
}

// The reference is the picture ffmpeg itself writes for the same file, turned by the display
// matrix. Black fills one quadrant, which is four of the sixteen cells, so a picture turned the
// wrong way has black in another corner and misses the tolerance of 20 by far. Comparing cell
// means rather than pixels leaves room for small differences in colour conversion and scaling.
TEST(VideoOpen, RotationTurnsPicturesTheWayFfmpegShowsThem) {
  const auto path = rotated_video();
  DECK_SOURCES_REQUIRE_VIDEO(path);
  const auto oracle = (fixture_folder() / "rotated.rgba").string();
  const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -i '" + path +
                              "' -frames:v 1 -f rawvideo -pix_fmt rgba '" + oracle + "' > /dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(oracle, std::ios::binary);
  const std::vector<std::uint8_t> want((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // One RGBA frame is 1080 * 1920 * 4 = 8294400 bytes. This must hold before cell_mean indexes the
  // data, and it also catches an output file that could not be read. A landscape frame has the
  // same byte count, so the direction is judged by the cells below.
  ASSERT_EQ(want.size(), 1080u * 1920 * 4);
  // Both ways of accepting a file must give the same upright picture.
  for (auto accept : {software::Accept::Listed, software::Accept::Any}) {
    auto session = software::Session::open(software::Input::path_of(path), 1, accept);
    ASSERT_TRUE(session) << session.error().display();
    EXPECT_EQ(session->width(), 1080u);
    EXPECT_EQ(session->height(), 1920u);
    std::atomic<bool> stop{false};
    auto first = session->next(stop);
    // The result and what it holds are tested separately, as either may be empty and the next line
    // goes through both.
    ASSERT_TRUE(first && *first);
    const auto& got = (*first)->picture;
    ASSERT_EQ(got.width, 1080u);
    ASSERT_EQ(got.height, 1920u);
    for (int cy = 0; cy < 4; ++cy)
      for (int cx = 0; cx < 4; ++cx)
        EXPECT_NEAR(cell_mean(got.pixels, 1080, 1920, cx, cy, 4), cell_mean(want, 1080, 1920, cx, cy, 4), 20.0)
            << "cell " << cx << "," << cy;
  }
}

// Both paths must report the missing file from the open call itself, not later through error() on
// a source that is already running.
TEST(VideoOpen, AMissingFileFailsAtOnceWithoutAThread) {
  // Compared with a count taken beforehand, so the check is that opening added no thread.
  const int before = threads_named("deck-video");
  auto system = system::VideoFile::open_with_range("/nonexistent/clip.mp4", nullptr, VideoPlayback::Loop, {});
  ASSERT_FALSE(system);
  EXPECT_EQ(system.error().display(), "not found: /nonexistent/clip.mp4");
  EXPECT_EQ(threads_named("deck-video"), before);
  auto soft = software::SoftwareVideo::open_with_range(software::Input::path_of("/nonexistent/clip.mp4"),
                                                       VideoPlayback::Loop, {});
  ASSERT_FALSE(soft);
  EXPECT_EQ(soft.error().kind, SourceErrorKind::NotFound);
  // rfind with position 0 can match at the start alone, which makes this a prefix test. The
  // wording after the path is left open.
  EXPECT_EQ(soft.error().message.rfind("/nonexistent/clip.mp4: ", 0), 0u) << soft.error().message;
}

// The same file must be refused by the software path because of its container, with advice on what
// to use, and be opened by the system path.
TEST(VideoOpen, AviIsRefusedBySoftwareAndOpenedBySystem) {
  const auto path = avi_video();
  DECK_SOURCES_REQUIRE_VIDEO(path);
  auto soft = software::SoftwareVideo::open_with_range(software::Input::path_of(path), VideoPlayback::Loop, {});
  ASSERT_FALSE(soft);
  EXPECT_EQ(soft.error().display(), "unsupported: video container avi; use MP4/H.264 or WebM/VP9");
  auto system = system::VideoFile::open_with_range(path, nullptr, VideoPlayback::Loop, {});
  ASSERT_TRUE(system) << system.error().display();
  // The system label gives the bare file name, whereas the software label tested further down
  // gives the whole path.
  EXPECT_EQ((*system)->label(), "video clip.avi 64x48 (FFmpeg)");
  // The decoder's workers inherit the thread's name.
  EXPECT_GE(threads_named("deck-video"), 1);
  // Empties the owning pointer inside the result, which destroys the source. The count on the next
  // line is read at once, without a wait, so the destructor has to join its threads before it
  // returns.
  system->reset();
  EXPECT_EQ(threads_named("deck-video"), 0);  // joined on destruction
}

// WebM is an accepted container, so the refusal has to come from the codec check and name vp8
// rather than the container.
TEST(VideoOpen, AWebmWithAnotherCodecNamesIt) {
  const auto path = make_video("vp8.webm", "-f lavfi -i testsrc=size=64x48:rate=10:duration=0.3 -c:v libvpx");
  DECK_SOURCES_REQUIRE_VIDEO(path);
  auto soft = software::SoftwareVideo::open_with_range(software::Input::path_of(path), VideoPlayback::Loop, {});
  ASSERT_FALSE(soft);
  EXPECT_EQ(soft.error().display(), "unsupported: video codec vp8; use H.264 or VP9");
}

// Adds two waiting helpers to the GPU fixture. Each gives up after ten seconds, so a stuck decoder
// ends in a failed test rather than a hang.
class VideoSources : public test_support::GpuTest {
 protected:
  VideoSources() : GpuTest("deck-sources videos") {}

  // Steps until the target is settled, polling meanwhile.
  void step(FrameSource& source, double t) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (true) {
      // The same target is asked for again on each turn until nothing is pending. No texture is
      // taken here, so the frame that was stepped to is still there for the test's own poll. A
      // failed ASSERT leaves this helper alone; the calling test goes on.
      ASSERT_TRUE(source.step_to(t));
      if (!source.step_pending()) return;
      ASSERT_LT(Clock::now(), deadline) << "stepping to " << t << " never settled";
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  // The frame returned is used up: another poll gives nothing until a newer one arrives. A timeout
  // gives nullopt instead of a failure, so that the caller can name the source in its own
  // assertion.
  std::optional<SourceTexture> poll_until_frame(FrameSource& source) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
      if (auto t = source.poll(device(), queue())) return t;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
  }
};

// Width and height must come out swapped, as 1080x1920, both in the label and in the texture, on
// either path.
TEST_F(VideoSources, ARotatedFilePlaysUpright) {
  const auto path = rotated_video();
  DECK_SOURCES_REQUIRE_VIDEO(path);
  auto system = system::VideoFile::open_with_range(path, nullptr, VideoPlayback::Loop, {});
  ASSERT_TRUE(system) << system.error().display();
  EXPECT_EQ((*system)->label(), "video rotated.mp4 1080x1920 (FFmpeg)");
  auto soft = software::SoftwareVideo::open_with_range(software::Input::path_of(path), VideoPlayback::Loop, {});
  ASSERT_TRUE(soft) << soft.error().display();
  // The casts give both pointers one type, which the braced list needs in order to be looped over.
  for (FrameSource* source : {static_cast<FrameSource*>(system->get()), static_cast<FrameSource*>(soft->get())}) {
    auto frame = poll_until_frame(*source);
    ASSERT_TRUE(frame) << source->label();
    EXPECT_EQ(frame->width, 1080u) << source->label();
    EXPECT_EQ(frame->height, 1920u) << source->label();
    EXPECT_EQ(frame->generation, 1u) << source->label();
    EXPECT_EQ(frame->texture.format(), gpu::TextureFormat::Rgba8UnormSrgb);
    EXPECT_FALSE(source->error()) << source->error()->display();
  }
  // At least one frame was uploaded, and it went through CPU memory rather than being shared with
  // the decoder.
  EXPECT_TRUE((*system)->stats().imported >= 1 && !(*system)->stats().zero_copy);
  device().poll(gpu::Maintain::Wait);
}

// Four sources, each path with Loop and with Once, run side by side, so the test takes one playing
// time instead of four.
TEST_F(VideoSources, ARangeHoldsItsLastFrameThenLoopsOrFinishes) {
  const auto path = h264_aac(10.0, 10);
  DECK_SOURCES_REQUIRE_VIDEO(path);
  // Three seconds out of a ten-second file. A looping source restarts after about 3 s, and the 4.2
  // s of polling below leave about 1.2 s to see it in its second pass. A Once source has the same
  // margin to finish in.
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
        // A restart drops the position from near 5 to about 2, so half a second separates it from
        // small jitter. The first reading cannot count as a drop, because last_position starts at
        // 0.
        if (*p < last_position[i] - 0.5) went_back[i] = true;
        last_position[i] = *p;
        max_position[i] = std::max(max_position[i], *p);
      }
      // Keeps the first time the source reports its end and is not overwritten by later polls.
      if (!finished_at[i] && source.finished()) finished_at[i] = now;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const auto& name = sources[i].first;
    EXPECT_FALSE(sources[i].second->error()) << name << ": " << sources[i].second->error()->display();
    // Positions are in the file's own time, so a range from 2 to 5 passes 4.5 when it is 2.5 s in.
    // Counted from zero it would stay at or below 3.
    EXPECT_GT(max_position[i], 4.5) << name;  // the clock counts from the range start
    if (name.ends_with("loop")) {
      EXPECT_TRUE(went_back[i]) << name << " did not restart";
      EXPECT_FALSE(finished_at[i]) << name;
    } else {
      EXPECT_FALSE(went_back[i]) << name;
      ASSERT_TRUE(finished_at[i]) << name << " never finished";
      // At 10 fps the last frame of the range is due 2.9 s after its start and the range ends at
      // 3.0. Finishing earlier would mean that the last frame had not been reached.
      EXPECT_GE(*finished_at[i], 2.9) << name << " finished before holding its last frame";
    }
  }
  sources.clear();
  device().poll(gpu::Maintain::Wait);
}

// Stepping must carry on past the end of a looping file, and the length must be found although the
// file does not state it.
TEST_F(VideoSources, StepsThroughLoopsOfAShortVideo) {
  const auto path = three_frames();
  DECK_SOURCES_REQUIRE_VIDEO(path);
  auto system = system::VideoFile::open_with_range(path, nullptr, VideoPlayback::Loop, {});
  ASSERT_TRUE(system) << system.error().display();
  auto soft = software::SoftwareVideo::open_with_range(software::Input::path_of(path), VideoPlayback::Loop, {});
  ASSERT_TRUE(soft) << soft.error().display();
  // The lengths are taken before any stepping but read after it, when the source must have filled
  // them in.
  const std::pair<FrameSource*, stepped::Length> cases[] = {{system->get(), (*system)->length()},
                                                            {soft->get(), (*soft)->length()}};
  for (const auto& [source, length] : cases) {
    std::uint64_t generation = 0;
    // With a length of 0.1 s, the first three targets are the three frames of the first pass.
    // 0.095 still lies within the last frame, which lasts from 2/30 to 0.1. The last three targets
    // wrap round to the same frames in the second pass, and these must count as new frames.
    for (double t : {0.0, 1.0 / 30, 2.0 / 30, 0.095, 0.1, 0.1 + 1.0 / 30, 0.1 + 2.0 / 30}) {
      step(*source, t);
      if (t == 0.095) {
        // The second pass starts at 0.1: nothing new before it.
        EXPECT_FALSE(source->poll(device(), queue())) << source->label();
        continue;
      }
      auto frame = source->poll(device(), queue());
      ASSERT_TRUE(frame) << source->label() << " at " << t;
      // The generation must rise with each frame handed out, even when a later pass shows a
      // picture that was seen before.
      EXPECT_GT(frame->generation, generation);
      generation = frame->generation;
      EXPECT_FALSE(source->position()) << source->label();  // no clock while stepping
    }
    ASSERT_TRUE(length.get()) << source->label();
    // 2/30 + 1/30, with the last frame's time in Matroska's milliseconds.
    EXPECT_NEAR(*length.get(), 0.1, 0.001) << source->label();
    EXPECT_FALSE(source->finished());
  }
  device().poll(gpu::Maintain::Wait);
}

// Finishing is not final: the source first plays out on its own clock, then a step back to 0
// clears the finished state, and stepping to the end sets it again.
TEST_F(VideoSources, AOnceVideoSteppedAfterItsEndFinishes) {
  const auto path = three_frames();
  DECK_SOURCES_REQUIRE_VIDEO(path);
  auto soft = software::SoftwareVideo::open_with_range(software::Input::path_of(path), VideoPlayback::Once, {});
  ASSERT_TRUE(soft) << soft.error().display();
  auto system = system::VideoFile::open_with_range(path, nullptr, VideoPlayback::Once, {});
  ASSERT_TRUE(system) << system.error().display();
  for (FrameSource* source : {static_cast<FrameSource*>(soft->get()), static_cast<FrameSource*>(system->get())}) {
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    // The three frames last about 0.1 s; the five seconds are a limit for slow machines.
    while (!source->finished() && Clock::now() < deadline) {
      source->poll(device(), queue());
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(source->finished()) << source->label();
    step(*source, 0.0);
    EXPECT_FALSE(source->finished()) << source->label();
    step(*source, 0.0667);
    // 0.1 is the end of the file, one frame duration after the last frame. A looping source would
    // start its second pass here, while this one must finish.
    step(*source, 0.1);
    source->poll(device(), queue());
    EXPECT_TRUE(source->finished()) << source->label();
  }
  device().poll(gpu::Maintain::Wait);
}

// The timestamps in this file start at 0.5 instead of 0. The clock has to start there too, or the
// first frame would be held back for half a second.
TEST_F(VideoSources, AFullRangeCountsFromTheFirstFrameTime) {
  const auto path = make_video("late.mp4", "-f lavfi -i testsrc=size=64x48:rate=10:duration=1 -c:v libx264 "
                                           "-preset ultrafast -pix_fmt yuv420p -output_ts_offset 0.5");
  DECK_SOURCES_REQUIRE_VIDEO(path);
  auto system = system::VideoFile::open_with_range(path, nullptr, VideoPlayback::Loop, {});
  ASSERT_TRUE(system) << system.error().display();
  auto soft = software::SoftwareVideo::open_with_range(software::Input::path_of(path), VideoPlayback::Loop, {});
  ASSERT_TRUE(soft) << soft.error().display();
  for (FrameSource* source : {static_cast<FrameSource*>(system->get()), static_cast<FrameSource*>(soft->get())}) {
    ASSERT_TRUE(poll_until_frame(*source)) << source->label();
    const auto position = source->position();
    ASSERT_TRUE(position) << source->label();
    // The first frame shows at once: the clock starts at its time.
    EXPECT_GE(*position, 0.5) << source->label();
    // Leaves 0.4 s for the time that passes between the first frame and the reading of the
    // position.
    EXPECT_LT(*position, 0.9) << source->label();
  }
  device().poll(gpu::Maintain::Wait);
}

// Needs no video and no decoder thread: the test itself publishes pictures into the shared state
// and then polls the importer as a source would.
TEST_F(VideoSources, TheMailboxKeepsOnlyTheNewestFrame) {
  auto shared = std::make_shared<system_frames::Shared>();
  system_frames::Importer importer(shared);
  EXPECT_EQ(importer.stats(), SourceStats{});
  EXPECT_FALSE(importer.poll(device(), queue()));
  // The pictures are 2 wide and 2, 3 and 4 high, which takes 2 * (2 + i) * 4 = 16 + 8i bytes. The
  // height therefore tells which of them came out.
  for (std::uint8_t i = 0; i < 3; ++i) {
    software::Picture p{2, 2u + i, std::vector<std::uint8_t>(16u + 8u * i, i)};
    shared->publish(std::move(p), system_frames::Instant::clock::now(), true);
  }
  auto frame = importer.poll(device(), queue());
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->height, 4u);  // the third
  // Generations count the frames that were handed out, not those published: three were produced,
  // but two were replaced before any poll.
  EXPECT_EQ(frame->generation, 1u);
  EXPECT_TRUE(frame->premultiplied);
  EXPECT_EQ(importer.stats().produced, 3u);
  EXPECT_EQ(importer.stats().imported, 1u);
  EXPECT_FALSE(importer.poll(device(), queue()));
  EXPECT_EQ(importer.stats().imported, 1u);
  // Twice the device's limit, so the upload is bound to fail. The poll must then return nothing,
  // record the error in the shared state and set stop.
  const std::uint32_t too_wide = device().limits().max_texture_dimension_2d * 2;
  shared->publish(software::Picture{too_wide, 1, std::vector<std::uint8_t>(too_wide * 4u, 0)},
                  system_frames::Instant::clock::now(), true);
  EXPECT_FALSE(importer.poll(device(), queue()));
  ASSERT_TRUE(shared->error_copy());
  EXPECT_EQ(shared->error_copy()->display(), "failed: failed to upload source frame as a GPU texture");
  EXPECT_TRUE(shared->stop.load());
  device().poll(gpu::Maintain::Wait);
}

// Opening succeeds because no device is passed to it. The size can first be held against a
// device's limit when poll brings one.
TEST_F(VideoSources, AVideoWiderThanTheDeviceFailsAtItsFirstPoll) {
  const auto path = make_video("wide.mp4", "-f lavfi -i testsrc=size=9000x16:rate=10:duration=0.3 -c:v libx264 "
                                           "-preset ultrafast -pix_fmt yuv420p");
  DECK_SOURCES_REQUIRE_VIDEO(path);
  // On a device that could take 9000 pixels, neither path would fail and the test would mean
  // nothing.
  ASSERT_LT(device().limits().max_texture_dimension_2d, 9000u);
  auto system = system::VideoFile::open_with_range(path, nullptr, VideoPlayback::Loop, {});
  ASSERT_TRUE(system) << system.error().display();
  auto soft = software::SoftwareVideo::open_with_range(software::Input::path_of(path), VideoPlayback::Loop, {});
  ASSERT_TRUE(soft) << soft.error().display();
  const std::pair<FrameSource*, std::string> cases[] = {
      {system->get(), "failed: failed to upload source frame as a GPU texture"},
      {soft->get(), "failed: video dimensions 9000x16 exceed GPU texture limits"}};
  // The two paths detect the problem at different places and so give different messages: one when
  // the upload fails, the other from the dimensions.
  for (const auto& [source, want] : cases) {
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (!source->error() && Clock::now() < deadline) {
      EXPECT_FALSE(source->poll(device(), queue()));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(source->error()) << source->label();
    EXPECT_EQ(source->error()->display(), want);
  }
  // Threads must be gone after an error too. threads_named compares whole names, so the first
  // count does not include the software path's threads.
  system->reset();
  soft->reset();
  EXPECT_EQ(threads_named("deck-video"), 0);
  EXPECT_EQ(threads_named("deck-video-soft"), 0);
}

TEST_F(VideoSources, WebmPlaysInSoftwareAndAviOnTheSystemPath) {
  const auto path = make_video("vp9.webm", "-f lavfi -i testsrc=size=64x48:rate=10:duration=0.5 -f lavfi -i "
                                           "sine=frequency=440:duration=0.5 -c:v libvpx-vp9 -deadline realtime "
                                           "-cpu-used 8 -c:a libopus -shortest");
  DECK_SOURCES_REQUIRE_VIDEO(path);
  auto soft = software::SoftwareVideo::open_with_range(software::Input::path_of(path), VideoPlayback::Loop, {});
  ASSERT_TRUE(soft) << soft.error().display();
  EXPECT_EQ((*soft)->label(), "video " + path + " (libavcodec CPU decode)");
  EXPECT_GE(threads_named("deck-video-soft"), 1);  // "deck-video-software", cut to 15 bytes
  auto frame = poll_until_frame(**soft);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->width, 64u);
  // Frames from the software path are marked as not premultiplied, while those from the system
  // path, checked below, are marked premultiplied.
  EXPECT_FALSE(frame->premultiplied);
  ASSERT_TRUE((*soft)->video_duration());
  // The tolerance is half a frame at 10 fps.
  EXPECT_NEAR(*(*soft)->video_duration(), 0.5, 0.05);
  // AVI, which the software path refuses, plays on the system path.
  const auto avi = avi_video();
  DECK_SOURCES_REQUIRE_VIDEO(avi);
  auto system = system::VideoFile::open_with_range(avi, nullptr, VideoPlayback::Loop, {});
  ASSERT_TRUE(system) << system.error().display();
  auto avi_frame = poll_until_frame(**system);
  ASSERT_TRUE(avi_frame);
  EXPECT_EQ(avi_frame->width, 64u);
  EXPECT_EQ(avi_frame->height, 48u);
  EXPECT_TRUE(avi_frame->premultiplied);
  device().poll(gpu::Maintain::Wait);
}

// A poster is a single still picture: it is uploaded by the first poll, and later polls have
// nothing new to give.
TEST_F(VideoSources, APosterUploadsOnce) {
  const auto path = h264_aac(0.5, 10);
  DECK_SOURCES_REQUIRE_VIDEO(path);
  ::setenv("XDG_CACHE_HOME", (fixture_folder() / "cache").c_str(), 1);
  // Must come after XDG_CACHE_HOME is set, so that whatever is cached under it lands in the
  // fixture folder and is removed with it.
  auto poster = poster::PosterSource::open(software::Input::path_of(path), 1024);
  ASSERT_TRUE(poster) << poster.error().display();
  // Opening uploads nothing, as it is given no device.
  EXPECT_EQ((*poster)->stats().imported, 0u);
  auto frame = (*poster)->poll(device(), queue());
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->generation, 1u);
  EXPECT_FALSE(frame->premultiplied);
  EXPECT_EQ(frame->width, 64u);
  EXPECT_FALSE((*poster)->poll(device(), queue()));
  EXPECT_EQ((*poster)->stats().produced, 1u);
  EXPECT_EQ((*poster)->stats().imported, 1u);
  // A poster has no timeline, so it turns down stepping.
  EXPECT_FALSE((*poster)->step_to(0.5));
  device().poll(gpu::Maintain::Wait);
}

}  // namespace
}  // namespace deck_sources
