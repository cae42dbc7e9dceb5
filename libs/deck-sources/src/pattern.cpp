/*
 * Draws moving colour bars above a binary frame counter on the CPU and uploads them as a texture.
 * The frame number is the time since construction times fps, not a count of polls, so a slow
 * caller skips frames and the motion keeps its speed. poll returns nothing while that number is
 * unchanged; otherwise it renders, uploads and records statistics.
 */
#include "deck_sources/pattern.hpp"

#include <cmath>
#include <limits>

#include "util.hpp"

namespace deck_sources::pattern {

namespace {
constexpr std::uint8_t kBars[7][3] = {
    {235, 235, 235}, {235, 235, 16}, {16, 235, 235}, {16, 235, 16}, {235, 16, 235}, {235, 16, 16}, {16, 16, 235},
};
}  // namespace

// Sizes are raised to at least 1 because render computes n % w. NaN has its own case, as
// std::max(NaN, 0.1F) would return the NaN.
TestPattern::TestPattern(std::uint32_t width, std::uint32_t height, float fps)
    : width_(std::max(width, 1u)),
      height_(std::max(height, 1u)),
      fps_(std::isnan(fps) ? 0.1F : std::max(fps, 0.1F)),
      start_(std::chrono::steady_clock::now()) {}

void TestPattern::render(std::uint32_t w, std::uint32_t h, std::uint64_t n, std::vector<std::uint8_t>& pixels) {
  pixels.resize(std::size_t{w} * h * 4);
  const std::uint64_t counter_from = (7 * std::uint64_t{h}) / 8;
  // Reducing n first keeps the product from overflowing. Bars move 8 pixels a frame: w 1920 and n
  // 250 give 2000 % 1920 = 80.
  const std::uint64_t offset = ((n % w) * 8) % w;
  for (std::uint32_t y = 0; y < h; ++y) {
    std::uint8_t* row = pixels.data() + std::size_t{y} * w * 4;
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = row + std::size_t{x} * 4;
      if (y > counter_from) {
        // Sixteen slots show the low 16 bits of n, highest on the left. At w 1920 a slot is 120
        // pixels wide, so n = 5 lights x 1560 to 1679 and 1800 to 1919.
        const std::uint64_t bit = 15 - (16 * std::uint64_t{x}) / w;
        const std::uint8_t level = ((n >> bit) & 1) ? 255 : 20;
        p[0] = p[1] = p[2] = level;
      } else {
        const std::uint64_t bar = (((x + offset) % w) * 7) / w;
        p[0] = kBars[bar][0];
        p[1] = kBars[bar][1];
        p[2] = kBars[bar][2];
      }
      p[3] = 255;
    }
  }
}

std::string TestPattern::label() const {
  return "test pattern " + std::to_string(width_) + "x" + std::to_string(height_) + " @ " + detail::shortest(fps_) +
         " fps (CPU upload)";
}

std::optional<SourceTexture> TestPattern::poll(const gpu::Device& device, const gpu::Queue& queue) {
  if (!size_ok_) {
    const std::uint32_t limit = device.limits().max_texture_dimension_2d;
    if (std::uint64_t{width_} * height_ > 0x2000000 || width_ > limit || height_ > limit) {
      error_ = SourceError::failed("test pattern dimensions " + std::to_string(width_) + " × " +
                                   std::to_string(height_) + " exceed texture limits");
      return std::nullopt;
    }
    size_ok_ = true;
  }
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  const double frames = std::floor(elapsed * fps_);
  // Converting a double beyond the 64-bit range is undefined, so anything from 1.8e19, just under
  // 2^64, becomes the maximum.
  const std::uint64_t n = frames >= 1.8e19 ? std::numeric_limits<std::uint64_t>::max()
                                           : static_cast<std::uint64_t>(std::max(frames, 0.0));
  if (has_frame_ && n == last_index_) return std::nullopt;
  // Skipped frames count as produced: going from 10 to 13 adds 3.
  const std::uint64_t added = has_frame_ ? (n > last_index_ ? n - last_index_ : 0) : 1;
  stats_.produced = stats_.produced > std::numeric_limits<std::uint64_t>::max() - added
                        ? std::numeric_limits<std::uint64_t>::max()
                        : stats_.produced + added;
  last_index_ = n;
  has_frame_ = true;
  const auto upload_start = std::chrono::steady_clock::now();
  render(width_, height_, n, pixels_);
  if (auto ok = upload_.ensure(device, width_, height_, gpu::TextureFormat::Rgba8UnormSrgb, 0); !ok) {
    error_ = SourceError::failed(ok.error().message);
    return std::nullopt;
  }
  gpu::TexelCopyTextureInfo destination;
  destination.texture = upload_.texture();
  gpu::TexelCopyBufferLayout layout;
  layout.bytes_per_row = width_ * 4;
  layout.rows_per_image = height_;
  if (auto ok = queue.write_texture(destination, pixels_, layout, {width_, height_, 1}); !ok) {
    error_ = SourceError::failed(ok.error().message);
    return std::nullopt;
  }
  // Time since this frame was due: at 60 fps and 1.01 s, n is 60 and lateness 0.01 s.
  const double lateness = std::max(elapsed - static_cast<double>(n) / fps_, 0.0);
  stats_.record_import(std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now() - upload_start),
                       seconds_to_duration(lateness));
  const std::uint64_t generation = n == std::numeric_limits<std::uint64_t>::max() ? n : n + 1;
  return SourceTexture{generation, upload_.texture(), upload_.view(), width_, height_, true};
}

}  // namespace deck_sources::pattern
