// The shared validated lavapipe device, named for the compositor's tests, and
// the same with a compositor.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "deck_comp/compositor.hpp"
#include "gpu/gpu.hpp"
#include "gpu/readback.hpp"
#include "test_support/gpu.hpp"

namespace deck_comp_test {

class GpuTest : public test_support::GpuTest {
 protected:
  GpuTest() : test_support::GpuTest("deck-comp test") {}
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

  // An sRGB render target the tests read back.
  gpu::Texture target_texture(std::uint32_t w, std::uint32_t h) {
    gpu::TextureDescriptor d;
    d.label = "test target";
    d.size = {w, h, 1};
    d.format = gpu::TextureFormat::Rgba8UnormSrgb;
    d.usage = gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc;
    auto t = device().create_texture(d);
    EXPECT_TRUE(t) << t.error().message;
    return *t;
  }

  std::optional<deck_comp::compositor::Compositor> comp;
};

}  // namespace deck_comp_test
