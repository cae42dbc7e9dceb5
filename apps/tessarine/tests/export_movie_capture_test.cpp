// The movie capture in a world without a GPU: its refusals, the order in
// which frames reach the encoder, the clock held while four frames are in
// flight, a cancel while the presentation is still being prepared, and the
// engine settings put back at the end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "shell_app.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/export/movie.hpp"
#include "tessarine/export/plugin.hpp"
#include "tsr_design/popover.hpp"

namespace {

namespace fs = std::filesystem;
namespace ex = tessarine::export_;
namespace movie = ex::movie;
using movie::MovieCapture;
using namespace std::chrono_literals;

// The process id in the directory name keeps test runs going on at the same time apart. The
// directory is made here, but the file itself is not, so a test can check that nothing was
// written.
fs::path scratch(const std::string& name) {
  const fs::path dir = fs::temp_directory_path() / ("movie-capture-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir / name;
}

// Sixteen equal bytes are enough here, as the channel takes pixels of any size. The first byte
// tells which frame came out.
std::vector<std::uint8_t> frame_marked(std::uint8_t mark) { return std::vector<std::uint8_t>(16, mark); }

// The order in the constructor matters: the plugins go in first, then the resources, and the
// closing step() runs the app once so that a test starts from a settled world. Tests then set up
// the state they need by hand and call frame().
struct CaptureApp : shell_test::ShellApp {
  CaptureApp() : ShellApp(1600, 3) {
    app.add_plugins(ex::ExportPlugin{});
    app.add_plugins(ex::DocumentExportPlugin{});
    world().insert_resource(tessarine::engine::Engine());
    world().init_resource<deck_runtime::assets::ResolvedSlideImages>();
    // Added only when the document has none, so an existing component is not overwritten. slot()
    // relies on it being there.
    if (!world().get<ex::DocumentExport>(document)) world().insert(document, ex::DocumentExport{});
    step();
  }
  // One frame, leaving the time setting to the capture.
  void frame() { app.update(); }
  ex::DocumentExport& slot() { return world().get_mut<ex::DocumentExport>(document)->get(); }
  ex::Export& exporting() { return world().resource_mut<ex::Export>()->get(); }
  // Null when the world holds no capture, which is how the tests see that one was refused or has
  // ended.
  MovieCapture* capture() { return world().get_resource<MovieCapture>(); }
};

// App frames 10, 11, 12 and 13 get the indexes 0, 1, 2 and 3. Pixels come back by app frame in any
// order, and send_ready() stops at the first index still missing.
TEST(MovieCapture, FramesReachTheEncoderInIndexOrder) {
  MovieCapture capture;
  auto [tx, rx] = movie::frame_channel(movie::kInFlight);
  capture.sender.emplace(std::move(tx));
  // Three frames counted at app frames 10, 11 and 12; their pixels come back
  // as 12, 10, 11. A read-back for the awaited frame 13 comes before it is
  // counted.
  for (std::uint32_t f = 10; f < 13; ++f) {
    capture.awaiting = f;
    capture.count(f, f, MovieCapture::Clock::now());
  }
  EXPECT_EQ(capture.expected.size(), 3u);
  capture.arrived(12, frame_marked(2));
  capture.send_ready();
  EXPECT_EQ(capture.sent, 0u) << "frame 0 has not come back";
  capture.arrived(10, frame_marked(0));
  capture.send_ready();
  EXPECT_EQ(capture.sent, 1u);
  capture.awaiting = 13;
  capture.arrived(13, frame_marked(3));
  EXPECT_EQ(capture.early.size(), 1u) << "kept until counted";
  capture.count(13, 14, MovieCapture::Clock::now());
  EXPECT_TRUE(capture.early.empty());
  // Index 1 was the gap. With it filled, one send_ready() passes on 1, 2 and 3, taking sent from 1
  // to 4.
  capture.arrived(11, frame_marked(1));
  capture.arrived(99, frame_marked(9));  // neither counted nor awaited: dropped
  capture.send_ready();
  EXPECT_EQ(capture.sent, 4u);
  EXPECT_EQ(capture.in_flight(), 0u);
  // Each mark equals the frame's index, so reading 0 to 3 proves the order. Nothing is received
  // before this loop, so the channel must have room for all four.
  for (std::uint8_t want = 0; want < 4; ++want) {
    auto take = rx.recv();
    ASSERT_TRUE(take);
    EXPECT_EQ(take->pixels.front(), want);
  }
}

// The sound log is shared state behind a mutex. Each count() turns what changed in it since the
// last count into events for that frame's index: a start for index 0, a stop for index 1.
TEST(MovieCapture, SoundsTravelWithTheFrameThatSawThem) {
  MovieCapture capture;
  {
    // The inner block releases the mutex before count() runs, leaving count() free to take it.
    std::lock_guard lock(capture.sound_log.shared->mutex);
    capture.sound_log.shared->sounds.push_back({deck_sources::audio::AudioClip{}, 5, false});
  }
  capture.count(1, 1, MovieCapture::Clock::now());
  {
    std::lock_guard lock(capture.sound_log.shared->mutex);
    // The same entry is marked as ended instead of a new one being added, so the stop carries the
    // id 5 of the start.
    capture.sound_log.shared->sounds.front().ended = true;
  }
  capture.count(2, 2, MovieCapture::Clock::now());
  capture.count(3, 3, MovieCapture::Clock::now());
  // A frame without a sound change gets no entry at all, so three counted frames leave two.
  ASSERT_EQ(capture.sounds.size(), 2u) << "nothing new by the third frame";
  ASSERT_EQ(capture.sounds.at(0).size(), 1u);
  EXPECT_TRUE(std::holds_alternative<movie::SoundEvent::Start>(capture.sounds.at(0)[0].value));
  ASSERT_EQ(capture.sounds.at(1).size(), 1u);
  EXPECT_EQ(std::get<movie::SoundEvent::Stop>(capture.sounds.at(1)[0].value).id, 5u);
}

TEST(MovieCapture, AFullChannelStopsTheClock) {
  CaptureApp a;
  MovieCapture capture;
  auto [tx, rx] = movie::frame_channel(movie::kInFlight);
  capture.sender.emplace(std::move(tx));
  capture.phase = MovieCapture::Phase::Recording;
  capture.fps = 30;
  // Four frames wait to be sent into a channel that is already full.
  for (int i = 0; i < 4; ++i) {
    movie::Take filler{frame_marked(9), {}};
    ASSERT_EQ(capture.sender->try_send(filler), movie::SendResult::Sent);
  }
  // Keys start at 0 to match sent, which is still 0, and counted is 4: the state after four frames
  // were counted and read back but none sent.
  for (std::uint64_t i = 0; i < 4; ++i) capture.ready[i] = frame_marked(static_cast<std::uint8_t>(i));
  capture.counted = 4;
  capture.owed = true;
  // A step of zero holds the app's clock still, and the capture replaces it only when it lets the
  // clock move on.
  a.world().insert_resource(ecs::TimeUpdateStrategy::manual_duration(0ns));
  a.world().insert_resource(tessarine::engine::Presenting{});
  // The capture is moved into the world, so from here on it has to be read through a.capture().
  a.world().insert_resource(std::move(capture));
  a.frame();
  ASSERT_NE(a.capture(), nullptr);
  EXPECT_EQ(a.capture()->sent, 0u);
  EXPECT_TRUE(a.capture()->owed) << "the step stays owed";
  EXPECT_FALSE(a.capture()->step);
  EXPECT_EQ(*a.world().get_resource<ecs::TimeUpdateStrategy>(), ecs::TimeUpdateStrategy::manual_duration(0ns));
  // The encoder drains the channel: frames go out and the clock steps.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(rx.recv());
  a.frame();
  EXPECT_EQ(a.capture()->sent, 4u);
  EXPECT_TRUE(a.capture()->step);
  EXPECT_FALSE(a.capture()->owed);
  // The cast cuts 1/30 s to whole clock ticks. The expected value goes through the same cast
  // because the comparison is exact.
  EXPECT_EQ(a.world().get_resource<ecs::TimeUpdateStrategy>()->duration,
            std::chrono::duration_cast<ecs::Duration>(std::chrono::duration<double>(1.0 / 30.0)));
  a.world().remove_resource<MovieCapture>();
}

// The refusal must show in both the studio's status and the document's export slot, and must
// happen before any file is created.
TEST(MovieCapture, StartingWhilePresentingIsRefused) {
  CaptureApp a;
  a.world().insert_resource(tessarine::engine::Presenting{});
  a.exporting().options.format = ex::plan::Format::Movie;
  // A destination together with the Movie format is the request itself; the next update picks it
  // up.
  a.exporting().movie_destination = scratch("refused.mp4");
  a.frame();
  EXPECT_EQ(a.studio()->status, "Stop presenting to export a movie");
  EXPECT_TRUE(a.studio()->status_error);
  EXPECT_EQ(a.slot().last, "Stop presenting to export a movie");
  EXPECT_FALSE(a.exporting().movie_destination) << "taken";
  EXPECT_EQ(a.capture(), nullptr);
  EXPECT_NE(a.world().get_resource<tessarine::engine::Presenting>(), nullptr) << "presentation mode is untouched";
  EXPECT_FALSE(fs::exists(scratch("refused.mp4")));
}

// A real writer and encoder thread run here, but no frame is ever sent. The first update leaves
// the capture waiting, the second one acts on the cancel, and the thread then finishes on its own
// time.
TEST(MovieCapture, CancellingWhilePreparingLeavesNothing) {
  CaptureApp a;
  const fs::path destination = scratch("cancelled.mp4");
  auto writer = deck_movie::MovieWriter::create_with_sound(destination, 64, 48, 30, false);
  ASSERT_TRUE(writer) << writer.error();
  MovieCapture capture;
  auto [tx, rx] = movie::frame_channel(movie::kInFlight);
  capture.sender.emplace(std::move(tx));
  // The writer and the receiver move into the encoder, while progress, outcome and the finished
  // flag stay shared with the capture. Size and rate repeat those given to the writer.
  auto thread = movie::spawn_encoder(movie::Encoder{std::move(*writer), std::move(rx), 64, 48, 30, false, destination,
                                                    capture.progress, capture.outcome, capture.encoder_finished});
  ASSERT_TRUE(thread) << thread.error();
  capture.encoder = std::move(*thread);
  // The settings the capture found, and those it set while recording.
  capture.saved_time = ecs::TimeUpdateStrategy::manual_duration(16ms);
  // The saved values differ from those set below (Fifo against AutoNoVsync, 16 ms against 0), so
  // the checks at the end pass only if they were really put back.
  capture.saved_present_mode = gpu::PresentMode::Fifo;
  a.world().insert_resource(ecs::TimeUpdateStrategy::manual_duration(0ns));
  a.world().insert_resource(ecs::EventLoopSettings{ecs::UpdateMode::continuous(), ecs::UpdateMode::continuous()});
  if (auto w = a.world().get_mut<window::Window>(a.primary)) (*w)->present_mode = gpu::PresentMode::AutoNoVsync;
  auto& stepped = a.world().init_resource<deck_runtime::live_sources::SteppedMedia>();
  stepped.active = true;
  a.world().resource_mut<tsr_design::popover::PopoverState>()->get().hold("movie", true);
  // Copied before the capture moves away, because the capture is gone after the second update and
  // these are still needed to watch the encoder.
  const auto progress = capture.progress;
  const auto outcome = capture.outcome;
  const auto finished = capture.encoder_finished;
  a.world().insert_resource(std::move(capture));

  a.frame();
  ASSERT_NE(a.capture(), nullptr) << "no presentation yet: still preparing";
  EXPECT_EQ(movie::progress_text(*a.capture()), "Preparing the presentation\u2026");
  progress->cancel();
  EXPECT_EQ(movie::progress_text(*a.capture()), "Preparing the presentation\u2026") << "cancelled or not";
  a.frame();
  EXPECT_EQ(a.capture(), nullptr) << "ended";
  // The thread is not joined here, so the test polls its flag, and the deadline turns a hang into
  // a failure.
  const auto until = std::chrono::steady_clock::now() + 30s;
  while (!finished->load() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(finished->load());
  // Read only once the flag is set, when the encoder has stored its outcome and dealt with its
  // files.
  EXPECT_EQ(outcome->take(), ex::Outcome::cancelled()) << "no message";
  EXPECT_FALSE(fs::exists(destination));
  EXPECT_FALSE(fs::exists(deck_movie::part_path(destination)));
  EXPECT_EQ(*a.world().get_resource<ecs::TimeUpdateStrategy>(), ecs::TimeUpdateStrategy::manual_duration(16ms));
  EXPECT_EQ(a.world().get_resource<ecs::EventLoopSettings>(), nullptr) << "none was set before";
  EXPECT_EQ(a.world().get<window::Window>(a.primary)->present_mode, gpu::PresentMode::Fifo);
  EXPECT_FALSE(a.world().get_resource<deck_runtime::live_sources::SteppedMedia>()->active);
  EXPECT_FALSE(a.world().get_resource<tsr_design::popover::PopoverState>()->held("movie"));
}

TEST(MovieCapture, TheProgressLineCountsFrames) {
  MovieCapture capture;
  capture.width = 1280;
  capture.height = 720;
  capture.fps = 30;
  capture.estimate = 150;
  capture.phase = MovieCapture::Phase::Recording;
  capture.sent = 12;
  EXPECT_EQ(movie::progress_text(capture), "Exporting movie\u2026 frame 12 of about 150 \u00B7 1280 \u00D7 720, 30 fps");
  // Past the estimate the total follows the frames sent: 12 of 150 keeps 150, but 200 sent raises
  // it to 200, so the line never reads 200 of 150.
  capture.sent = 200;
  EXPECT_EQ(movie::progress_text(capture), "Exporting movie\u2026 frame 200 of about 200 \u00B7 1280 \u00D7 720, 30 fps");
  // While recording a cancel replaces the whole line, unlike during preparation, where the text
  // stays the same.
  capture.progress->cancel();
  EXPECT_EQ(movie::progress_text(capture), "Cancelling\u2026");
}

}  // namespace
