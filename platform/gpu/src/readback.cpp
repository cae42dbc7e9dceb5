/*
 * Copies a texture back to the CPU as tightly packed rows and blocks until the GPU has finished.
 * The layout function works out the tight and the padded row size. The read then sizes a buffer
 * from them, submits a copy into it, maps it and drops the padding row by row.
 */
#include "gpu/readback.hpp"

#include <cstring>

namespace gpu {

Result<ReadbackLayout> readback_layout(TextureFormat format, std::uint32_t width, std::uint32_t height) {
  const auto texel = bytes_per_texel(format);
  if (!texel) return std::unexpected(Error{ErrorType::Validation, "plain colour format"});
  ReadbackLayout layout;
  layout.row_bytes = width * *texel;
  layout.padded_row_bytes = padded_bytes_per_row(layout.row_bytes);
  // Widened before the multiply: a padded row of 262144 bytes times 16384 rows is 4294967296, one
  // more than 32 bits can hold.
  layout.buffer_size = static_cast<std::uint64_t>(layout.padded_row_bytes) * height;
  return layout;
}

Result<std::vector<std::uint8_t>> read_texture(const Device& device, const Queue& queue, const Texture& texture) {
  const std::uint32_t width = texture.width(), height = texture.height();
  auto layout = readback_layout(texture.format(), width, height);
  if (!layout) return std::unexpected(layout.error());
  auto buffer = device.create_buffer(
      {"offscreen readback", layout->buffer_size, BufferUsage::MapRead | BufferUsage::CopyDst, false});
  if (!buffer) return std::unexpected(buffer.error());
  CommandEncoder encoder = device.create_command_encoder({"offscreen readback"});
  encoder.copy_texture_to_buffer({texture, 0, {}, TextureAspect::All},
                                 {*buffer, {0, layout->padded_row_bytes, height}}, {width, height, 1});
  auto commands = encoder.finish();
  if (!commands) return std::unexpected(commands.error());
  queue.submit({*commands});

  std::optional<Result<void>> mapped;
  buffer->map_async(MapMode::Read, [&](Result<void> result) { mapped = std::move(result); });
  // The callback writes to the local variable above, and this blocking poll is what lets it run
  // before the result is checked.
  if (auto polled = device.poll(Maintain::Wait); !polled) {
    return std::unexpected(Error{polled.error().type, "poll"});
  }
  if (!mapped || !*mapped) return std::unexpected(Error{ErrorType::Internal, "map readback"});
  auto range = buffer->get_mapped_range();
  if (!range) return std::unexpected(Error{range.error().type, "mapped range"});
  std::vector<std::uint8_t> out(static_cast<std::size_t>(layout->row_bytes) * height);
  // Source and target advance by different strides. If rows of 400 bytes were padded to 512, row 2
  // would be read at 1024 and written at 800.
  for (std::uint32_t y = 0; y < height; ++y) {
    std::memcpy(out.data() + static_cast<std::size_t>(y) * layout->row_bytes,
                range->data() + static_cast<std::size_t>(y) * layout->padded_row_bytes, layout->row_bytes);
  }
  buffer->unmap();
  return out;
}

}  // namespace gpu
