// Procedural layers: each generator draws its animated picture over the
// base colour from the record's clock and seed alone, its stills at clock 0
// and its limits as the record's values ask.
#include <gtest/gtest.h>

#include <png.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "deck_comp/compositor.hpp"
#include "gpu_fixture.hpp"

namespace {

using deck_comp::compositor::FragmentEntries;
using deck_comp::compositor::Target;
using deck_model::Color;
using deck_model::Generator;
using deck_model::Layer;
using deck_model::LayerKind;
using deck_model::Procedural;
using deck_model::Slide;
using deck_model::StippleShape;
using deck_model::Transform2d;
using Rgba = std::array<int, 4>;

constexpr std::uint32_t width = 192;
constexpr std::uint32_t height = 108;

struct Pixels {
  std::vector<std::uint8_t> bytes;
  Rgba at(std::uint32_t x, std::uint32_t y) const {
    const std::size_t i = (std::size_t{y} * width + x) * 4;
    return {bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]};
  }
  // The share of pixels further than `tolerance` in some channel from `c`.
  double share_off(const Rgba& c, int tolerance) const {
    std::size_t off = 0;
    for (std::size_t i = 0; i < bytes.size(); i += 4)
      for (int k = 0; k < 4; ++k)
        if (std::abs(bytes[i + k] - c[k]) > tolerance) {
          ++off;
          break;
        }
    return static_cast<double>(off) / static_cast<double>(bytes.size() / 4);
  }
  int largest_difference(const Pixels& other) const {
    int most = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i)
      most = std::max(most, std::abs(bytes[i] - other.bytes[i]));
    return most;
  }
};

void keep_render(const Pixels& pixels, const std::string& name) {
  const char* folder = std::getenv("TSR_RENDER_DIR");
  if (folder == nullptr || *folder == '\0') return;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = width;
  png.height = height;
  png.format = PNG_FORMAT_RGBA;
  const auto path = (std::filesystem::path(folder) / ("procedural-" + name + ".png")).string();
  EXPECT_NE(png_image_write_to_file(&png, path.c_str(), 0, pixels.bytes.data(), 0, nullptr), 0)
      << path;
}

const Color base = Color::rgba(0.05F, 0.05F, 0.1F, 1);
const Rgba base_srgb{13, 13, 26, 255};

Generator::Stipple stipple(StippleShape shape = StippleShape::Silk) {
  return {shape, 12, 1, false, 0, std::nullopt};
}
Generator::SineGrid sine_grid(float amplitude) { return {12, amplitude, 1, 1.5F, 1, 0.5F}; }
Generator::Shapes shapes(std::uint32_t count) { return {count, 3, 0, 0.15F, 1, std::nullopt}; }

Procedural of(Generator g, float time,
              std::vector<Color> colors = {Color::rgba(1, 0.6F, 0.2F, 1),
                                           Color::rgba(0.2F, 0.6F, 1, 1),
                                           Color::rgba(0.9F, 0.9F, 0.9F, 1)}) {
  Procedural p;
  p.generator = std::move(g);
  p.time = time;
  p.base = base;
  p.colors = std::move(colors);
  return p;
}

class ProceduralTest : public deck_comp_test::CompositorGpuTest {
 protected:
  Pixels draw(const Procedural& p) {
    Slide slide = Slide::new_("procedural");
    slide.size = {static_cast<float>(width), static_cast<float>(height)};
    slide.background = Color::rgba(1, 0, 1, 1);
    slide.layers = {
        Layer::new_("generator", LayerKind::procedural(p), Transform2d::rect(0, 0, width, height))};
    return {draw_and_read(slide, width, height, "procedural test")};
  }
};

TEST_F(ProceduralTest, EveryGeneratorDrawsOverItsBase) {
  if (!comp) return;
  struct Case {
    std::string name;
    Generator generator;
    double least;  // share of pixels away from the base
  };
  const std::vector<Case> cases{
      {"stipple", {stipple()}, 0.03},
      {"glow", {Generator::Glow{1, 0.3F}}, 0.3},
      {"sine-grid", {sine_grid(1)}, 0.1},
      {"shapes", {shapes(4)}, 0.03},
      {"cubes", {Generator::Cubes{24, 1.5F, 1, 0}}, 0.02},
      {"light-curtain", {Generator::LightCurtain{0.5F, 0.4F, 1}}, 0.2},
  };
  for (const auto& c : cases) {
    const Procedural p = of(c.generator, 3);
    const auto specialised = draw(p);
    keep_render(specialised, c.name);
    const double share = specialised.share_off(base_srgb, 8);
    EXPECT_GE(share, c.least) << c.name << ": the generator draws";
    // Not one flat colour: the picture varies across the layer.
    int spread = 0;
    for (std::uint32_t y = 0; y < height; y += 3)
      for (std::uint32_t x = 0; x < width; x += 3)
        for (int k = 0; k < 3; ++k)
          spread = std::max(spread, std::abs(specialised.at(x, y)[k] - specialised.at(0, 0)[k]));
    EXPECT_GT(spread, 60) << c.name << ": a picture, not a fill";
    for (std::uint32_t x : {0U, width - 1})
      EXPECT_EQ(specialised.at(x, 0)[3], 255) << c.name << ": opaque over an opaque base";
    // The general entry of the quad module draws the same picture.
    comp->set_fragment_entries(FragmentEntries::General);
    const auto general = draw(p);
    comp->set_fragment_entries(FragmentEntries::Specialised);
    EXPECT_LE(specialised.largest_difference(general), 1)
        << c.name << ": fs and its own entry agree";
  }
}

