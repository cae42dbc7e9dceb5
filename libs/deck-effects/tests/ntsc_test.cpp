#include "deck_effects/fx/ntsc.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "deck_effects/fx.hpp"
#include "effect_checks.hpp"

namespace {

using deck_effects::Params;
using deck_effects::cpu::Image;
using deck_effects::cpu::Texel;
using deck_effects::gpu::EffectCtx;
namespace ntsc = deck_effects::fx::ntsc;
using deck_effects_test::row;

Image picture(std::uint32_t w, std::uint32_t h) {
  Image image(w, h);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      const float fx = static_cast<float>(x) / static_cast<float>(w);
      const float fy = static_cast<float>(y) / static_cast<float>(h);
      const bool bar = (x / 8) % 2 == 0;
      image.set(x, y, {bar ? fx : 0.1F, fy, bar ? 0.2F : 0.9F, 1});
    }
  return image;
}

// The preset's pairs with the authored ones after them, as the compositor
// resolves them.
Params with_preset(std::uint32_t n, std::vector<Params::Pair> authored = {}) {
  std::vector<Params::Pair> pairs;
  for (const auto& [k, v] : ntsc::preset(n)) pairs.emplace_back(k, v);
  pairs.insert(pairs.end(), authored.begin(), authored.end());
  return Params::resolve(row("ntsc"), pairs);
}

Params timed(Params p, float t) {
  p.time = t;
  return p;
}

float share_differing(const Image& a, const Image& b, float tolerance) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i)
    for (int c = 0; c < 3; ++c)
      if (std::abs(a.pixels[i][c] - b.pixels[i][c]) > tolerance) {
        ++n;
        break;
      }
  return static_cast<float>(n) / static_cast<float>(a.pixels.size());
}

TEST(NtscFamily, WorkingFrameAndScaledLengths) {
  struct Case {
    std::string name;
    std::array<float, 2> layer;
    float density;
    std::uint32_t w, h;
    float s;
  };
  const Case cases[] = {
      {"640 x 480 layer", {640, 480}, 1, 320, 240, 0.5F},
      {"density 2 keeps the frame", {640, 480}, 2, 320, 240, 0.5F},
      {"one point wide", {1, 10}, 1, 2, 5, 1.25F},
      {"density 0.25 stays within the image", {400, 200}, 0.25F, 100, 50, 0.25F},
  };
  for (const auto& c : cases) {
    const auto iw = static_cast<std::uint32_t>(c.layer[0] * c.density);
    const auto ih = static_cast<std::uint32_t>(c.layer[1] * c.density);
    const Image image(std::max(iw, 1U), std::max(ih, 1U));
    const auto ws =
        ntsc::working_size(image, EffectCtx::full(image.width, image.height, c.density));
    EXPECT_EQ(ws.width, c.w) << c.name;
    EXPECT_EQ(ws.height, c.h) << c.name;
    EXPECT_NEAR(ws.s, c.s, 1e-6F) << c.name;
  }
  const auto set = ntsc::settings(Params::defaults(row("ntsc")), 0.5F);
  EXPECT_EQ(set.head_switching_height, 24);
  EXPECT_EQ(set.head_switching_offset, 2);
  EXPECT_FLOAT_EQ(set.head_switching_horizontal_shift, 16);
  EXPECT_EQ(set.tracking_noise_height, 32);
  EXPECT_EQ(set.use_field, ::ntsc::UseField::InterleavedUpper);
  EXPECT_EQ(set.vhs_tape_speed, ::ntsc::VhsTapeSpeed::LP);
}

