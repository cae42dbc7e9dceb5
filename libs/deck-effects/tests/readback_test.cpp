#include "deck_effects/gpu/readback.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "effect_checks.hpp"
#include "gpu_fixture.hpp"

namespace {

using deck_effects::Params;
using deck_effects::cpu::Image;
using deck_effects::gpu::EffectCtx;
using deck_effects::gpu::PoolTex;
using deck_effects::gpu::TexturePool;
using deck_effects_test::row;

TEST(Half, ConvertsBothWays) {
  using deck_effects::gpu::from_half;
  using deck_effects::gpu::to_half;
  struct Case {
    float value;
    std::uint16_t bits;
  };
  const Case cases[] = {
      {0.0F, 0x0000}, {1.0F, 0x3C00}, {-2.0F, 0xC000}, {0.5F, 0x3800}, {65504.0F, 0x7BFF},
      {std::ldexp(1.0F, -24), 0x0001},  // the smallest subnormal
      {std::ldexp(1.0F, -14), 0x0400},  // the smallest normal
      {1e6F, 0x7C00},                   // too large: infinity
      {1.0F + std::ldexp(1.0F, -11), 0x3C00},  // a tie rounds to even
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_half(c.value), c.bits) << c.value;
    if (c.bits != 0x7C00 && c.value != 1.0F + std::ldexp(1.0F, -11)) {
      EXPECT_EQ(from_half(c.bits), c.value) << c.value;
    }
  }
  EXPECT_TRUE(std::isnan(from_half(to_half(std::numeric_limits<float>::quiet_NaN()))));
  EXPECT_TRUE(std::isinf(from_half(0x7C00)));
}

TEST(Readback, RowsArePaddedTo256Bytes) {
  using deck_effects::gpu::Readback;
  EXPECT_EQ(Readback::rows(gpu::TextureFormat::Rgba16Float, 100), (std::pair<std::uint32_t, std::uint32_t>{800, 1024}));
  EXPECT_EQ(Readback::rows(gpu::TextureFormat::Rgba8UnormSrgb, 64), (std::pair<std::uint32_t, std::uint32_t>{256, 256}));
}

class ReadbackPath : public deck_effects_test::GpuTest {
 protected:
  Image picture() {
    Image image(20, 12);
    for (std::uint32_t y = 0; y < 12; ++y)
      for (std::uint32_t x = 0; x < 20; ++x) {
        const float a = x < 10 ? 1.0F : 0.5F;
        image.set(x, y, {0.9F * a, 0.3F * a, static_cast<float>(y) / 12 * a, a});
      }
    return image;
  }
  TexturePool pool;
};

TEST_F(ReadbackPath, RunsTheCpuKernelAndUploadsTheResult) {
  const Image image = picture();
  PoolTex input = upload(pool, image);
  auto encoder = device().create_command_encoder();
  const Params p = Params::resolve(row("glow"), {{"threshold", 30}, {"radius", 2}});
  const auto ctx = EffectCtx::full(20, 12, 1);
  PoolTex out = deck_effects::gpu::apply_readback(device(), queue(), encoder, pool, p, ctx, std::move(input), {});
  auto commands = encoder.finish();  // the fresh encoder stays usable
  ASSERT_TRUE(commands);
  queue().submit({*commands});
  const Image got = download(out.texture);
  const Image want = deck_effects::cpu::glow(halved(image), p, 1);
  float worst = 0;
  for (std::size_t i = 0; i < got.pixels.size(); ++i)
    for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(got.pixels[i][c] - want.pixels[i][c]));
  EXPECT_LE(worst, 2.0F / 255.0F);
  EXPECT_EQ(out.width, 20U);
  EXPECT_EQ(out.height, 12U);
  pool.release(std::move(out));
}

