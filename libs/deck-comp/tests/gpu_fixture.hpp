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

  std::optional<deck_comp::compositor::Compositor> comp;
};

}  // namespace deck_comp_test
