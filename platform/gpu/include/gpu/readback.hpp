// Reading a texture back into memory: one copy into a mappable buffer with
// rows padded to 256 bytes, a map, a blocking poll, and the rows packed
// again. A failure names the step that failed ("map readback", "poll",
// "mapped range"), or "plain colour format" for formats without a copy
// layout.
#pragma once

#include <cstdint>
#include <vector>

#include "gpu/gpu.hpp"

namespace gpu {

struct ReadbackLayout {
  std::uint32_t row_bytes = 0;         // width x bytes per texel
  std::uint32_t padded_row_bytes = 0;  // row_bytes rounded up to 256
  std::uint64_t buffer_size = 0;       // padded_row_bytes x height
};

Result<ReadbackLayout> readback_layout(TextureFormat format, std::uint32_t width, std::uint32_t height);

// Mip level 0, layer 0 of `texture` (which needs copy-source usage), rows
// packed without padding: width x height x bytes per texel bytes.
Result<std::vector<std::uint8_t>> read_texture(const Device& device, const Queue& queue, const Texture& texture);

}  // namespace gpu
