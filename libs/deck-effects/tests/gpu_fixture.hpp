// A headless lavapipe device with the Khronos validation layer for one test;
// any validation message fails the test. Without a Vulkan device the test
// is skipped, except under CI where that is a failure. Helpers move CPU
// images in and out of work textures.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "deck_effects/cpu.hpp"
#include "deck_effects/gpu/readback.hpp"
#include "deck_effects/gpu/texture_pool.hpp"
#include "gpu/gpu.hpp"
#include "gpu/readback.hpp"

namespace deck_effects_test {

inline void use_lavapipe() {
  const char* icd = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";
  if (std::filesystem::exists(icd)) {
    setenv("VK_DRIVER_FILES", icd, 0);
    setenv("VK_ICD_FILENAMES", icd, 0);
  }
}

class GpuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    use_lavapipe();
    gpu::InstanceDescriptor descriptor;
    descriptor.validation = true;
    auto opened = gpu::open_headless(descriptor, "deck-effects test");
    if (!opened) {
      if (std::getenv("CI") != nullptr) FAIL() << opened.error().message;
      GTEST_SKIP() << "no Vulkan device with the validation layer: " << opened.error().message;
    }
    gpu.emplace(std::move(*opened));
  }

  void TearDown() override {
    if (!gpu) return;
    auto instance = gpu->instance;
    gpu.reset();
    for (const auto& message : instance.take_validation_messages()) ADD_FAILURE() << "validation: " << message;
  }

  gpu::Device& device() { return gpu->device; }
  gpu::Queue& queue() { return gpu->queue; }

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

  std::optional<gpu::Headless> gpu;
};

}  // namespace deck_effects_test
