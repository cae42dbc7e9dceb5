// Encoding a movie against the ffmpeg program: every iteration writes 300
// synthetic 1280 x 720 RGBA frames (30 distinct pictures, cycled) at 30 fps
// through the movie writer, then pipes the same raw frames into the `ffmpeg`
// command with the same settings (libx264 High, 5 Mbit/s, a key frame every
// 60 frames, BT.709 in limited range, MP4). `x_ffmpeg` is the writer's
// frames per second over ffmpeg's in this run; the goal is at least 0.8.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "deck_movie/movie.hpp"

namespace {

constexpr std::uint32_t kWidth = 1280, kHeight = 720, kFps = 30, kFrames = 300, kDistinct = 30;

// A gradient that moves and changes hue from frame to frame, so the encoder
// has real motion to code.
const std::vector<std::vector<std::uint8_t>>& pictures() {
  static const auto made = [] {
    std::vector<std::vector<std::uint8_t>> out(kDistinct, std::vector<std::uint8_t>(std::size_t{kWidth} * kHeight * 4));
    for (std::uint32_t f = 0; f < kDistinct; ++f)
      for (std::uint32_t y = 0; y < kHeight; ++y)
        for (std::uint32_t x = 0; x < kWidth; ++x) {
          auto* p = &out[f][(std::size_t{y} * kWidth + x) * 4];
          p[0] = static_cast<std::uint8_t>(x + 8 * f);
          p[1] = static_cast<std::uint8_t>(y + 4 * f);
          p[2] = static_cast<std::uint8_t>((x ^ y) + 16 * f);
          p[3] = 255;
        }
    return out;
  }();
  return made;
}

std::filesystem::path scratch(const char* name) {
  return std::filesystem::temp_directory_path() / ("deck-movie-bench-" + std::to_string(::getpid()) + "-" + name);
}

double writer_seconds() {
  const auto path = scratch("writer.mp4");
  const auto start = std::chrono::steady_clock::now();
  auto writer = deck_movie::MovieWriter::create_with_sound(path, kWidth, kHeight, kFps, false);
  if (!writer) return -1.0;
  for (std::uint32_t i = 0; i < kFrames; ++i)
    if (!writer->append(pictures()[i % kDistinct], std::size_t{kWidth} * 4)) return -1.0;
  if (!std::move(*writer).finish()) return -1.0;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::filesystem::remove(path);
  return seconds;
}

double ffmpeg_seconds() {
  const auto path = scratch("ffmpeg.mp4");
  const std::string command =
      "ffmpeg -nostdin -hide_banner -loglevel error -y -f rawvideo -pix_fmt rgba -s 1280x720 -r 30 -i - "
      "-vf scale=out_color_matrix=bt709:out_range=tv -pix_fmt yuv420p -c:v libx264 -profile:v high -b:v 5M -g 60 "
      "-color_primaries bt709 -color_trc bt709 -colorspace bt709 -color_range tv -f mp4 '" + path.string() + "'";
  const auto start = std::chrono::steady_clock::now();
  FILE* pipe = ::popen(command.c_str(), "w");
  if (pipe == nullptr) return -1.0;
  for (std::uint32_t i = 0; i < kFrames; ++i) {
    const auto& picture = pictures()[i % kDistinct];
    if (std::fwrite(picture.data(), 1, picture.size(), pipe) != picture.size()) {
      ::pclose(pipe);
      return -1.0;
    }
  }
  if (::pclose(pipe) != 0) return -1.0;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::filesystem::remove(path);
  return seconds;
}

void BM_EncodeAgainstFfmpeg720p(benchmark::State& state) {
  (void)pictures();
  double ours = 0.0, theirs = 0.0;
  for (auto _ : state) {
    const double a = writer_seconds();
    if (a < 0) return state.SkipWithError("the movie writer failed");
    state.PauseTiming();
    const double b = ffmpeg_seconds();
    state.ResumeTiming();
    if (b < 0) return state.SkipWithError("the ffmpeg command failed");
    ours += a;
    theirs += b;
  }
  const double n = double(state.iterations()) * kFrames;
  state.counters["fps"] = ours > 0 ? n / ours : 0.0;
  state.counters["ffmpeg_fps"] = theirs > 0 ? n / theirs : 0.0;
  state.counters["x_ffmpeg"] = ours > 0 && theirs > 0 ? theirs / ours : 0.0;
}
BENCHMARK(BM_EncodeAgainstFfmpeg720p)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
