// A headless lavapipe device with the Khronos validation layer for one test;
// any validation message fails the test. Without a Vulkan device the test
// is skipped, except under CI where that is a failure.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include "deck_comp/compositor.hpp"
#include "gpu/gpu.hpp"
#include "gpu/readback.hpp"

namespace deck_comp_test {

// Points the Vulkan loader at Mesa's lavapipe when it is installed, unless
// the environment already names a driver.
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
    auto opened = gpu::open_headless(descriptor, "deck-comp test");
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

  std::optional<gpu::Headless> gpu;
};

// The device with a compositor drawing into sRGB targets.
class CompositorGpuTest : public GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    if (!gpu) return;
    auto made = deck_comp::compositor::Compositor::create(device(), queue(), gpu::TextureFormat::Rgba8UnormSrgb);
    ASSERT_TRUE(made) << made.error().message;
    comp.emplace(std::move(*made));
  }
  void TearDown() override {
    comp.reset();
    GpuTest::TearDown();
  }

  std::optional<deck_comp::compositor::Compositor> comp;
};

}  // namespace deck_comp_test
