/*
 * Checks sound from single samples up to live playback: reading a value out of a decoded chunk,
 * filling an output buffer against a clock, mixing a clip in blocks, and playing a video's sound.
 * The lower tests use hand-built chunks whose results can be worked out on paper, while the higher
 * ones decode small videos made by make_video and judge loudness by RMS, since lossy codecs don't
 * return exact samples. The live tests point SDL at its disk driver and read back the raw floats
 * it wrote. That driver has to be chosen in the environment before a source is unmuted.
 */
#include "deck_sources/audio.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <thread>

#include "deck_sources/software.hpp"
#include "test_support/gpu.hpp"
#include "video_fixtures.hpp"

namespace deck_sources {
namespace {

using namespace deck_sources_test;
using audio::Chunk;
using deck_model::VideoPlayback;
using deck_model::VideoRange;
using Steady = std::chrono::steady_clock;

std::string tone_video() {
  // FFmpeg's sine source has an amplitude of 1/8, so volume=6 lifts it to a peak of 0.75 and an
  // RMS of about 0.53. The loudness limits of 0.3 and 0.1 further down depend on this.
  return make_video("tone.mp4",
                    "-f lavfi -i testsrc=size=64x48:rate=10:duration=3 -f lavfi -i "
                    "sine=frequency=440:sample_rate=44100:duration=3,volume=6 -c:v libx264 -preset ultrafast "
                    "-pix_fmt yuv420p -c:a aac -shortest");
}
// Silent for its first half second, loud after.
std::string gated_video() {
  // eval=frame makes FFmpeg work out the volume again for each audio frame. By default the
  // expression is evaluated once, and the gate at 0.5 s would never open.
  return make_video("gated.mp4",
                    "-f lavfi -i testsrc=size=64x48:rate=10:duration=2.5 -f lavfi -i "
                    "\"sine=frequency=440:sample_rate=48000:duration=2.5,volume='if(lt(t,0.5),0,6)':eval=frame\" "
                    "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest");
}
std::string opus_video() {
  // The tone is generated at 44.1 kHz although Opus decodes at 48 kHz, so a rate taken from the
  // source material would show up as a wrong number.
  return make_video("opus.webm",
                    "-f lavfi -i testsrc=size=64x48:rate=10:duration=1 -f lavfi -i "
                    "sine=frequency=440:sample_rate=44100:duration=1 -c:v libvpx-vp9 -deadline realtime -cpu-used 8 "
                    "-c:a libopus -shortest");
}

double rms(std::span<const float> values) {
  // An empty span counts as silence and avoids a division by zero.
  if (values.empty()) return 0.0;
  double sum = 0;
  for (float v : values) sum += double(v) * v;
  return std::sqrt(sum / double(values.size()));
}

TEST(AudioChunk, ChannelsMeetTheOutput) {
  // A chunk holds interleaved samples, a start time in seconds, a channel count and a rate. Four
  // values in two channels at 10 Hz are two frames, or 0.2 s.
  Chunk stereo{{0.2F, 0.6F, 0.2F, 0.6F}, 0.0, 2, 10};
  Chunk mono{{0.5F, 0.5F}, 0.0, 1, 10};
  Chunk surround{{0.1F, 0.2F, 0.3F, 0.4F, 0.5F, 0.6F, 0.1F, 0.2F, 0.3F, 0.4F, 0.5F, 0.6F}, 0.0, 6, 10};
  struct Case {
    const char* name;
    const Chunk* chunk;
    // c is the output channel asked for and n the number of output channels; an empty want means
    // the chunk has no sound at time t.
    std::uint32_t c, n;
    double t;
    std::optional<float> want;
  };
  // The surround frame averages to (0.1 + 0.2 + 0.3 + 0.4 + 0.5 + 0.6) / 6 = 0.35. The chunks
  // cover 0 to 0.2 s, so -0.01 and 0.21 fall just outside on either side.
  const Case cases[] = {
      {"stereo on mono is the average", &stereo, 0, 1, 0.05, 0.4F},
      {"stereo left", &stereo, 0, 2, 0.05, 0.2F},
      {"stereo right", &stereo, 1, 2, 0.05, 0.6F},
      {"mono on the right channel", &mono, 1, 2, 0.05, 0.5F},
      {"5.1 averages every channel", &surround, 1, 2, 0.05, 0.35F},
      {"before the chunk", &mono, 0, 2, -0.01, std::nullopt},
      {"after the chunk", &mono, 0, 2, 0.21, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = c.chunk->sample(c.c, c.n, c.t);
    // Comparing presence first, and stopping on a mismatch, makes it valid to dereference both
    // optionals below.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.name;
    if (got) {
      EXPECT_NEAR(*got, *c.want, 1e-6) << c.name;
    }
  }
  // Starts at 1.0 s with frames 0.1 s apart, so 1.025 lies a quarter of the way from 0 to 1. Two
  // frames at 10 Hz put the end at 1.2.
  Chunk ramp{{0.0F, 1.0F}, 1.0, 1, 10};
  EXPECT_NEAR(*ramp.sample(0, 2, 1.025), 0.25F, 1e-5);  // interpolated
  EXPECT_DOUBLE_EQ(ramp.end(), 1.2);
}

TEST(AudioChunk, NothingPlaysAfterTheRangeEnd) {
  audio::State state;
  state.range = VideoRange{0.0, 4.0};
  state.muted = false;
  state.clock.anchor = Steady::now();
  state.clock.time = 3.99;
  // 4800 samples at 8 kHz last 0.6 s, from 3.9 to 4.5. The data runs past the range end at 4.0, so
  // the silence must come from the range and not from a lack of samples.
  state.chunks.push_back(Chunk{std::vector<float>(4800, 0.5F), 3.9, 1, 8000});
  // The 9.0 filling is a value no sound here produces, which shows that the silent part is really
  // written and not left untouched.
  std::vector<float> out(48'000 / 10 * 2, 9.0F);  // 0.1 s of stereo at 48 kHz
  audio::fill_buffer(state, audio::OutputFormat::F32, out.data(), out.size() / 2, 2, 48'000, 0.0);
  // The first 10 ms (less the time since the anchor) sound, the rest is silent.
  EXPECT_NEAR(out[0], 0.5F, 1e-6);
  // From 3.99 to 4.0 is 10 ms, or 480 frames of two samples. Time passed since the anchor shortens
  // the audible part, so silence from this index on holds regardless.
  for (std::size_t i = 2 * 480; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0F) << "sample " << i;
  state.muted = true;
  std::vector<std::int16_t> muted(64, 7);
  audio::fill_buffer(state, audio::OutputFormat::I16, muted.data(), 32, 2, 48'000, 0.0);
  for (auto v : muted) EXPECT_EQ(v, 0);
  std::vector<std::uint16_t> unsigned_silence(8, 7);
  audio::fill_buffer(state, audio::OutputFormat::U16, unsigned_silence.data(), 4, 2, 48'000, 0.0);
  // Unsigned 16-bit audio is centred on 32768; writing zeros would be full negative deflection,
  // not silence.
  for (auto v : unsigned_silence) EXPECT_EQ(v, 32768);
}

TEST(AudioSessionTest, OpusPlaysAt48kHz) {
  const auto path = opus_video();
  DECK_SOURCES_REQUIRE_VIDEO(path);
  auto session = audio::AudioSession::open(software::Input::path_of(path));
  ASSERT_TRUE(session) << session.error().display();
  // The result and the pointer inside it are separate answers: a video without an audio track
  // opens successfully but yields a null session, as the silent file below shows.
  ASSERT_TRUE(*session);
  auto chunk = (*session)->next(nullptr);
  ASSERT_TRUE(chunk) << chunk.error().display();
  ASSERT_TRUE(*chunk);
  EXPECT_EQ((*chunk)->rate, 48'000u);
  const auto silent = make_video("silent.mp4",
                                 "-f lavfi -i testsrc=size=64x48:rate=10:duration=0.3 -c:v libx264 -preset ultrafast");
  DECK_SOURCES_REQUIRE_VIDEO(silent);
  auto none = audio::AudioSession::open(software::Input::path_of(silent));
  ASSERT_TRUE(none) << none.error().display();
  EXPECT_FALSE(*none);
}

audio::AudioClip clip_of(const std::string& path, double length, VideoPlayback playback) {
  audio::AudioClip clip{VideoRange{}, software::Input::path_of(path), stepped::Length(), playback};
  // The length is set by the caller and not read from the file, so a test can end a clip earlier
  // than its media does.
  clip.length.set(length);
  return clip;
}

TEST(ClipSound, ALoopingClipRestartsAtEachMultipleOfItsLength) {
  const auto path = gated_video();
  DECK_SOURCES_REQUIRE_VIDEO(path);
  auto reader = clip_of(path, 2.5, VideoPlayback::Loop).reader();
  // Six seconds of stereo at 48 kHz hold two full passes of the 2.5 s clip and the first second of
  // a third.
  std::vector<float> buffer(6 * 48'000 * 2, 0.0F);
  // In blocks, as an export writes.
  for (std::size_t at = 0; at < buffer.size(); at += 2048) {
    // 576,000 samples don't divide evenly by 2048, so the last block is just 512 samples long.
    const std::size_t n = std::min<std::size_t>(2048, buffer.size() - at);
    ASSERT_TRUE(reader.mix(std::span<float>(buffer).subspan(at, n)));
  }
  // Takes frame numbers and doubles them, because the buffer interleaves two channels.
  const auto window = [&](std::size_t from, std::size_t to) {
    return rms(std::span<const float>(buffer).subspan(2 * from, 2 * (to - from)));
  };
  struct Case {
    std::size_t from, to;
    bool loud;
  };
  // A pass is 120,000 frames and its first 24,000 are silent, so quiet stretches begin at 0,
  // 120,000 and 240,000. The windows stay at least 2,000 frames away from each change, which
  // leaves room for codec smearing at the edges.
  for (const Case c : {Case{2'000, 22'000, false}, Case{30'000, 118'000, true}, Case{122'000, 142'000, false},
                       Case{150'000, 238'000, true}, Case{242'000, 262'000, false}, Case{270'000, 286'000, true}}) {
    const double level = window(c.from, c.to);
    if (c.loud) {
      EXPECT_GT(level, 0.3) << "frames " << c.from << " to " << c.to;
    } else {
      EXPECT_LT(level, 0.02) << "frames " << c.from << " to " << c.to;
    }
  }
}

TEST(ClipSound, AOnceClipAddsNothingAfterItsLength) {
  const auto path = tone_video();
  DECK_SOURCES_REQUIRE_VIDEO(path);
  auto reader = clip_of(path, 1.0, VideoPlayback::Once).reader();
  // The buffer starts at 0.25 because mix adds to what is there. Past the clip's end the value
  // must survive exactly, so neither overwriting nor clearing would pass.
  std::vector<float> buffer(3 * 48'000 * 2, 0.25F);
  ASSERT_TRUE(reader.mix(buffer));
  // The 0.25 offset alone has an RMS of 0.25, so a level above 0.3 needs the tone on top of it.
  EXPECT_GT(rms(std::span<const float>(buffer).subspan(2 * 2'000, 2 * 40'000)), 0.3);
  for (std::size_t i = 2 * 48'000; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0.25F) << "sample " << i;
  EXPECT_TRUE(reader.done());
  EXPECT_EQ(clip_of("/a/b/tone.mp4", 1.0, VideoPlayback::Once).label(), "tone.mp4");
}

// Provides the GPU device and queue that polling a source needs, and stands in for the
// application's frame loop.
class VideoSound : public test_support::GpuTest {
 protected:
  VideoSound() : GpuTest("deck-sources sound") {}

  std::unique_ptr<audio::AudioVideo> open(const std::string& path) {
    auto video = software::SoftwareVideo::open_with_range(software::Input::path_of(path), VideoPlayback::Loop, {});
    if (!video) return nullptr;
    // Read before the video is moved into attach, after which the pointer is empty.
    auto length = (*video)->length();
    return audio::attach(std::move(*video), software::Input::path_of(path), VideoPlayback::Loop, length, {});
  }

  // Keeps polling about every 10 ms instead of sleeping through, so the source goes on advancing
  // while sound plays.
  void play_for(FrameSource& source, std::chrono::milliseconds time) {
    const auto end = Steady::now() + time;
    while (Steady::now() < end) {
      source.poll(device(), queue());
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
};

std::vector<float> read_floats(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first iterator stop the line from being parsed as a function
  // declaration.
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The file may still be growing while it is read; the integer division drops an incomplete float
  // at its end.
  std::vector<float> out(bytes.size() / 4);
  std::memcpy(out.data(), bytes.data(), out.size() * 4);
  return out;
}

TEST_F(VideoSound, UnmutedSoundReachesTheOutputAndMutedIsSilent) {
  const auto path = tone_video();
  DECK_SOURCES_REQUIRE_VIDEO(path);
  const std::string output = (fixture_folder() / "disk-output.raw").string();
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  ::setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
  auto source = open(path);
  ASSERT_TRUE(source);
  play_for(*source, std::chrono::milliseconds(100));
  // Linux limits thread names to 15 characters, which is why the name looks cut off.
  EXPECT_EQ(threads_named("deck-video-audi"), 0);  // muted: no thread yet
  source->set_muted(false);
  play_for(*source, std::chrono::milliseconds(1200));
  EXPECT_FALSE(source->audio_error()) << source->audio_error()->display();
  const auto loud = read_floats(output);
  ASSERT_GT(loud.size(), 48'000u);  // stereo float at 48 kHz: over half a second
  // The last 48,000 floats are the most recent half second, so the startup doesn't dilute the
  // level.
  EXPECT_GT(rms(std::span<const float>(loud).last(48'000)), 0.1);
  source->set_muted(true);
  // Lets sound that was already buffered before the mute reach the file before the silent part is
  // measured.
  play_for(*source, std::chrono::milliseconds(200));
  const std::size_t muted_from = read_floats(output).size();
  play_for(*source, std::chrono::milliseconds(500));
  const auto all = read_floats(output);
  // At least 0.1 s must have been added since then: the output keeps running and writes exact
  // zeros, rather than stopping.
  ASSERT_GT(all.size(), muted_from + 9'600);
  EXPECT_EQ(rms(std::span<const float>(all).subspan(muted_from)), 0.0);
  EXPECT_EQ(threads_named("deck-video-audi"), 1);  // muting keeps the thread
  source.reset();
  // Counted right after the reset, so destroying the source must end its thread before returning.
  EXPECT_EQ(threads_named("deck-video-audi"), 0);
  device().poll(gpu::Maintain::Wait);
}

TEST_F(VideoSound, MutingAndUnmutingInOneFrameLeavesOneThread) {
  const auto path = tone_video();
  DECK_SOURCES_REQUIRE_VIDEO(path);
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  ::setenv("SDL_DISKAUDIOFILE", (fixture_folder() / "disk-output-2.raw").c_str(), 1);
  auto source = open(path);
  ASSERT_TRUE(source);
  // No poll comes between these calls, so the thread must not be started twice by the two unmutes.
  source->set_muted(false);
  source->set_muted(true);
  source->set_muted(false);
  play_for(*source, std::chrono::milliseconds(200));
  EXPECT_EQ(threads_named("deck-video-audi"), 1);
  ASSERT_TRUE(source->audio_clip());
  EXPECT_EQ(source->audio_clip()->label(), "tone.mp4");
  source.reset();
  // A file without sound: the thread ends at once without an error.
  const auto silent = make_video("silent.mp4",
                                 "-f lavfi -i testsrc=size=64x48:rate=10:duration=0.3 -c:v libx264 -preset ultrafast");
  auto quiet = open(silent);
  ASSERT_TRUE(quiet);
  quiet->set_muted(false);
  play_for(*quiet, std::chrono::milliseconds(200));
  EXPECT_EQ(threads_named("deck-video-audi"), 0);
  EXPECT_FALSE(quiet->audio_error());
  device().poll(gpu::Maintain::Wait);
}

}  // namespace
}  // namespace deck_sources