TEST(NtscFamily, FrameNumberFollowsTheEffectTime) {
  struct Case {
    float frame_number;
    float time;
    std::uint32_t want;
  };
  const Case cases[] = {
      {-1, 2, 60}, {-1, 0.01F, 0}, {-1, 1e9F, 1000000}, {12.4F, 5, 12}, {0, 3, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(ntsc::frame_number(
                  timed(Params::resolve(row("ntsc"), {{"frameNumber", c.frame_number}}), c.time)),
              c.want)
        << c.frame_number << " at " << c.time;
}

TEST(NtscFamily, KeepsTheSilhouette) {
  Image image = picture(64, 48);
  for (std::uint32_t y = 0; y < 48; ++y)
    for (std::uint32_t x = 0; x < 16; ++x) image.set(x, y, {0, 0, 0, 0});
  for (std::uint32_t y = 0; y < 48; ++y)
    image.set(40, y, deck_effects::cpu::k::scale(image.get(40, y), 0.5F));
  const Image got = ntsc::cpu(image, Params::defaults(row("ntsc")), EffectCtx::full(64, 48, 1), {});
  for (std::uint32_t y = 0; y < 48; ++y) {
    for (std::uint32_t x = 0; x < 16; ++x) ASSERT_EQ(got.get(x, y), (Texel{0, 0, 0, 0}));
    EXPECT_FLOAT_EQ(got.get(40, y)[3], 0.5F);
    EXPECT_LE(got.get(40, y)[0], 0.5F + 1e-6F);
  }
  // Outside the layer the source stays.
  const Image padded = picture(80, 60);
  const Image out =
      ntsc::cpu(padded, Params::defaults(row("ntsc")), EffectCtx::padded({64, 48}, 1, 6), {});
  EXPECT_EQ(out.get(2, 2), padded.get(2, 2));
  EXPECT_EQ(out.get(77, 30), padded.get(77, 30));
}

TEST(NtscFamily, ChannelsAboveOneClip) {
  // With every disturbance off a bright picture comes back at most white.
  std::vector<Params::Pair> quiet;
  for (const auto& spec : row("ntsc").params)
    if (std::string_view(spec.name).ends_with("Enabled") ||
        std::string_view(spec.name).ends_with("Intensity"))
      quiet.emplace_back(spec.name, 0.0F);
  const Params p = Params::resolve(row("ntsc"), quiet);
  Image hot(32, 32);
  Image white(32, 32);
  for (auto& t : hot.pixels) t = {4, 4, 4, 1};
  for (auto& t : white.pixels) t = {1, 1, 1, 1};
  const auto ctx = EffectCtx::full(32, 32, 1);
  EXPECT_EQ(ntsc::cpu(hot, p, ctx, {}), ntsc::cpu(white, p, ctx, {}));
}

TEST(NtscFamily, SeedAndFrameDecide) {
  const Image image = picture(96, 64);
  const auto ctx = EffectCtx::full(96, 64, 1);
  const auto run = [&](std::vector<Params::Pair> pairs) {
    return ntsc::cpu(image, Params::resolve(row("ntsc"), pairs), ctx, {});
  };
  const Image a = run({{"frameNumber", 5}, {"randomSeed", 3}});
  EXPECT_EQ(a, run({{"frameNumber", 5}, {"randomSeed", 3}}));
  EXPECT_NE(a, run({{"frameNumber", 6}, {"randomSeed", 3}}));
  EXPECT_NE(a, run({{"frameNumber", 5}, {"randomSeed", 4}}));
  EXPECT_GT(deck_effects_test::max_difference(a, image), 0.05F);
}

TEST(NtscFamily, PresetFiveDiffersFromPresetOne) {
  const Image image = picture(128, 96);
  const auto ctx = EffectCtx::full(128, 96, 1);
  const Image one = ntsc::cpu(image, with_preset(1), ctx, {});
  const Image five = ntsc::cpu(image, with_preset(5), ctx, {});
  EXPECT_GT(share_differing(one, five, 2.0F / 255.0F), 0.5F);
  // The broadcast look stays near its picture; the crash does not.
  EXPECT_LT(share_differing(one, image, 0.1F), share_differing(five, image, 0.1F));
}

}  // namespace
