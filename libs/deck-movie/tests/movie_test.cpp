#include "deck_movie/movie.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_support/display.hpp"
#include "test_support/xvfb.hpp"

namespace {

namespace fs = std::filesystem;
using deck_movie::MovieWriter;

fs::path scratch(const std::string& name) {
  const fs::path dir = fs::temp_directory_path() / ("deck-movie-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir / name;
}

std::string probe(const fs::path& file, const std::string& stream, const std::string& entries) {
  return test_support::output_of("ffprobe -v error -select_streams " + stream + " -show_entries " +
                                 entries + " -of default=noprint_wrappers=1 '" + file.string() +
                                 "'");
}

// An RGBA frame of one colour, rows `stride` bytes apart (padding stays 0).
std::vector<std::uint8_t> frame(std::uint32_t width, std::uint32_t height, std::size_t stride,
                                std::array<std::uint8_t, 4> rgba) {
  std::vector<std::uint8_t> bytes(stride * height, 0);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x)
      for (int c = 0; c < 4; ++c) bytes[y * stride + x * 4 + static_cast<std::size_t>(c)] = rgba[c];
  return bytes;
}

std::vector<float> tone(std::size_t sample_frames) {
  std::vector<float> samples(2 * sample_frames);
  for (std::size_t i = 0; i < sample_frames; ++i) {
    const float v = (i / 50) % 2 == 0 ? 0.4F : -0.4F;  // a 480 Hz square wave
    samples[2 * i] = v;
    samples[2 * i + 1] = -v;
  }
  return samples;
}

TEST(MovieWriter, BitRateFollowsTheShorterSideAndTheRate) {
  struct Case {
    std::uint32_t width, height, fps;
    std::uint64_t want;
  };
  const Case cases[] = {
      {1920, 1080, 30, 10'000'000}, {1920, 1080, 60, 15'000'000}, {1280, 720, 30, 5'000'000},
      {1280, 720, 60, 7'500'000},   {3840, 2160, 60, 60'000'000}, {3840, 2160, 30, 40'000'000},
      {1080, 1920, 30, 10'000'000},  // portrait: the shorter side is the width
      {1920, 1082, 31, 60'000'000},
  };
  for (const auto& c : cases)
    EXPECT_EQ(deck_movie::bit_rate(c.width, c.height, c.fps), c.want)
        << c.width << "x" << c.height << "@" << c.fps;
}

TEST(MovieWriter, AudioRangesAdjoin) {
  struct Case {
    std::uint64_t frame;
    std::uint32_t fps;
    std::uint64_t start, end;
  };
  const Case cases[] = {
      {0, 30, 0, 1600},          {1, 30, 1600, 3200}, {0, 60, 0, 800},
      {299, 30, 478400, 480000}, {0, 0, 0, 48000},  // a rate of 0 counts as 1
      {2, 7, 13714, 20571},
  };
  for (const auto& c : cases)
    EXPECT_EQ(deck_movie::audio_range(c.frame, c.fps), std::make_pair(c.start, c.end))
        << c.frame << "@" << c.fps;
  // At an uneven rate every frame still starts where the last one ended.
  for (std::uint64_t f = 0; f < 100; ++f)
    EXPECT_EQ(deck_movie::audio_range(f, 7).second, deck_movie::audio_range(f + 1, 7).first) << f;
}

TEST(MovieWriter, SamplesAreClampedAndCutTowardZero) {
  struct Case {
    float sample;
    std::int16_t want;
  };
  const Case cases[] = {{1.5F, 32767}, {-2.0F, -32767}, {1.0F, 32767},
                        {0.5F, 16383}, {-0.5F, -16383}, {0.0F, 0}};
  for (const auto& c : cases) EXPECT_EQ(deck_movie::pcm16(c.sample), c.want) << c.sample;
}

TEST(MovieWriter, PartPathAppendsPart) {
  EXPECT_EQ(deck_movie::part_path("/a/b/movie.mp4"), fs::path("/a/b/movie.mp4.part"));
  EXPECT_EQ(deck_movie::part_path("movie"), fs::path("movie.part"));
}

TEST(MovieWriter, EncodersAreAvailable) { EXPECT_TRUE(deck_movie::available()); }

TEST(MovieWriter, RefusesSizesAndRates) {
  struct Case {
    std::uint32_t width, height, fps;
    const char* want;
  };
  const Case cases[] = {
      {1920, 1081, 30, "a movie cannot be 1920 × 1081 pixels"},
      {0, 720, 30, "a movie cannot be 0 × 720 pixels"},
      {1279, 720, 30, "a movie cannot be 1279 × 720 pixels"},
      {1280, 720, 0, "a movie needs a frame rate"},
  };
  const fs::path path = scratch("refused.mp4");
  for (const auto& c : cases) {
    auto writer = MovieWriter::create_with_sound(path, c.width, c.height, c.fps, false);
    ASSERT_FALSE(writer) << c.want;
    EXPECT_EQ(writer.error(), c.want);
    EXPECT_FALSE(fs::exists(deck_movie::part_path(path))) << c.want;
  }
}

TEST(MovieWriter, FramesMustHoldTheirRows) {
  auto writer = MovieWriter::create_with_sound(scratch("rows.mp4"), 64, 48, 30, false);
  ASSERT_TRUE(writer) << writer.error();
  struct Case {
    std::size_t stride, length;
    bool ok;
  };
  const Case cases[] = {
      {256, 256 * 48, true},
      {320, 320 * 47 + 256, true},  // padded rows: the last row need only hold its pixels
      {320, 320 * 47 + 255, false},
      {252, 252 * 48 + 4, false},  // a row shorter than its pixels
  };
  for (const auto& c : cases) {
    const std::uint64_t before = writer->frames();
    std::vector<std::uint8_t> bytes(c.length, 128);
    auto done = writer->append(bytes, c.stride);
    EXPECT_EQ(done.has_value(), c.ok) << c.stride << " " << c.length;
    EXPECT_EQ(writer->frames(), before + (c.ok ? 1 : 0));
    if (!c.ok && !done) {
      EXPECT_EQ(done.error(), "a frame of " + std::to_string(c.length) + " bytes (" +
                                  std::to_string(c.stride) + " a row) is not 64 × 48 pixels");
    }
  }
}

TEST(MovieWriter, NoFramesLeavesNoFile) {
  const fs::path path = scratch("empty.mp4");
  auto writer = MovieWriter::create_with_sound(path, 64, 48, 30, true);
  ASSERT_TRUE(writer) << writer.error();
  EXPECT_TRUE(fs::exists(deck_movie::part_path(path)));
  auto done = std::move(*writer).finish();
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), "the movie has no frames");
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(fs::exists(deck_movie::part_path(path)));
}

