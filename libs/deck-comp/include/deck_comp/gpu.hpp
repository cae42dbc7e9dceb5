// Offscreen rendering: a GPU device of its own, without a window, that
// composites one slide at a time into an sRGB texture and reads the pixels
// back into memory (exports, stills, thumbnails). It shares nothing with a
// window's compositor; the compositor handed to it must have been made with
// its device (best with output format rgba8unorm-srgb, so its pipelines are
// built up front). Every call blocks the calling thread until the GPU is done.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "deck_comp/compositor.hpp"
#include "deck_model/deck.hpp"
#include "gpu/gpu.hpp"

namespace deck_comp::offscreen {

// 8-bit RGBA, rows top to bottom, packed without padding.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> bytes{};
};

class Gpu {
 public:
  // Instance settings from the environment (GPU_VALIDATION).
  static std::expected<Gpu, std::string> try_new();
  // The highest-performance adapter there is: a discrete or integrated GPU
  // before a CPU one, which is still taken when it is the only device.
  // Errors: "requesting GPU adapter failed: {}", "requesting GPU device
  // failed: {}".
  static std::expected<Gpu, std::string> try_new_with(const gpu::InstanceDescriptor& descriptor);

  const gpu::AdapterInfo& adapter_info() const { return info_; }
  const gpu::Instance& instance() const { return instance_; }
  const gpu::Device& device() const { return device_; }
  const gpu::Queue& queue() const { return queue_; }

  // The slide in a fresh "offscreen target" of width x height at density
  // width / slide width. The slide's composite key is forgotten first: a
  // fresh texture always needs the draw, even when the slide is unchanged.
  std::expected<RgbaImage, std::string> render(compositor::Compositor& compositor,
                                               const deck_model::Slide& slide, std::uint32_t width,
                                               std::uint32_t height) const;
  // Composites into a persistent target and submits; false when the slide
  // did not change since its last composite into it (nothing drawn).
  bool render_into(compositor::Compositor& compositor, const deck_model::Slide& slide,
                   const gpu::Texture& target, const gpu::TextureView& view) const;
  // Mip 0 of the texture (copy-source usage), rows packed without padding.
  // A failure names the step ("map readback", "poll", "mapped range") or
  // "plain colour format".
  std::expected<std::vector<std::uint8_t>, std::string> read_bytes(
      const gpu::Texture& texture) const;

 private:
  Gpu() = default;
  gpu::AdapterInfo info_{};
  gpu::Instance instance_{};
  gpu::Adapter adapter_{};
  gpu::Device device_{};
  gpu::Queue queue_{};
};

// Pixels per slide unit when a slide `slide_width` wide fills a target
// `target_width` wide; 1 for a slide without a usable width.
float render_density(std::uint32_t target_width, float slide_width);

}  // namespace deck_comp::offscreen
