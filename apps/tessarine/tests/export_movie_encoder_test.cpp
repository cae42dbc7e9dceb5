// The encoder thread of a movie recording, fed by hand: frames and sound
// events through the channel, the file it writes (checked with ffprobe and
// ffmpeg) and the one outcome it stores.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "tessarine/export/movie.hpp"
#include "test_support/display.hpp"
#include "test_support/xvfb.hpp"

namespace {

namespace fs = std::filesystem;
namespace movie = tessarine::export_::movie;
using tessarine::export_::Outcome;
using tessarine::export_::ResultSlot;

// All tests of one process share this directory, so each needs file names of its own. tone_video()
// uses that to make its clip only once.
fs::path scratch(const std::string& name) {
  const fs::path dir = fs::temp_directory_path() / ("movie-encoder-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir / name;
}

// A two-second video with a loud 440 Hz tone.
std::string tone_video() {
  const fs::path path = scratch("tone.mp4");
  if (!fs::exists(path))
    test_support::output_of(
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x48:rate=10:duration=2 -f lavfi -i "
        "sine=frequency=440:sample_rate=48000:duration=2,volume=6 -c:v libx264 -preset ultrafast "
        "-pix_fmt yuv420p "
        "-c:a aac -shortest '" +
        path.string() + "'");
  return fs::exists(path) ? path.string() : std::string();
}

// The length is set by hand and must match the two seconds that tone_video() generates.
deck_sources::audio::AudioClip clip_of(const std::string& path) {
  deck_sources::audio::AudioClip clip{
      deck_model::VideoRange{}, deck_sources::software::Input::path_of(path),
      deck_sources::stepped::Length(), deck_model::VideoPlayback::Once};
  clip.length.set(2.0);
  return clip;
}

// The movie's sound decoded to 16-bit stereo samples.
std::vector<std::int16_t> decoded_sound(const fs::path& file) {
  // Stereo at 48 000 Hz gives 96 000 samples a second, which is 3 200 for each frame at 30 fps.
  // The tests cut their ranges by that number.
  const std::string raw = test_support::output_of("ffmpeg -nostdin -v error -i '" + file.string() +
                                                  "' -map 0:a -f s16le -ac 2 -ar 48000 -");
  // The division drops an odd last byte, and the copy below uses the rounded size, so it never
  // reads past the raw data.
  std::vector<std::int16_t> samples(raw.size() / 2);
  std::memcpy(samples.data(), raw.data(), samples.size() * 2);
  return samples;
}

// An empty span gives 0 instead of dividing by zero. For the samples 3 and 4 the result is the
// root of 12.5, about 3.5.
double rms(std::span<const std::int16_t> samples) {
  if (samples.empty()) return 0.0;
  double sum = 0;
  for (const auto s : samples) sum += double(s) * s;
  return std::sqrt(sum / double(samples.size()));
}

// The test thread sends and the encoder thread receives. Dropping the sender closes the channel,
// which tells the encoder that the movie is complete.
struct Recording {
  fs::path destination;
  std::shared_ptr<tsr_export_render::Progress> progress =
      std::make_shared<tsr_export_render::Progress>();
  std::shared_ptr<ResultSlot> outcome = std::make_shared<ResultSlot>();
  // Optional so that it can be dropped while the rest of the recording lives on.
  std::optional<movie::FrameSender> sender;
  std::thread thread;
  std::uint32_t width, height, fps;

  Recording(const std::string& name, std::uint32_t w, std::uint32_t h, std::uint32_t f, bool sound)
      : destination(scratch(name)), width(w), height(h), fps(f) {
    auto writer = deck_movie::MovieWriter::create_with_sound(destination, w, h, f, sound);
    EXPECT_TRUE(writer) << writer.error();
    auto [tx, rx] = movie::frame_channel(4);
    sender.emplace(std::move(tx));
    // No finished flag is handed over, because this thread is joined instead of polled.
    auto spawned = movie::spawn_encoder(movie::Encoder{std::move(*writer), std::move(rx), w, h, f,
                                                       sound, destination, progress, outcome});
    EXPECT_TRUE(spawned) << spawned.error();
    thread = std::move(*spawned);
  }
  // The sender must go first: the encoder waits for frames until the channel closes, so joining
  // before that would hang. After finish() the thread is no longer joinable and the join is
  // skipped. A test that returns early still ends its thread here.
  ~Recording() {
    sender.reset();
    if (thread.joinable()) thread.join();
  }
  // Sends one frame of one grey, waiting while the channel is full.
  void send(std::uint8_t grey, std::vector<movie::SoundEvent> sounds = {}) {
    // Four bytes a pixel, so 64 × 48 takes 12 288 bytes.
    movie::Take take{std::vector<std::uint8_t>(std::size_t{width} * height * 4, grey),
                     std::move(sounds)};
    // A full channel leaves the take untouched, so the same one is offered again. A closed channel
    // fails the test instead of looping forever.
    for (;;) {
      const auto result = sender->try_send(take);
      if (result != movie::SendResult::Full) {
        ASSERT_EQ(result, movie::SendResult::Sent);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // Joining before take() guarantees that the encoder has stored its result. Call it once only, as
  // the thread cannot be joined twice. A missing outcome becomes a failure, so the caller's
  // comparison still works.
  Outcome finish() {
    sender.reset();
    thread.join();
    auto taken = outcome->take();
    EXPECT_TRUE(taken) << "exactly one outcome";
    return taken.value_or(Outcome::failure("none"));
  }
};

TEST(MovieEncoder, WritesTheMovieAndSaysSo) {
  if (!test_support::require_tool("ffprobe")) return;
  Recording r("ten.mp4", 1280, 720, 30, false);
  // The grey starts again at 0 with frame 256. 300 frames at 30 fps make the 0:10 of the message.
  for (int i = 0; i < 300; ++i) r.send(static_cast<std::uint8_t>(i % 256));
  const Outcome outcome = r.finish();
  EXPECT_EQ(outcome,
            Outcome::success("Exported a 0:10 movie (300 frames, 1280 \u00D7 720, 30 fps) to " +
                             r.destination.string()));
  EXPECT_EQ(r.progress->progress().first, 300u);
  EXPECT_TRUE(fs::exists(r.destination));
  EXPECT_FALSE(fs::exists(deck_movie::part_path(r.destination)));
  const std::string streams = test_support::output_of(
      "ffprobe -v error -show_entries stream=codec_type,nb_frames -of csv=p=0 '" +
      r.destination.string() + "'");
  // One line for each stream: a sound track would add a second one.
  EXPECT_EQ(streams, "video,300\n") << "a silent movie has no sound track";
}

TEST(MovieEncoder, EachFrameCarriesItsShareOfSound) {
  if (!test_support::require_tool("ffmpeg")) return;
  const std::string video = tone_video();
  ASSERT_FALSE(video.empty());
  // Frame 3 starts a clip and stops it again: it must add nothing. Frame
  // 30 starts one that plays on.
  Recording r("sound.mp4", 64, 48, 30, true);
  for (int i = 0; i < 60; ++i) {
    std::vector<movie::SoundEvent> sounds;
    if (i == 3) {
      // Both events travel with one frame and share the id 7, so the stop must find the clip that
      // was started just before it.
      sounds.push_back({movie::SoundEvent::Start{clip_of(video), 7}});
      sounds.push_back({movie::SoundEvent::Stop{7}});
    }
    if (i == 30) sounds.push_back({movie::SoundEvent::Start{clip_of(video), 8}});
    r.send(100, std::move(sounds));
  }
  const Outcome outcome = r.finish();
  ASSERT_EQ(outcome.kind, Outcome::Kind::Success) << outcome.message;
  const auto samples = decoded_sound(r.destination);
  // 1 600 sample frames (3 200 samples) for each of the 60 frames; the
  // encoder's last frame may be padded.
  EXPECT_NEAR(static_cast<double>(samples.size()), 60.0 * 3200.0, 2048.0);
  // Guards the subspans below: the last one ends at 57 × 3 200 = 182 400 samples, under the 189
  // 952 required here.
  ASSERT_GE(samples.size(), 60u * 3200u - 2048u);
  const std::span<const std::int16_t> all(samples);
  // Ends two frames before the clip of frame 30 starts, and the loud range begins two frames
  // after, so sound smeared by the lossy codec around the start does not count.
  EXPECT_LT(rms(all.subspan(0, 28 * 3200)), 50.0) << "the clip of frame 3 adds nothing";
  EXPECT_GT(rms(all.subspan(32 * 3200, 25 * 3200)), 3000.0) << "the clip of frame 30 plays";
}

// A cancel discards even a movie whose frames are all written, and a channel closed without a
// frame is a failure, not an empty movie.
TEST(MovieEncoder, EndsWithoutAFile) {
  struct Case {
    const char* name;
    int frames;
    bool cancel;
    std::optional<Outcome> want;
  };
  const Case cases[] = {
      {"cancelled after the last frame", 5, true, Outcome::cancelled()},
      {"cancelled before any frame", 0, true, Outcome::cancelled()},
      {"no frame", 0, false, Outcome::failure("no frame was recorded")},
  };
  for (const auto& c : cases) {
    // The position in the table numbers the files none-0 to none-2, so no case can find a file of
    // another one.
    Recording r(std::string("none-") + std::to_string(&c - cases) + ".mp4", 64, 48, 30, true);
    for (int i = 0; i < c.frames; ++i) r.send(50);
    // The cancel comes once every frame is written, before the channel closes.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // With no frames the condition is false at once and the loop is skipped.
    while (r.progress->progress().first < static_cast<std::uint64_t>(c.frames) &&
           std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(r.progress->progress().first, static_cast<std::uint64_t>(c.frames)) << c.name;
    if (c.cancel) r.progress->cancel();
    EXPECT_EQ(r.finish(), *c.want) << c.name;
    EXPECT_FALSE(fs::exists(r.destination)) << c.name;
    EXPECT_FALSE(fs::exists(deck_movie::part_path(r.destination))) << c.name;
  }
}

TEST(MovieEncoder, AWriterErrorEndsTheMovie) {
  Recording r("odd.mp4", 64, 48, 30, false);
  r.send(10);
  movie::Take wrong{std::vector<std::uint8_t>(100, 0), {}};  // not 64 × 48
  // Sent directly because send() always builds the right size. The channel does not check sizes;
  // the writer does. 100 bytes over 48 rows gives the 2 a row of the message.
  ASSERT_EQ(r.sender->try_send(wrong), movie::SendResult::Sent);
  const Outcome outcome = r.finish();
  EXPECT_EQ(outcome, Outcome::failure("a frame of 100 bytes (2 a row) is not 64 \u00D7 48 pixels"));
  EXPECT_FALSE(fs::exists(r.destination));
  EXPECT_FALSE(fs::exists(deck_movie::part_path(r.destination)));
}

TEST(MovieEncoder, AnEarlierOutcomeWins) {
  Recording r("first.mp4", 64, 48, 30, false);
  r.send(10);
  // The encoder cannot have stored anything yet, since its channel is still open and its one frame
  // was good. Its later result must then leave this one in place.
  ASSERT_TRUE(r.outcome->store_first(Outcome::failure("the presentation ended before the movie")));
  r.sender.reset();
  r.thread.join();
  EXPECT_EQ(r.outcome->take(), Outcome::failure("the presentation ended before the movie"));
}

TEST(MovieEncoder, TheChannelHoldsFourAndReportsItsEnds) {
  auto [tx, rx] = movie::frame_channel(4);
  for (int i = 0; i < 4; ++i) {
    movie::Take take{std::vector<std::uint8_t>(4, static_cast<std::uint8_t>(i)), {}};
    ASSERT_EQ(tx.try_send(take), movie::SendResult::Sent) << i;
  }
  movie::Take extra{std::vector<std::uint8_t>(4, 9), {}};
  // The take is passed by reference and emptied only when accepted, which the retry in send()
  // depends on.
  EXPECT_EQ(tx.try_send(extra), movie::SendResult::Full);
  EXPECT_EQ(extra.pixels.size(), 4u) << "a refused take is kept";
  for (int i = 0; i < 4; ++i) {
    auto take = rx.recv();
    ASSERT_TRUE(take);
    EXPECT_EQ(take->pixels[0], i) << "in order";
  }
  {
    // Moving the receiver into a block of its own destroys it at the closing brace, so the sender
    // finds nobody left to receive.
    auto [tx2, rx2] = movie::frame_channel(4);
    { auto gone = std::move(rx2); }
    EXPECT_EQ(tx2.try_send(extra), movie::SendResult::Closed);
  }
  { auto closing = std::move(tx); }
  // The four takes were read above. With the sender gone too, recv() returns nothing instead of
  // waiting.
  EXPECT_FALSE(rx.recv()) << "closed and empty";
}

}  // namespace
