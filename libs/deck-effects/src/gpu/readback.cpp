#include "deck_effects/gpu/readback.hpp"

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

namespace deck_effects::gpu {

std::uint16_t to_half(float v) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
  const std::uint32_t sign = (bits >> 16) & 0x8000U;
  const std::uint32_t exponent = (bits >> 23) & 0xFFU;
  std::uint32_t mantissa = bits & 0x7FFFFFU;
  if (exponent == 0xFF) return static_cast<std::uint16_t>(sign | 0x7C00U | (mantissa ? 0x200U : 0U));
  const int e = static_cast<int>(exponent) - 127 + 15;
  if (e >= 31) return static_cast<std::uint16_t>(sign | 0x7C00U);  // too large: infinity
  if (e <= 0) {
    if (e < -10) return static_cast<std::uint16_t>(sign);
    mantissa |= 0x800000U;
    const int shift = 14 - e;
    std::uint32_t half = mantissa >> shift;
    const std::uint32_t rest = mantissa & ((1U << shift) - 1);
    const std::uint32_t midpoint = 1U << (shift - 1);
    if (rest > midpoint || (rest == midpoint && (half & 1U))) ++half;
    return static_cast<std::uint16_t>(sign | half);
  }
  std::uint32_t half = (static_cast<std::uint32_t>(e) << 10) | (mantissa >> 13);
  const std::uint32_t rest = mantissa & 0x1FFFU;
  if (rest > 0x1000U || (rest == 0x1000U && (half & 1U))) ++half;  // may carry into the exponent, as it should
  return static_cast<std::uint16_t>(sign | half);
}

float from_half(std::uint16_t h) {
  const std::uint32_t sign = (std::uint32_t{h} & 0x8000U) << 16;
  const std::uint32_t exponent = (h >> 10) & 0x1FU;
  const std::uint32_t mantissa = h & 0x3FFU;
  if (exponent == 0) {
    const float m = std::ldexp(static_cast<float>(mantissa), -24);
    return sign ? -m : m;
  }
  if (exponent == 31) return std::bit_cast<float>(sign | 0x7F800000U | (mantissa << 13));
  return std::bit_cast<float>(sign | ((exponent - 15 + 127) << 23) | (mantissa << 13));
}

std::pair<std::uint32_t, std::uint32_t> Readback::rows(::gpu::TextureFormat format, std::uint32_t width) {
  const std::uint32_t texel = format == ::gpu::TextureFormat::Rgba16Float ? 8 : 4;
  const std::uint32_t row = width * texel;
  return {row, ::gpu::padded_bytes_per_row(row)};
}

::gpu::Result<Readback> Readback::encode(const ::gpu::Device& device, ::gpu::CommandEncoder& encoder,
                                         const ::gpu::Texture& texture) {
  Readback r;
  const auto size = texture.size();
  r.width = size.width;
  r.height = size.height;
  r.depth = size.depth_or_array_layers;
  r.format = texture.format();
  std::tie(r.row_bytes, r.padded_row_bytes) = rows(r.format, r.width);
  auto buffer = device.create_buffer({"effect readback", std::uint64_t{r.padded_row_bytes} * r.height,
                                      ::gpu::BufferUsage::MapRead | ::gpu::BufferUsage::CopyDst, false});
  if (!buffer) return std::unexpected(buffer.error());
  r.buffer = *buffer;
  encoder.copy_texture_to_buffer({texture}, {r.buffer, {0, r.padded_row_bytes, r.height}}, {r.width, r.height, r.depth});
  return r;
}

void Readback::map(const MapSlot& slot) const {
  buffer.map_async(::gpu::MapMode::Read, [slot](::gpu::Result<void> result) {
    if (!slot->has_value()) slot->emplace(std::move(result));
  });
}

std::optional<cpu::Image> Readback::image() const {
  auto range = buffer.get_mapped_range();
  if (!range || range->size() < std::size_t{padded_row_bytes} * height) {
    buffer.unmap();
    return std::nullopt;
  }
  cpu::Image out(width, height);
  const bool half = format == ::gpu::TextureFormat::Rgba16Float;
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* row = range->data() + std::size_t{y} * padded_row_bytes;
    for (std::uint32_t x = 0; x < width; ++x) {
      cpu::Texel t{};
      if (half) {
        for (int c = 0; c < 4; ++c) {
          std::uint16_t h = 0;
          std::memcpy(&h, row + std::size_t{x} * 8 + c * 2, 2);
          t[c] = from_half(h);
        }
      } else {
        const std::uint8_t* p = row + std::size_t{x} * 4;
        const auto linear =
            cpu::k::srgb_to_linear({p[0] / 255.0F, p[1] / 255.0F, p[2] / 255.0F});
        t = {linear[0], linear[1], linear[2], p[3] / 255.0F};
      }
      out.set(x, y, t);
    }
  }
  buffer.unmap();
  return out;
}

PoolTex apply_readback(const ::gpu::Device& device, const ::gpu::Queue& queue, ::gpu::CommandEncoder& encoder,
                       TexturePool& pool, const Params& params, const EffectCtx& ctx, PoolTex input,
                       std::span<const std::optional<::gpu::TextureView>> images, const Poll& poll) {
  auto main = Readback::encode(device, encoder, input.texture);
  if (!main) return input;
  std::optional<Readback> fill;
  if (params.id() == "stroke" && std::round(params.get("fillStyle")) == 3 && !images.empty() && images[0]) {
    const ::gpu::Texture texture = images[0]->texture();
    const auto format = texture.format();
    const bool readable = format == ::gpu::TextureFormat::Rgba16Float || format == ::gpu::TextureFormat::Rgba8UnormSrgb;
    if (readable && (texture.usage() & ::gpu::TextureUsage::CopySrc) != 0) {
      if (auto made = Readback::encode(device, encoder, texture)) fill = std::move(*made);
    }
  }
  // Everything recorded so far goes to the GPU now; later work goes on.
  ::gpu::CommandEncoder old = std::exchange(encoder, device.create_command_encoder({"after effect readback"}));
  auto commands = old.finish();
  if (!commands) return input;
  queue.submit({*commands});
  const auto main_slot = std::make_shared<std::optional<::gpu::Result<void>>>();
  const auto fill_slot = std::make_shared<std::optional<::gpu::Result<void>>>();
  main->map(main_slot);
  if (fill) fill->map(fill_slot);
  const auto polled = poll ? poll(device) : device.poll(::gpu::Maintain::Wait);
  if (!polled || !main_slot->has_value() || !**main_slot) return input;
  auto image = main->image();
  if (!image) return input;
  std::vector<std::optional<cpu::Image>> inputs(1);
  if (fill && fill_slot->has_value() && **fill_slot) inputs[0] = fill->image();

  const cpu::Image result = cpu::apply_inputs(*image, params, ctx, inputs);
  if (result.pixels.size() != std::size_t{main->width} * main->height * main->depth) return input;
  std::vector<std::uint16_t> halves;
  halves.reserve(result.pixels.size() * 4);
  for (const auto& t : result.pixels)
    for (float c : t) halves.push_back(to_half(c));
  auto out = pool.acquire(device, main->width, main->height);
  if (!out) return input;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(halves.data());
  auto written = queue.write_texture({out->texture}, {bytes, halves.size() * 2}, {0, main->width * 8, main->height},
                                     {main->width, main->height, main->depth});
  if (!written) {
    pool.release(std::move(*out));
    return input;
  }
  pool.release(std::move(input));
  return std::move(*out);
}

}  // namespace deck_effects::gpu
