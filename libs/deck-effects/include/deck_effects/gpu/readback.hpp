// The read-back path: effects that only the CPU draws. The layer's work
// texture is copied into memory, the CPU kernel runs, and the result is
// uploaded into a new work texture. This submits everything recorded so far
// and blocks until the GPU has finished it; any failure on the way leaves
// the layer without the effect.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "deck_effects/context.hpp"
#include "deck_effects/cpu.hpp"
#include "deck_effects/desktop.hpp"
#include "deck_effects/gpu/texture_pool.hpp"
#include "deck_effects/params.hpp"
#include "gpu/gpu.hpp"

namespace deck_effects::gpu {

// IEEE half-precision conversions (round to nearest even).
std::uint16_t to_half(float v);
float from_half(std::uint16_t h);

// A channel of capacity one for a mapping result.
using MapSlot = std::shared_ptr<std::optional<::gpu::Result<void>>>;

// One pending copy of a texture into memory.
struct Readback {
  ::gpu::Buffer buffer;
  std::uint32_t width = 0, height = 0, depth = 1;
  std::uint32_t row_bytes = 0;         // width x 8 for rgba16float, x 4 for other formats
  std::uint32_t padded_row_bytes = 0;  // raised to a multiple of 256
  ::gpu::TextureFormat format = ::gpu::TextureFormat::Rgba16Float;

  // Row bytes of a texture of this format and width, and their padding.
  static std::pair<std::uint32_t, std::uint32_t> rows(::gpu::TextureFormat format, std::uint32_t width);
  // A buffer "effect readback" and the recorded copy of the whole texture.
  static ::gpu::Result<Readback> encode(const ::gpu::Device& device, ::gpu::CommandEncoder& encoder,
                                        const ::gpu::Texture& texture);
  // Asks for the mapping; its result lands in the slot.
  void map(const MapSlot& slot) const;
  // The mapped rows as a CPU image (8-bit sRGB texels become straight linear
  // colour), then unmaps. None when the range cannot be had.
  std::optional<cpu::Image> image() const;
};

// Blocks until the submitted work is done; tests stand in for the device's.
using Poll = std::function<::gpu::Result<bool>(const ::gpu::Device&)>;

// Submits the work so far (the encoder is replaced by one labelled "after
// effect readback"), reads `input` back, runs the CPU effect and uploads the
// result. Returns the input unchanged when any step fails.
PoolTex apply_readback(const ::gpu::Device& device, const ::gpu::Queue& queue, ::gpu::CommandEncoder& encoder,
                       TexturePool& pool, const Params& params, const EffectCtx& ctx, PoolTex input,
                       std::span<const std::optional<::gpu::TextureView>> images, const Poll& poll = {});

}  // namespace deck_effects::gpu
