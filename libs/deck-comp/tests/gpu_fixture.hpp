// The shared validated lavapipe device, named for the compositor's tests, and
// the same with a compositor.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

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

  // Composites `slide` into a fresh `w` x `h` target and reads it back;
  // zeros (and a failure) when the frame cannot be drawn or read. With
  // `expect_no_warnings` the frame must also leave no warning.
  std::vector<std::uint8_t> draw_and_read(const deck_model::Slide& slide, std::uint32_t w, std::uint32_t h,
                                          const char* label, bool expect_no_warnings = true) {
    auto texture = target_texture(w, h);
    comp->begin_frame_with_queue(queue());
    auto encoder = device().create_command_encoder({label});
    auto view = texture.create_view();
    EXPECT_TRUE(view);
    EXPECT_TRUE(comp->composite_slide(device(), encoder, slide,
                                      deck_comp::compositor::Target{*view, texture.format(), w, h}, 1.0F));
    if (expect_no_warnings) {
      EXPECT_TRUE(comp->warnings().empty());
    }
    comp->finish_frame(queue());
    auto commands = encoder.finish();
    EXPECT_TRUE(commands) << commands.error().message;
    queue().submit({*commands});
    auto bytes = gpu::read_texture(device(), queue(), texture);
    EXPECT_TRUE(bytes) << bytes.error().message;
    return bytes ? *bytes : std::vector<std::uint8_t>(std::size_t{w} * h * 4);
  }

  std::optional<deck_comp::compositor::Compositor> comp;
};

}  // namespace deck_comp_test