TEST_F(ProceduralTest, StillsAtClockZero) {
  if (!comp) return;
  // The sine grid's swell is sin 0: any amplitude draws the flat grid.
  EXPECT_EQ(draw(of({sine_grid(1.5F)}, 0)).bytes, draw(of({sine_grid(0)}, 0)).bytes)
      << "flat at clock 0";
  EXPECT_GT(draw(of({sine_grid(1.5F)}, 2)).largest_difference(draw(of({sine_grid(0)}, 2))), 40)
      << "swelling later";
  // The stipple's flow moves nothing at clock 0.
  auto flowing = stipple();
  flowing.flow = 3;
  EXPECT_EQ(draw(of({flowing}, 0)).bytes, draw(of({stipple()}, 0)).bytes)
      << "no flow offset at clock 0";
  EXPECT_GT(draw(of({flowing}, 4)).largest_difference(draw(of({stipple()}, 4))), 40)
      << "flowing later";
}

TEST_F(ProceduralTest, AGlowWithoutColoursDrawsItsBase) {
  if (!comp) return;
  const auto pixels = draw(of({Generator::Glow{1, 0.3F}}, 3, {}));
  EXPECT_EQ(pixels.share_off(base_srgb, 1), 0.0);
}

TEST_F(ProceduralTest, ShapesCountOneToSix) {
  if (!comp) return;
  EXPECT_EQ(draw(of({shapes(0)}, 2)).bytes, draw(of({shapes(1)}, 2)).bytes)
      << "count 0 draws one shape";
  EXPECT_EQ(draw(of({shapes(9)}, 2)).bytes, draw(of({shapes(6)}, 2)).bytes) << "count 9 draws six";
  EXPECT_GT(draw(of({shapes(6)}, 2)).largest_difference(draw(of({shapes(1)}, 2))), 40)
      << "six are more than one";
}

// The stipple's per-cell threshold, as the shader computes it.
float hash21(float x, float y) {
  auto fract = [](float v) { return v - std::floor(v); };
  float p[3] = {fract(x * 0.1031F), fract(y * 0.1031F), fract(x * 0.1031F)};
  const float d = p[0] * (p[1] + 33.33F) + p[1] * (p[2] + 33.33F) + p[2] * (p[0] + 33.33F);
  for (float& v : p) v += d;
  return fract((p[0] + p[1]) * p[2]);
}

TEST_F(ProceduralTest, AnInvertedStippleStaysAtDensitySixTenthsOrBelow) {
  if (!comp) return;
  // A cell shows its dot only where the density beats the cell's threshold;
  // inverted, cells above 0.6 stay dark. The dense halo shows some of them.
  auto count_lit_above = [&](bool invert) {
    auto g = stipple(StippleShape::Halo);
    g.invert = invert;
    Procedural p = of({g}, 0, {Color::rgba(1, 1, 1, 1)});
    const auto pixels = draw(p);
    keep_render(pixels, invert ? "stipple-inverted" : "stipple-halo");
    int lit_above = 0;
    int lit = 0;
    for (std::uint32_t cy = 0; cy < height / 12; ++cy)
      for (std::uint32_t cx = 0; cx < width / 12; ++cx) {
        const bool shows = pixels.at(cx * 12 + 6, cy * 12 + 6)[0] > 40;
        lit += shows ? 1 : 0;
        if (shows && hash21(static_cast<float>(cx), static_cast<float>(cy)) > 0.62F) ++lit_above;
      }
    EXPECT_GT(lit, 0) << (invert ? "inverted" : "plain") << " stipple shows dots";
    return lit_above;
  };
  EXPECT_EQ(count_lit_above(true), 0) << "inverted: no cell above 0.6 shows";
  EXPECT_GT(count_lit_above(false), 0) << "plain: dense cells above 0.6 show";
}

TEST_F(ProceduralTest, OnlyTheLowTwelveBitsOfTheSeedCount) {
  if (!comp) return;
  auto seeded = [&](std::uint32_t seed) {
    Procedural p = of({shapes(4)}, 2);
    p.seed = seed;
    return draw(p);
  };
  const auto seven = seeded(7);
  EXPECT_EQ(seven.bytes, seeded(7).bytes) << "equal seeds, equal pictures";
  EXPECT_EQ(seven.bytes, seeded(7 + 4096).bytes) << "seed + 4096";
  EXPECT_GT(seven.largest_difference(seeded(8)), 40) << "another seed, another arrangement";
}

TEST_F(ProceduralTest, TheClockIsTimeTimesPace) {
  if (!comp) return;
  Procedural slow = of({Generator::Glow{1, 0.3F}}, 6);
  slow.pace = 0.5F;
  EXPECT_LE(draw(slow).largest_difference(draw(of({Generator::Glow{1, 0.3F}}, 3))), 1);
}

}  // namespace