TEST_F(ReadbackPath, NtscMatchesItsCpuResult) {
  const Image image = picture();
  PoolTex input = upload(pool, image);
  auto encoder = device().create_command_encoder();
  const Params p = Params::resolve(row("ntsc"), {{"preset", 2}, {"frameNumber", 7}});
  const auto ctx = EffectCtx::full(20, 12, 1);
  PoolTex out = deck_effects::gpu::apply_readback(device(), queue(), encoder, pool, p, ctx, std::move(input), {});
  auto commands = encoder.finish();
  ASSERT_TRUE(commands);
  queue().submit({*commands});
  const Image got = download(out.texture);
  const Image want = deck_effects::cpu::apply_inputs(halved(image), p, ctx, {});
  float worst = 0;
  for (std::size_t i = 0; i < got.pixels.size(); ++i)
    for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(got.pixels[i][c] - want.pixels[i][c]));
  EXPECT_LE(worst, 1.0F / 255.0F);
  EXPECT_NE(want, halved(image));
  pool.release(std::move(out));
}

TEST_F(ReadbackPath, PollErrorReturnsTheInputUnchanged) {
  PoolTex input = upload(pool, picture());
  const auto impl = input.texture.impl;
  auto encoder = device().create_command_encoder();
  const auto failing = [](const gpu::Device&) -> gpu::Result<bool> {
    return std::unexpected(gpu::Error{gpu::ErrorType::DeviceLost, "lost"});
  };
  PoolTex out = deck_effects::gpu::apply_readback(device(), queue(), encoder, pool, Params::defaults(row("glow")),
                                                  EffectCtx::full(20, 12, 1), std::move(input), {}, failing);
  EXPECT_EQ(out.texture.impl, impl);
  EXPECT_EQ(pool.idle().textures, 0U);
  EXPECT_EQ(download(out.texture), halved(picture()));
  pool.release(std::move(out));
  ASSERT_TRUE(device().poll(gpu::Maintain::Wait));
}

TEST_F(ReadbackPath, SrgbTexelsComeBackAsStraightLinearColour) {
  gpu::TextureDescriptor d;
  d.label = "srgb picture";
  d.size = {3, 1, 1};
  d.format = gpu::TextureFormat::Rgba8UnormSrgb;
  d.usage = gpu::TextureUsage::CopySrc | gpu::TextureUsage::CopyDst | gpu::TextureUsage::TextureBinding;
  auto texture = device().create_texture(d);
  ASSERT_TRUE(texture);
  const std::uint8_t bytes[] = {255, 0, 0, 255, 188, 188, 188, 128, 10, 20, 30, 0};
  ASSERT_TRUE(queue().write_texture({*texture}, bytes, {0, 12, 1}, {3, 1, 1}));
  auto encoder = device().create_command_encoder();
  auto readback = deck_effects::gpu::Readback::encode(device(), encoder, *texture);
  ASSERT_TRUE(readback);
  EXPECT_EQ(readback->row_bytes, 12U);
  EXPECT_EQ(readback->padded_row_bytes, 256U);
  EXPECT_EQ(readback->buffer.label(), "effect readback");
  auto commands = encoder.finish();
  ASSERT_TRUE(commands);
  queue().submit({*commands});
  const auto slot = std::make_shared<std::optional<gpu::Result<void>>>();
  readback->map(slot);
  ASSERT_TRUE(device().poll(gpu::Maintain::Wait));
  ASSERT_TRUE(slot->has_value() && **slot);
  const auto image = readback->image();
  ASSERT_TRUE(image);
  using deck_effects::cpu::k::srgb_to_linear1;
  const deck_effects::cpu::Texel want[] = {
      {1, 0, 0, 1},
      {srgb_to_linear1(188 / 255.0F), srgb_to_linear1(188 / 255.0F), srgb_to_linear1(188 / 255.0F), 128 / 255.0F},
      {srgb_to_linear1(10 / 255.0F), srgb_to_linear1(20 / 255.0F), srgb_to_linear1(30 / 255.0F), 0},
  };
  for (std::uint32_t x = 0; x < 3; ++x)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(image->get(x, 0)[c], want[x][c], 1e-6F) << x << " channel " << c;
  EXPECT_EQ(readback->buffer.map_state(), gpu::MapState::Unmapped);
}

}  // namespace