TEST(MovieWriter, DroppingRemovesThePartAndKeepsTheDestination) {
  const fs::path path = scratch("dropped.mp4");
  { std::ofstream(path) << "earlier movie"; }
  {
    auto writer = MovieWriter::create_with_sound(path, 64, 48, 30, false);
    ASSERT_TRUE(writer) << writer.error();
    const auto bytes = frame(64, 48, 256, {10, 20, 30, 255});
    ASSERT_TRUE(writer->append(bytes, 256));
  }
  EXPECT_FALSE(fs::exists(deck_movie::part_path(path)));
  std::ifstream in(path);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "earlier movie");
}

TEST(MovieWriter, ALeftoverPartIsRemovedFirst) {
  const fs::path path = scratch("leftover.mp4");
  const fs::path part = deck_movie::part_path(path);
  { std::ofstream(part) << std::string(1 << 20, 'x'); }
  auto writer = MovieWriter::create_with_sound(path, 64, 48, 30, false);
  ASSERT_TRUE(writer) << writer.error();
  const auto bytes = frame(64, 48, 256, {0, 0, 0, 255});
  ASSERT_TRUE(writer->append(bytes, 256));
  ASSERT_TRUE(std::move(*writer).finish());
  EXPECT_FALSE(fs::exists(part));
  ASSERT_TRUE(fs::exists(path));
  EXPECT_LT(fs::file_size(path), std::uintmax_t{1} << 20) << "the old bytes are gone";
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
      << "as private as every exported file";
  std::ifstream in(path, std::ios::binary);
  std::string head(8, '\0');
  in.read(head.data(), 8);
  EXPECT_EQ(head.substr(4), "ftyp");
}

class MovieFile : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::require_tool("ffprobe")) GTEST_SKIP();
  }
};

