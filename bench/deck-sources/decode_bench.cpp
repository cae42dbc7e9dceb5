// Decoding and uploading 1080p H.264 against real time: every iteration
// decodes a two-second 1920 x 1080 30 fps clip (made by the ffmpeg command
// at start-up, never committed) with the software session's worker threads
// and uploads each picture through the reusable upload texture, waiting for
// the GPU at the end. `x_real_time` is the clip's media length over the
// wall time it took in this run; the goal is at least 1.5.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "deck_sources/software.hpp"
#include "gpu/gpu.hpp"

namespace {

constexpr double kSeconds = 2.0;

// Removed when the benchmark ends.
struct Clip {
  std::string path;
  ~Clip() {
    if (!path.empty()) std::filesystem::remove(path);
  }
};

std::string clip() {
  static const Clip made{[] {
    const auto p = std::filesystem::temp_directory_path() / ("deck-sources-bench-" + std::to_string(::getpid()) + ".mp4");
    const std::string command =
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=2 "
        "-c:v libx264 -preset veryfast -pix_fmt yuv420p '" + p.string() + "' > /dev/null 2>&1";
    return std::system(command.c_str()) == 0 ? p.string() : std::string();
  }()};
  return made.path;
}

void BM_DecodeUpload1080p(benchmark::State& state) {
  const auto path = clip();
  if (path.empty()) return state.SkipWithError("ffmpeg could not make the clip");
  auto headless = gpu::open_headless({}, "deck-sources bench");
  if (!headless) return state.SkipWithError(headless.error().message.c_str());
  const int threads = deck_sources::software::decoder_threads(std::thread::hardware_concurrency());
  double wall = 0.0;
  std::uint64_t frames = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto session = deck_sources::software::Session::open(deck_sources::software::Input::path_of(path), threads);
    if (!session) return state.SkipWithError(session.error().display().c_str());
    deck_sources::UploadTexture texture;
    std::atomic<bool> stop{false};
    while (true) {
      auto next = session->next(stop);
      if (!next) return state.SkipWithError(next.error().display().c_str());
      if (!*next) break;
      auto uploaded = deck_sources::software::upload((*next)->picture, texture, headless->device, headless->queue, 1);
      if (!uploaded) return state.SkipWithError(uploaded.error().display().c_str());
      headless->queue.submit({});
      ++frames;
    }
    (void)headless->device.poll(gpu::Maintain::Wait);
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["x_real_time"] = wall > 0 ? kSeconds * double(state.iterations()) / wall : 0.0;
  state.counters["frames"] = double(frames) / double(state.iterations());
}
BENCHMARK(BM_DecodeUpload1080p)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
