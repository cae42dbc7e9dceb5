// A headless app on lavapipe with the Khronos validation layer, for tests
// that draw through the render world into textures and read them back. Any
// validation message fails the test when it ends. Without a Vulkan device
// the test is skipped, except under CI where that is a failure.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>

#include "ecs/app.hpp"
#include "gpu/gpu.hpp"
#include "test_support/region.hpp"
#include "window/render.hpp"
#include "window/screenshot.hpp"

namespace test_support {

class RenderAppTest : public ::testing::Test {
 public:
  // Lavapipe with validation, the render world, the window plugin without a
  // primary window and the headless device. The test's own plugins follow,
  // then `require_device`.
  void add_headless_gpu();
  // The same with the time plugin first, at steady 1/60 s frames, and the
  // frame counter after: for tests whose drawing follows time.
  void add_headless_gpu_with_steady_frames();
  // The device, with its validation layer on. False when the test was
  // skipped (no device; failed under CI) or failed; the caller's SetUp then
  // returns.
  bool require_device();
  // Waits for the device, then fails the test on every validation message.
  void TearDown() override;

  // A texture to draw into, read back and sample. sRGB, as the 3D view draws;
  // the UI draws encoded values into plain unorm ones, as into a window's frame.
  gpu::Texture target(std::uint32_t width, std::uint32_t height,
                      gpu::TextureFormat format = gpu::TextureFormat::Rgba8UnormSrgb);
  // The texture's pixels, saved as `name`.png in the test's folder. Kept as
  // long as the fixture, so a `pic` of them (which only views them) stays valid.
  const window::Image& read(const gpu::Texture& texture, const std::string& name);
  // The texture's pixels, neither saved nor kept.
  window::Image pixels(const gpu::Texture& texture);
  static Picture pic(const window::Image& image) { return {image.width, image.height, image.rgba}; }

  ecs::App app;
  const window::RenderDevice* device = nullptr;
  std::deque<window::Image> shots;
};

}  // namespace test_support