TEST_F(MovieFile, VideoIsHighProfileBt709InLimitedRange) {
  const fs::path path = scratch("colour.mp4");
  constexpr std::uint32_t kFrames = 130;
  {
    auto writer = MovieWriter::create_with_sound(path, 320, 240, 30, false);
    ASSERT_TRUE(writer) << writer.error();
    const std::size_t stride = 320 * 4 + 64;  // padded rows
    for (std::uint32_t i = 0; i < kFrames; ++i) {
      const auto bytes = frame(320, 240, stride, {200, 40, static_cast<std::uint8_t>(i), 255});
      auto done = writer->append(bytes, stride);
      ASSERT_TRUE(done) << done.error();
    }
    auto done = std::move(*writer).finish();
    ASSERT_TRUE(done) << done.error();
  }
  EXPECT_FALSE(fs::exists(deck_movie::part_path(path)));
  const std::string video =
      probe(path, "v:0",
            "stream=codec_name,profile,pix_fmt,color_range,color_space,color_transfer,"
            "color_primaries,r_frame_rate,nb_frames,width,height");
  for (const char* want : {"codec_name=h264", "profile=High", "pix_fmt=yuv420p", "color_range=tv",
                           "color_space=bt709", "color_transfer=bt709", "color_primaries=bt709",
                           "r_frame_rate=30/1", "nb_frames=130", "width=320", "height=240"})
    EXPECT_NE(video.find(want), std::string::npos) << want << " in\n" << video;
  EXPECT_EQ(probe(path, "a", "stream=codec_name"), "") << "a silent movie has no sound track";

  // Key frames at most two seconds (60 frames) apart, the first one first.
  std::istringstream frames(test_support::output_of(
      "ffprobe -v error -select_streams v:0 -show_entries frame=key_frame -of csv=p=0 '" +
      path.string() + "'"));
  std::vector<long> keys;
  std::string line;
  long count = 0;
  while (std::getline(frames, line)) {
    if (line.empty()) continue;
    if (line[0] == '1') keys.push_back(count);
    ++count;
  }
  EXPECT_EQ(count, kFrames);
  ASSERT_FALSE(keys.empty());
  EXPECT_EQ(keys.front(), 0);
  keys.push_back(kFrames);
  for (std::size_t i = 1; i < keys.size(); ++i)
    EXPECT_LE(keys[i] - keys[i - 1], 60) << "after " << keys[i - 1];

  // The colour comes back: decoded with the file's own tags, red stays red.
  const std::string rgb = test_support::output_of(
      "ffmpeg -v error -nostdin -i '" + path.string() +
      "' -frames:v 1 -vf scale=in_color_matrix=bt709:in_range=tv -f rawvideo -pix_fmt rgb24 -");
  ASSERT_EQ(rgb.size(), 320u * 240u * 3u);
  const std::size_t centre = (120 * 320 + 160) * 3;
  EXPECT_NEAR(static_cast<unsigned char>(rgb[centre]), 200, 8);
  EXPECT_NEAR(static_cast<unsigned char>(rgb[centre + 1]), 40, 8);
  EXPECT_NEAR(static_cast<unsigned char>(rgb[centre + 2]), 0, 8);
}

TEST_F(MovieFile, SoundIsAacStereoAt48kHz) {
  const fs::path path = scratch("sound.mp4");
  constexpr std::uint64_t kFrames = 90;
  {
    auto writer = MovieWriter::create_with_sound(path, 128, 72, 30, true);
    ASSERT_TRUE(writer) << writer.error();
    EXPECT_TRUE(writer->has_sound());
    const auto bytes = frame(128, 72, 512, {0, 120, 0, 255});
    for (std::uint64_t i = 0; i < kFrames; ++i) {
      ASSERT_TRUE(writer->append(bytes, 512));
      const auto [start, end] = deck_movie::audio_range(i, 30);
      auto samples = tone(end - start);
      samples.push_back(0.9F);  // an odd trailing sample is ignored
      auto done = writer->append_audio(samples);
      ASSERT_TRUE(done) << done.error();
    }
    auto done = std::move(*writer).finish();
    ASSERT_TRUE(done) << done.error();
  }
  const std::string audio =
      probe(path, "a:0", "stream=codec_name,sample_rate,channels,bit_rate:stream=duration");
  for (const char* want : {"codec_name=aac", "sample_rate=48000", "channels=2"})
    EXPECT_NE(audio.find(want), std::string::npos) << want << " in\n" << audio;
  const auto rate = audio.find("bit_rate=");
  ASSERT_NE(rate, std::string::npos) << audio;
  const long bits = std::stol(audio.substr(rate + 9));
  EXPECT_NEAR(bits, 160000, 40000) << audio;
  const auto duration = audio.find("duration=");
  ASSERT_NE(duration, std::string::npos) << audio;
  EXPECT_NEAR(std::stod(audio.substr(duration + 9)), 3.0, 0.05)
      << "three seconds of sound for 90 frames";
}

}  // namespace
