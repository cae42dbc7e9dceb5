// Two small sources: the test pattern (moving colour bars over a binary
// frame counter, drawn on the CPU and uploaded whenever the frame index
// advances, paced by the wall clock and never a thread) and the idle
// placeholder, which shows nothing and never fails.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "deck_sources/source.hpp"

namespace deck_sources {

namespace pattern {

class TestPattern final : public FrameSource {
 public:
  // Sides raised to at least 1, fps to at least 0.1 (NaN gives 0.1).
  TestPattern(std::uint32_t width, std::uint32_t height, float fps);

  // Frame `index` into `pixels` (resized to width x height x 4).
  static void render(std::uint32_t width, std::uint32_t height, std::uint64_t index,
                     std::vector<std::uint8_t>& pixels);

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  float fps() const { return fps_; }

  std::string label() const override;
  std::optional<SourceTexture> poll(const gpu::Device& device, const gpu::Queue& queue) override;
  SourceStats stats() const override { return stats_; }
  std::optional<SourceError> error() const override { return error_; }

 private:
  std::uint32_t width_;
  std::uint32_t height_;
  float fps_;
  std::chrono::steady_clock::time_point start_;
  bool has_frame_ = false;
  std::uint64_t last_index_ = 0;
  std::vector<std::uint8_t> pixels_;
  UploadTexture upload_;
  SourceStats stats_;
  std::optional<SourceError> error_;
  bool size_ok_ = false;
};

}  // namespace pattern

class IdlePreview final : public FrameSource {
 public:
  std::string label() const override { return "live capture preview"; }
  std::optional<SourceTexture> poll(const gpu::Device&, const gpu::Queue&) override { return std::nullopt; }
  SourceStats stats() const override { return {}; }
  std::optional<SourceError> error() const override { return std::nullopt; }
};

}  // namespace deck_sources
