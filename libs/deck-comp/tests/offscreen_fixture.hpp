// An offscreen `Gpu` on lavapipe with the Khronos validation layer and a
// compositor made for it; any validation message fails the test. Without a
// Vulkan device the test is skipped, except under CI where that is a failure.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "deck_comp/compositor.hpp"
#include "deck_comp/gpu.hpp"
#include "gpu_fixture.hpp"
#include "test_support/gpu.hpp"
#include "test_support/xvfb.hpp"

namespace deck_comp_test {

using Rgba = std::array<int, 4>;

// The offscreen device and its compositor, opened in a test's SetUp and
// closed in its TearDown (a helper, so that fixtures with other bases can
// hold one too).
struct OffscreenDevice {
  std::optional<deck_comp::offscreen::Gpu> gpu;
  std::optional<deck_comp::compositor::Compositor> comp;

  void open() {
    test_support::use_lavapipe();
    gpu::InstanceDescriptor descriptor;
    descriptor.validation = true;
    auto opened = deck_comp::offscreen::Gpu::try_new_with(descriptor);
    if (!opened) {
      if (test_support::under_ci()) FAIL() << opened.error();
      GTEST_SKIP() << "no Vulkan device with the validation layer: " << opened.error();
    }
    gpu.emplace(std::move(*opened));
    auto made = deck_comp::compositor::Compositor::create(gpu->device(), gpu->queue(),
                                                          gpu::TextureFormat::Rgba8UnormSrgb);
    ASSERT_TRUE(made) << made.error().message;
    comp.emplace(std::move(*made));
  }

  void close() {
    if (!gpu) return;
    comp.reset();
    auto instance = gpu->instance();
    gpu.reset();
    test_support::expect_no_validation_messages(instance);
  }
};

class OffscreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device.open();
    gpu = device.gpu ? &*device.gpu : nullptr;
    comp = device.comp ? &*device.comp : nullptr;
  }
  void TearDown() override { device.close(); }

  OffscreenDevice device;
  deck_comp::offscreen::Gpu* gpu = nullptr;
  deck_comp::compositor::Compositor* comp = nullptr;
};

// Writes the picture when TSR_RENDER_DIR names a folder, so a person can
// look at what a test saw.
inline void keep(const deck_comp::offscreen::RgbaImage& image, const std::string& name) {
  const char* folder = std::getenv("TSR_RENDER_DIR");
  if (folder == nullptr || *folder == '\0') return;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = image.width;
  png.height = image.height;
  png.format = PNG_FORMAT_RGBA;
  const auto path = (std::filesystem::path(folder) / (name + ".png")).string();
  EXPECT_NE(png_image_write_to_file(&png, path.c_str(), 0, image.bytes.data(), 0, nullptr), 0) << path;
}

// A PNG file of one colour, encoded with libpng.
inline std::vector<std::uint8_t> flat_png(std::uint32_t w, std::uint32_t h, Rgba colour) {
  std::vector<std::uint8_t> rgba;
  rgba.reserve(std::size_t{w} * h * 4);
  for (std::uint32_t i = 0; i < w * h; ++i)
    for (const int c : colour) rgba.push_back(static_cast<std::uint8_t>(c));
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  EXPECT_NE(png_image_write_get_memory_size(image, size, 0, rgba.data(), 0, nullptr), 0)
      << image.message;
  std::vector<std::uint8_t> out(size);
  EXPECT_NE(png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr), 0)
      << image.message;
  out.resize(size);
  return out;
}

inline Rgba pixel(const deck_comp::offscreen::RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  const std::size_t i = (std::size_t{y} * image.width + x) * 4;
  return {image.bytes[i], image.bytes[i + 1], image.bytes[i + 2], image.bytes[i + 3]};
}

inline bool near(const Rgba& got, const Rgba& want, int tolerance) {
  for (int c = 0; c < 4; ++c)
    if (std::abs(got[c] - want[c]) > tolerance) return false;
  return true;
}

inline std::string text(const Rgba& c) {
  return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) +
         ", " + std::to_string(c[3]) + ")";
}

}  // namespace deck_comp_test
