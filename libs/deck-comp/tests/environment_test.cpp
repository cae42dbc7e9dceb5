/*
 * Checks how a reflection environment becomes a probe texture, first on the CPU and then on the
 * GPU. The plain tests cover the numbers handed to the probe shader: panel records, the settings
 * block and the count of mip levels. The GPU tests bake probes and mip chains through a shared
 * fixture, submit the work, copy single levels back as floats and compare regions of them.
 * Submission must come before each read-back, and the cache tests rely on the order in which
 * probes are requested. The last test draws a whole 3D studio to see that its surfaces pick up the
 * environment's colours.
 */
#include "deck_comp/environment.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

#include "deck_text/extrude_layers.hpp"
#include "deck_text/fonts.hpp"
#include "gpu_fixture.hpp"

namespace deck_comp::environment {
namespace {

using deck_model::Color;
using deck_model::ReflectionEnvironment;
using deck_model::ReflectionPanel;

// Radians in one degree, for the tangents expected below.
constexpr float kDegree = std::numbers::pi_v<float> / 180.0F;

// 432 bytes are 108 floats. The layout test below reads 12 of them ahead of the panels and 16 for
// each panel, so a change of size here must go together with the shader.
static_assert(sizeof(ProbeSettings) == 432, "the probe shader reads 432 bytes");

TEST(Environment, PanelRecordsClampTheirSize) {
  // The expected w values are tangents of half the angle, since a panel reaches half its width to
  // either side of its axis. Sizes are held between 1 and 170 degrees: 200 becomes 170, whose half
  // gives tan(85°), about 11.43. At 180 degrees the tangent would have no finite value.
  struct Case {
    const char* name;
    float width, height, intensity;
    float want_right_w, want_down_w, want_radiance;
  };
  const Case cases[] = {
      {"width 0 is 1 degree", 0.0F, 30.0F, 1.0F, std::tan(0.5F * kDegree),
       std::tan(15.0F * kDegree), 1.0F},
      {"width 200 is 170 degrees", 200.0F, 170.0F, 2.0F, std::tan(85.0F * kDegree),
       std::tan(85.0F * kDegree), 2.0F},
      {"a negative intensity is dark", 40.0F, -5.0F, -3.0F, std::tan(20.0F * kDegree),
       std::tan(0.5F * kDegree), 0.0F},
      {"a NaN intensity is dark", 40.0F, 40.0F, NAN, std::tan(20.0F * kDegree),
       std::tan(20.0F * kDegree), 0.0F},
  };
  for (const auto& c : cases) {
    const ReflectionPanel panel{0.0F,       0.0F, c.width, c.height, 0.0F, Color::rgba(1, 1, 1, 1),
                                c.intensity};
    const auto record = panel_record(panel);
    EXPECT_NEAR(record.right[3], c.want_right_w, 1e-5F) << c.name;
    EXPECT_NEAR(record.down[3], c.want_down_w, 1e-5F) << c.name;
    // The panel is white, so each radiance channel equals the intensity after it has been cleaned:
    // negative and NaN both give 0. The fourth component carries the same number.
    EXPECT_NEAR(record.radiance[0], c.want_radiance, 1e-5F) << c.name;
    EXPECT_NEAR(record.radiance[3], c.want_radiance, 1e-5F) << c.name;
    // A present panel has 1 in forward's fourth component, even when it is dark. An absent one has
    // 0 there, as checked below, so the two can be told apart.
    EXPECT_EQ(record.forward[3], 1.0F) << c.name;
  }
  const auto absent = panel_record(std::nullopt);
  for (const auto& v : {absent.forward, absent.right, absent.down, absent.radiance})
    EXPECT_EQ(v, (std::array<float, 4>{})) << "an absent panel is all zeros";
}

// The panel's frame is orthonormal with y down: azimuth turns it about the
// vertical, elevation lifts it, roll turns it about its own axis.
TEST(Environment, PanelFramesPointWhereTheyFace) {
  struct Case {
    const char* name;
    float azimuth, elevation, roll;
    std::array<float, 3> forward, right, down;
  };
  // In each row right x down = forward, which a new case must keep. Since y points down, facing
  // overhead is (0, -1, 0). A quarter roll leaves forward alone and turns right into what was
  // down.
  const Case cases[] = {
      {"ahead", 0, 0, 0, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
      {"to the right", 90, 0, 0, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
      {"overhead", 0, 90, 0, {0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
      {"rolled a quarter", 0, 0, 90, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
  };
  for (const auto& c : cases) {
    // The 10 degree size only affects the fourth components, which this test doesn't look at.
    const auto r = panel_record(
        ReflectionPanel{c.azimuth, c.elevation, 10, 10, c.roll, Color::rgba(1, 1, 1, 1), 1});
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(r.forward[i], c.forward[i], 1e-5F) << c.name << " forward " << i;
      EXPECT_NEAR(r.right[i], c.right[i], 1e-5F) << c.name << " right " << i;
      EXPECT_NEAR(r.down[i], c.down[i], 1e-5F) << c.name << " down " << i;
    }
  }
}

TEST(Environment, ProbeSettingsAreSkyGroundParamsAndPanels) {
  ReflectionEnvironment environment;
  environment.sky = Color::rgba(1, 0, 0, 1);
  environment.ground = Color::rgba(0, 0, 1, 0.5F);
  // Removes the second panel so that its slot can be checked for zeros. The first keeps whatever
  // the environment has by default.
  environment.panels[1].reset();
  const auto s = probe_settings(environment, 0.5F, true);
  EXPECT_EQ((std::array<float, 4>{s[0], s[1], s[2], s[3]}), (std::array<float, 4>{1, 0, 0, 1}));
  // The ground is blue at alpha 0.5, so its blue is stored as 1 * 0.5 = 0.5 next to the alpha of
  // 0.5. The opaque sky above looks the same with or without premultiplying.
  EXPECT_EQ((std::array<float, 4>{s[4], s[5], s[6], s[7]}),
            (std::array<float, 4>{0, 0, 0.5F, 0.5F}))
      << "premultiplied";
  // The third vector holds the call's other arguments: the number 0.5, then the flag as 1.
  EXPECT_EQ((std::array<float, 4>{s[8], s[9], s[10], s[11]}),
            (std::array<float, 4>{0.5F, 1, 0, 0}));
  const auto first = panel_record(environment.panels[0]);
  // Panels start at float 12, after three vectors of four. Each takes 16 floats in the order
  // forward, right, down, radiance, so the first one's radiance is at 12 + 12 = 24 and the second
  // panel fills 28 to 43.
  EXPECT_EQ(s[12 + 3], first.forward[3]);
  EXPECT_EQ(s[12 + 4 * 3 + 0], first.radiance[0]) << "radiance is the panel's fourth vector";
  for (std::size_t i = 12 + 16; i < 12 + 32; ++i)
    EXPECT_EQ(s[i], 0.0F) << "the absent second panel, " << i;
}

TEST(Environment, ChainsHaveEveryLevelDownToOneTexel) {
  struct Case {
    std::uint32_t w, h, levels;
  };
  // The longer side decides, halved and rounded down until it is 1: 5 goes 5, 2, 1 for three
  // levels, and 1024 x 1 still needs 11.
  for (const auto& c :
       {Case{1, 1, 1}, Case{2, 1, 2}, Case{5, 3, 3}, Case{512, 256, 10}, Case{1024, 1, 11}})
    EXPECT_EQ(chain_levels(c.w, c.h), c.levels) << c.w << " x " << c.h;
}

// Widens one 16 bit half float, as stored in an rgba16float texel, to a normal float.
float half_to_float(std::uint16_t h) {
  const std::uint32_t sign = (h & 0x8000U) << 16U;
  const std::uint32_t exponent = (h >> 10U) & 0x1FU;
  const std::uint32_t mantissa = h & 0x3FFU;
  // Exponent 0 means zero or a subnormal, which has no implied leading 1. The mantissa then counts
  // steps of 2^-24, so a half of 0x0001 is 2^-24.
  if (exponent == 0) return (sign ? -1.0F : 1.0F) * std::ldexp(static_cast<float>(mantissa), -24);
  if (exponent == 31) return sign ? -INFINITY : INFINITY;
  // The exponent bias grows from 15 to 127, hence the 112, and the 10 bit mantissa moves up 13
  // places to fill 23 bits. For 0x3C00 the exponent 15 becomes 127, which gives 1.0.
  return std::bit_cast<float>(sign | ((exponent + 112U) << 23U) | (mantissa << 13U));
}

// Holds the environments under test and helpers that bake a probe and read its levels. Tests skip
// themselves when there is no GPU, because SetUp then leaves `environments` empty.
class EnvironmentGpu : public deck_comp_test::CompositorGpuTest {
 protected:
  void SetUp() override {
    CompositorGpuTest::SetUp();
    if (!gpu) return;
    auto made = Environments::create(device());
    ASSERT_TRUE(made) << made.error().message;
    environments.emplace(std::move(*made));
    gpu::TextureDescriptor d;
    d.label = "fallback";
    d.size = {1, 1, 1};
    d.format = gpu::TextureFormat::Rgba8Unorm;
    d.usage = gpu::TextureUsage::TextureBinding;
    auto texture = device().create_texture(d);
    ASSERT_TRUE(texture);
    // Only the view is kept, as that is what probe() takes for the fallback. The texture handle
    // itself ends with SetUp.
    fallback = *texture->create_view();
  }
  void TearDown() override {
    // The GPU objects made here are let go before the base class takes down what they were made
    // from.
    environments.reset();
    fallback = {};
    CompositorGpuTest::TearDown();
  }

  void submit(gpu::CommandEncoder& encoder) {
    auto commands = encoder.finish();
    ASSERT_TRUE(commands) << commands.error().message;
    queue().submit({*commands});
  }

  // Bakes the environment's probe, or fetches a kept one, and submits at once so that its levels
  // can be read straight away. On failure it returns an empty view after recording the error.
  gpu::TextureView probe(const ReflectionEnvironment& environment) {
    auto encoder = device().create_command_encoder({"probe"});
    auto view = environments->probe(device(), encoder, environment, images, fallback);
    EXPECT_TRUE(view) << view.error().message;
    submit(encoder);
    return view ? *view : gpu::TextureView{};
  }

  // One mip level as RGBA floats (from rgba16float or rgba8unorm).
  struct Level {
    std::uint32_t width = 0, height = 0;
    std::vector<float> texels;
    std::array<float, 4> at(std::uint32_t x, std::uint32_t y) const {
      const std::size_t i = (std::size_t{y} * width + x) * 4;
      return {texels[i], texels[i + 1], texels[i + 2], texels[i + 3]};
    }
    // Mean of the region's red, green and blue, in fractions of the size.
    std::array<float, 3> mean(float x0, float y0, float x1, float y1) const {
      std::array<double, 3> sum{};
      std::size_t n = 0;
      // At least one texel a side, so that small levels have a region too.
      const auto first_y = static_cast<std::uint32_t>(y0 * static_cast<float>(height));
      const auto first_x = static_cast<std::uint32_t>(x0 * static_cast<float>(width));
      const auto end_y = std::max(
          first_y + 1, static_cast<std::uint32_t>(std::ceil(y1 * static_cast<float>(height))));
      const auto end_x = std::max(
          first_x + 1, static_cast<std::uint32_t>(std::ceil(x1 * static_cast<float>(width))));
      for (auto y = first_y; y < std::min(end_y, height); ++y)
        for (auto x = first_x; x < std::min(end_x, width); ++x) {
          const auto t = at(x, y);
          for (int c = 0; c < 3; ++c) sum[c] += t[c];
          ++n;
        }
      // Dividing by at least 1 keeps a region that covers no texel at 0 instead of NaN.
      const double d = std::max<std::size_t>(n, 1);
      return {static_cast<float>(sum[0] / d), static_cast<float>(sum[1] / d),
              static_cast<float>(sum[2] / d)};
    }
  };
  // Copies one mip level into a buffer, waits for it and unpacks it to floats. The values come
  // back as stored: half floats are widened, bytes are divided by 255, and no sRGB curve is
  // undone.
  Level read_level(const gpu::Texture& texture, std::uint32_t level) {
    Level out;
    // Each level halves the side, rounding down, and stops at 1: level 6 of a 512 wide texture is
    // 8 wide.
    out.width = std::max(1U, texture.size().width >> level);
    out.height = std::max(1U, texture.size().height >> level);
    const bool hdr = texture.format() == gpu::TextureFormat::Rgba16Float;
    const std::uint32_t texel = hdr ? 8 : 4;
    // Rows in the buffer are padded for the copy, so a row can be longer than its texels. Offsets
    // below must step by `row`, never by width times texel size.
    const std::uint32_t row = gpu::padded_bytes_per_row(out.width * texel);
    auto buffer =
        device().create_buffer({"level read-back", std::uint64_t{row} * out.height,
                                gpu::BufferUsage::MapRead | gpu::BufferUsage::CopyDst, false});
    EXPECT_TRUE(buffer);
    auto encoder = device().create_command_encoder({"read level"});
    encoder.copy_texture_to_buffer({texture, level, {}, gpu::TextureAspect::All},
                                   {*buffer, {0, row, out.height}}, {out.width, out.height, 1});
    submit(encoder);
    bool mapped = false;
    // The callback writes to a local variable, so the poll that follows has to wait until it has
    // run before `mapped` is looked at.
    buffer->map_async(gpu::MapMode::Read, [&](gpu::Result<void> r) { mapped = r.has_value(); });
    (void)device().poll(gpu::Maintain::Wait);
    EXPECT_TRUE(mapped);
    auto bytes = buffer->get_mapped_range();
    EXPECT_TRUE(bytes);
    if (!mapped || !bytes) return out;
    out.texels.resize(std::size_t{out.width} * out.height * 4);
    for (std::uint32_t y = 0; y < out.height; ++y)
      for (std::uint32_t x = 0; x < out.width * 4; ++x) {
        // x counts channels, not texels, so texel / 4 is the size of one channel: 2 bytes for half
        // floats, 1 for 8 bit.
        const std::size_t at = std::size_t{y} * row + std::size_t{x} * (texel / 4);
        float v = 0.0F;
        if (hdr) {
          std::uint16_t h = 0;
          // Copied byte by byte, since the mapped bytes can't simply be read through a 16 bit
          // pointer.
          std::memcpy(&h, bytes->data() + at, 2);
          v = half_to_float(h);
        } else {
          v = static_cast<float>((*bytes)[at]) / 255.0F;
        }
        out.texels[std::size_t{y} * out.width * 4 + x] = v;
      }
    // The mapped range ends here, so every value must already have been copied into `texels`.
    buffer->unmap();
    return out;
  }

  // An sRGB picture of w x h texels from a colour function.
  compositor::ImageTex upload(
      deck_model::AssetId asset, std::uint32_t w, std::uint32_t h,
      const std::function<std::array<std::uint8_t, 4>(std::uint32_t, std::uint32_t)>& pixel) {
    // Filled row by row from the top, four bytes for each texel, which is the order the `pixel`
    // function is called in.
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t y = 0; y < h; ++y)
      for (std::uint32_t x = 0; x < w; ++x)
        for (const auto b : pixel(x, y)) bytes.push_back(b);
    EXPECT_TRUE(comp->upload_pixels(device(), queue(), asset, w, h, false, bytes));
    auto image = comp->image_frame(asset);
    EXPECT_TRUE(image);
    return image.value_or(compositor::ImageTex{});
  }

  std::optional<Environments> environments;
  // Passed to each probe() call. It must hold a panorama's picture under its asset id beforehand,
  // and the probe stores the chain it makes in that same entry.
  std::unordered_map<deck_model::AssetId, compositor::ImageTex> images;
  gpu::TextureView fallback;
};

// Red sky, blue ground and no panels. The two colours share no channel, so a test can tell from
// red and blue alone how much of each it sees.
ReflectionEnvironment gradient() {
  ReflectionEnvironment environment;
  environment.sky = Color::rgba(1, 0, 0, 1);
  environment.ground = Color::rgba(0, 0, 1, 1);
  environment.panels = {};
  return environment;
}

// Without a panorama the probe is the sky-ground gradient at every level:
// sky overhead (the top rows), ground below, brightest towards the front.
TEST_F(EnvironmentGpu, WithoutAPanoramaEveryLevelIsTheGradient) {
  if (!gpu) GTEST_SKIP();
  const auto view = probe(gradient());
  const auto texture = view.texture();
  EXPECT_EQ(texture.label(), "linear HDR reflection probe");
  EXPECT_EQ(texture.mip_level_count(), kProbeLevels);
  const auto top = read_level(texture, 0);
  ASSERT_EQ(top.width, 512U);
  // Level 6 is the rough end used in these tests: 512 >> 6 = 8 texels across. Both levels go
  // through the same checks, given in fractions of the size.
  const auto rough = read_level(texture, 6);
  ASSERT_EQ(rough.width, 8U);
  for (const auto* level : {&top, &rough}) {
    const std::string name = "level of width " + std::to_string(level->width);
    const auto sky = level->mean(0.0F, 0.0F, 1.0F, 0.1F);
    const auto ground = level->mean(0.0F, 0.9F, 1.0F, 1.0F);
    EXPECT_GT(sky[0], 0.9F) << name;
    EXPECT_LT(sky[2], 0.1F) << name;
    EXPECT_GT(ground[2], 1.9F) << name << ": the ground is lit 1 + 1.2 below";
    EXPECT_LT(ground[0], 0.1F) << name;
    // The middle of the width faces +z and the left border faces the opposite way. Red and blue
    // are added because the horizon mixes sky and ground, and the sum doesn't depend on their
    // exact shares.
    const auto front = level->mean(0.45F, 0.45F, 0.55F, 0.55F);
    const auto back = level->mean(0.0F, 0.45F, 0.05F, 0.55F);
    EXPECT_GT(front[0] + front[2], back[0] + back[2] + 0.7F) << name << ": brighter towards +z";
  }
  EXPECT_NEAR(top.mean(0.2F, 0.3F, 0.3F, 0.4F)[0], rough.mean(0.2F, 0.3F, 0.3F, 0.4F)[0], 0.05F)
      << "roughness changes nothing without a panorama";
}

// A panel ahead lights the middle of the probe; rougher levels spread it.
TEST_F(EnvironmentGpu, APanelLightsWhereItFacesAndBlursWithRoughness) {
  if (!gpu) GTEST_SKIP();
  auto environment = gradient();
  // With sky and ground black, whatever light is found comes from the panel: straight ahead, 30
  // degrees square, white, with an intensity of 4.
  environment.sky = environment.ground = Color::rgba(0, 0, 0, 1);
  environment.panels[0] = ReflectionPanel{0, 0, 30, 30, 0, Color::rgba(1, 1, 1, 1), 4.0F};
  const auto texture = probe(environment).texture();
  const auto sharp = read_level(texture, 0);
  const auto rough = read_level(texture, 6);
  EXPECT_GT(sharp.mean(0.49F, 0.49F, 0.51F, 0.51F)[1], 3.5F) << "the panel's middle";
  // The width spans 360 degrees with the front in the middle, so the left fifth covers -180 to
  // -108 degrees, well away from the panel's 15 degree half width.
  EXPECT_LT(sharp.mean(0.0F, 0.0F, 0.2F, 1.0F)[1], 0.01F) << "nothing behind";
  // 22.5° to the right, beyond the 15° half width: dark at roughness 0, lit
  // by the blurred panel at roughness 1 (column 4 of 8 holds 22.5°).
  EXPECT_LT(sharp.at(288, 128)[1], 0.01F);
  EXPECT_GT(rough.at(4, 1)[1], 0.05F) << "spread at roughness 1";
  EXPECT_GT(rough.at(4, 2)[1], 0.05F) << "spread at roughness 1";
  EXPECT_LT(rough.at(0, 1)[1], 0.01F) << "still nothing behind";
}

// With a panorama, level 0 is a plain look-up of it: the probe's u runs
// with the panorama's.
TEST_F(EnvironmentGpu, WithAPanoramaLevelZeroIsALookUp) {
  if (!gpu) GTEST_SKIP();
  const auto asset = deck_model::AssetId::from_u128(77);
  // The picture must be stored under the id that the environment names as its panorama. Its left
  // half is red and its right half green, so a mirrored or shifted look-up would show.
  images[asset] = upload(asset, 64, 32, [](std::uint32_t x, std::uint32_t) {
    return x < 32 ? std::array<std::uint8_t, 4>{255, 0, 0, 255}
                  : std::array<std::uint8_t, 4>{0, 255, 0, 255};
  });
  auto environment = gradient();
  environment.panorama = asset;
  const auto texture = probe(environment).texture();
  ASSERT_TRUE(images[asset].panorama_chain) << "the panorama keeps its chain";
  // 64 texels halve down to 1 in seven levels.
  EXPECT_EQ(images[asset].panorama_chain->texture().mip_level_count(), 7U);
  const auto level = read_level(texture, 0);
  // Both regions stay clear of the seam in the middle and of the outer borders, where filtering
  // may mix the two colours.
  const auto left = level.mean(0.05F, 0.3F, 0.4F, 0.7F);
  const auto right = level.mean(0.6F, 0.3F, 0.95F, 0.7F);
  EXPECT_GT(left[0], 0.95F);
  EXPECT_LT(left[1], 0.05F);
  EXPECT_GT(right[1], 0.95F);
  EXPECT_LT(right[0], 0.05F);
  const auto rough = read_level(texture, 6);
  // At 8 texels across this region takes columns 3 and 4, one on each side of the seam. Each
  // should have picked up some of the other's colour.
  const auto middle = rough.mean(0.45F, 0.4F, 0.55F, 0.6F);
  EXPECT_GT(middle[0], 0.1F) << "a rough level mixes both halves";
  EXPECT_GT(middle[1], 0.1F);
}

// At most eight probes are kept; a ninth distinct environment evicts the
// least recently used one, and a probe used again moves to the front.
TEST_F(EnvironmentGpu, ANinthEnvironmentEvictsTheLeastRecentlyUsed) {
  if (!gpu) GTEST_SKIP();
  const auto numbered = [](int i) {
    auto environment = gradient();
    // Only the sky's red differs, by a tenth for each number, and that is enough to count as
    // another environment.
    environment.sky = Color::rgba(static_cast<float>(i) / 10.0F, 0, 0, 1);
    return environment;
  };
  for (int i = 0; i < 8; ++i) probe(numbered(i));
  EXPECT_EQ(environments->size(), 8U);
  EXPECT_EQ(environments->baked(), 8U);
  probe(numbered(0));  // used again: now the most recent
  EXPECT_EQ(environments->baked(), 8U) << "a hit bakes nothing";
  // Number 0 has just been used, which leaves number 1 as the oldest, so this ninth environment
  // pushes out number 1 and not number 0.
  probe(numbered(8));
  EXPECT_EQ(environments->size(), 8U);
  EXPECT_EQ(environments->baked(), 9U);
  // The order of these two requests matters. Asking for 1 first would bake it and evict another
  // probe, and the check on 0 would then no longer stand on its own.
  probe(numbered(0));
  EXPECT_EQ(environments->baked(), 9U) << "the recently used probe stayed";
  probe(numbered(1));
  EXPECT_EQ(environments->baked(), 10U) << "the least recently used probe was evicted";
}

// A surface map's chain holds the stored bytes (an sRGB picture is not
// decoded), each level the mean of the texels it covers, odd sides keeping
// their last row and column; it is made once.
TEST_F(EnvironmentGpu, SurfaceMapsGetALinearMeanChainOnce) {
  if (!gpu) GTEST_SKIP();
  auto picture =
      upload(deck_model::AssetId::from_u128(5), 5, 3, [](std::uint32_t x, std::uint32_t y) {
        // Red rises by 50 a column, 0 to 200, and green by 100 a row, 0 to 200. The means of the
        // smaller levels can therefore be worked out by hand.
        return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(x * 50),
                                           static_cast<std::uint8_t>(y * 100), 128, 255};
      });
  auto encoder = device().create_command_encoder({"data map"});
  auto view = environments->data_map(device(), encoder, picture);
  ASSERT_TRUE(view) << view.error().message;
  submit(encoder);
  auto again_encoder = device().create_command_encoder({"data map again"});
  auto again = environments->data_map(device(), again_encoder, picture);
  ASSERT_TRUE(again);
  // Compares the handles behind the two views, not their contents: equal handles mean the second
  // call returned the first chain.
  EXPECT_EQ(again->impl, view->impl) << "made once";
  submit(again_encoder);
  const auto texture = view->texture();
  EXPECT_EQ(texture.mip_level_count(), 3U);
  const auto base = read_level(texture, 0);
  // Texel (2, 1) has red 2 * 50 = 100. Decoding it from sRGB would give about 0.13 instead of
  // 0.39, far outside the tolerance.
  EXPECT_NEAR(base.at(2, 1)[0], 100.0F / 255.0F, 0.003F);
  EXPECT_NEAR(base.at(2, 1)[2], 128.0F / 255.0F, 0.003F) << "stored values, not decoded";
  const auto one = read_level(texture, 1);  // 2 x 1: columns 0-1 and 2-4, rows 0-2
  ASSERT_EQ(one.width, 2U);
  ASSERT_EQ(one.height, 1U);
  // Columns 0 and 1 average (0 + 50) / 2 = 25, and columns 2 to 4 average (100 + 150 + 200) / 3 =
  // 150. Dropping the odd last column would give 125. Green is the mean of all three rows, 100.
  EXPECT_NEAR(one.at(0, 0)[0], 25.0F / 255.0F, 0.004F);
  EXPECT_NEAR(one.at(0, 0)[1], 100.0F / 255.0F, 0.004F);
  EXPECT_NEAR(one.at(1, 0)[0], 150.0F / 255.0F, 0.004F) << "the last column counts";
  const auto last = read_level(texture, 2);
  // The last level is the mean of the two texels above it, (25 + 150) / 2 = 87.5. The mean of the
  // whole base picture would be 100, so each level is built from the one before.
  EXPECT_NEAR(last.at(0, 0)[0], 87.5F / 255.0F, 0.006F);
}

// A studio's solids reflect the probe of its reflections environment, and a
// finish's normal map is given its linear chain when the studio is drawn.
TEST_F(EnvironmentGpu, StudioSolidsReflectTheirEnvironment) {
  if (!gpu) GTEST_SKIP();
  using deck_model::Layer;
  using deck_model::LayerKind;
  constexpr std::uint32_t w = 160, h = 90;
  const auto normals = deck_model::AssetId::from_u128(31);
  // Every texel is the usual flat normal, pointing straight out of the surface, so the map hardly
  // bends the reflections. It is here for its chain, which is checked at the end.
  upload(normals, 4, 4, [](std::uint32_t, std::uint32_t) {
    return std::array<std::uint8_t, 4>{128, 128, 255, 255};
  });
  // System fonts are left out so that the result doesn't depend on the machine.
  deck_text::Fonts fonts(deck_text::SystemFonts::Disabled);
  const auto studio = [&](Color around) {
    auto slide = deck_model::Slide::new_("mirror");
    slide.size = {static_cast<float>(w), static_cast<float>(h)};
    slide.background = Color::rgba(0, 0, 0, 1);
    Layer solid = Layer::new_("solid", LayerKind::solid(Color::rgba(0.8F, 0.8F, 0.8F, 1)),
                              deck_model::Transform2d::rect(45, 20, 70, 50));
    deck_model::Extrusion e;
    e.depth = 10;
    e.bevel = 1;
    e.tint = Color::rgba(1, 1, 1, 1);
    // A fully metallic, fairly smooth surface takes its look mainly from what it reflects, so the
    // environment's colour shows up clearly in the pixels.
    e.material.metallic = 1.0F;
    e.material.roughness = 0.2F;
    e.material.highlights = 1.0F;
    e.material.environment = true;
    e.material.finish.normal_map = normals;
    solid.extrusion = e;
    Layer group = Layer::new_("studio", LayerKind::group({solid}),
                              deck_model::Transform2d::rect(0, 0, 160, 90));
    group.scene_3d = deck_model::GroupScene{};
    group.scene_3d->shadows = 0.0F;
    // Sky and ground get the same colour and the panels are removed, so the solid sees one colour
    // in whichever direction it reflects.
    group.scene_3d->reflections.sky = around;
    group.scene_3d->reflections.ground = around;
    group.scene_3d->reflections.panels = {};
    slide.layers.push_back(group);
    // Runs once the slide holds its whole layer tree, so that the solid inside the group is there
    // to be given its mesh before drawing.
    deck_text::extrude::feed_meshes(slide, slide.layers, *comp, fonts, 1);
    return slide;
  };
  const auto channel_mean = [&](const std::vector<std::uint8_t>& px, int channel) {
    double sum = 0;
    int n = 0;
    // A window of 30 x 20 pixels in the middle of the solid, which covers x = 45 to 115 and y = 20
    // to 70. It keeps away from the bevel and the background.
    for (std::uint32_t y = 35; y < 55; ++y)
      for (std::uint32_t x = 65; x < 95; ++x, ++n)
        sum += px[(std::size_t{y} * w + x) * 4 + channel];
    return sum / n;
  };
  const auto green = draw_and_read(studio(Color::rgba(0, 1, 0, 1)), w, h, "green studio", false);
  EXPECT_TRUE(comp->warnings().empty()) << testing::PrintToString(comp->warnings());
  const auto blue = draw_and_read(studio(Color::rgba(0, 0, 1, 1)), w, h, "blue studio", false);
  // Compares the same channel in two renders that differ only in the environment. Lighting common
  // to both drops out, and a gap of 30 steps of 255 must come from the reflection.
  EXPECT_GT(channel_mean(green, 1), channel_mean(blue, 1) + 30.0)
      << "green where the studio is green";
  EXPECT_GT(channel_mean(blue, 2), channel_mean(green, 2) + 30.0)
      << "blue where the studio is blue";
  // Fetched after drawing, because the normal map gets its chain while the studio is drawn. Its 4
  // x 4 texels make three levels: 4, 2 and 1.
  const auto frame = comp->image_frame(normals);
  ASSERT_TRUE(frame);
  ASSERT_TRUE(frame->data_chain) << "the normal map has its chain";
  EXPECT_EQ(frame->data_chain->texture().mip_level_count(), 3U);
}

}  // namespace
}  // namespace deck_comp::environment
