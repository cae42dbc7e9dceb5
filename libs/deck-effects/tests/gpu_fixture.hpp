// The shared validated lavapipe device, with helpers that move CPU images in
// and out of work textures.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "deck_effects/cpu.hpp"
#include "deck_effects/gpu/readback.hpp"
#include "deck_effects/gpu/texture_pool.hpp"
#include "gpu/gpu.hpp"
#include "gpu/readback.hpp"
#include "test_support/gpu.hpp"

namespace deck_effects_test {

class GpuTest : public test_support::GpuTest {
 protected:
  GpuTest() : test_support::GpuTest("deck-effects test") {}

  // A pool texture holding the image as half floats.
  deck_effects::gpu::PoolTex upload(deck_effects::gpu::TexturePool& pool, const deck_effects::cpu::Image& image) {
    auto tex = pool.acquire(device(), image.width, image.height);
    EXPECT_TRUE(tex) << tex.error().message;
    std::vector<std::uint16_t> halves;
    for (const auto& t : image.pixels)
      for (float c : t) halves.push_back(deck_effects::gpu::to_half(c));
    auto written = queue().write_texture({tex->texture}, {reinterpret_cast<const std::uint8_t*>(halves.data()), halves.size() * 2},
                                         {0, image.width * 8, image.height}, {image.width, image.height, 1});
    EXPECT_TRUE(written);
    return std::move(*tex);
  }

  deck_effects::cpu::Image download(const gpu::Texture& texture) {
    auto bytes = gpu::read_texture(device(), queue(), texture);
    EXPECT_TRUE(bytes) << bytes.error().message;
    deck_effects::cpu::Image out(texture.width(), texture.height());
    if (!bytes) return out;
    for (std::size_t i = 0; i < out.pixels.size(); ++i)
      for (int c = 0; c < 4; ++c) {
        std::uint16_t h = 0;
        std::memcpy(&h, bytes->data() + i * 8 + c * 2, 2);
        out.pixels[i][c] = deck_effects::gpu::from_half(h);
      }
    return out;
  }

  // The image as the GPU holds it: every channel rounded to a half float.
  static deck_effects::cpu::Image halved(deck_effects::cpu::Image image) {
    for (auto& t : image.pixels)
      for (float& c : t) c = deck_effects::gpu::from_half(deck_effects::gpu::to_half(c));
    return image;
  }
};

}  // namespace deck_effects_test
