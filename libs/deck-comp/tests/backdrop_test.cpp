// Frosted backdrops: inside the backdrop blur's rounded box the pixels
// below the layer are blurred; outside it and outside its corners they stay
// sharp, and the layer itself draws over the frost.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "deck_comp/compositor.hpp"
#include "gpu_fixture.hpp"

namespace {

using deck_comp::compositor::Target;
using deck_model::Color;
using deck_model::Layer;
using deck_model::LayerKind;
using deck_model::Slide;
using deck_model::Transform2d;
using Rgba = std::array<int, 4>;

constexpr std::uint32_t kBackdropWidth = 96;
constexpr std::uint32_t kBackdropHeight = 54;

Layer solid(float x, float y, float w, float h, Color color) {
  return Layer::new_("solid", LayerKind::solid(color), Transform2d::rect(x, y, w, h));
}

// White stripes 4 pixels wide on black, then the layers.
Slide striped(std::vector<Layer> over) {
  Slide slide = Slide::new_("frost");
  slide.size = {static_cast<float>(kBackdropWidth), static_cast<float>(kBackdropHeight)};
  slide.background = Color::rgba(0, 0, 0, 1);
  for (float x = 0; x < static_cast<float>(kBackdropWidth); x += 8)
    slide.layers.push_back(solid(x, 0, 4, static_cast<float>(kBackdropHeight), Color::rgba(1, 1, 1, 1)));
  for (auto& layer : over) slide.layers.push_back(std::move(layer));
  return slide;
}

// A frosted pane over (24, 12) to (72, 42), drawing `fill` itself.
Layer pane(float radius, Color fill = Color::rgba(0, 0, 0, 0)) {
  Layer layer = solid(24, 12, 48, 30, fill);
  layer.backdrop_blur = deck_model::BackdropBlur{};
  layer.backdrop_blur->radius = radius;
  return layer;
}

// Writes the picture when TSR_RENDER_DIR names a folder.
void keep_render(const std::vector<std::uint8_t>& bytes, const std::string& name) {
  const char* folder = std::getenv("TSR_RENDER_DIR");
  if (folder == nullptr || *folder == '\0') return;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = kBackdropWidth;
  png.height = kBackdropHeight;
  png.format = PNG_FORMAT_RGBA;
  const auto path = (std::filesystem::path(folder) / ("backdrop-" + name + ".png")).string();
  EXPECT_NE(png_image_write_to_file(&png, path.c_str(), 0, bytes.data(), 0, nullptr), 0) << path;
}

bool sharp(const Rgba& c) { return c[0] <= 1 || c[0] >= 254; }
bool frosted(const Rgba& c) { return c[0] > 60 && c[0] < 230; }

class BackdropTest : public deck_comp_test::CompositorGpuTest {
 protected:
  struct Pixels {
    std::vector<std::uint8_t> bytes;
    Rgba at(std::uint32_t x, std::uint32_t y) const {
      const std::size_t i = (std::size_t{y} * kBackdropWidth + x) * 4;
      return {bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]};
    }
  };

  Pixels draw(const Slide& slide) {
    return {draw_and_read(slide, kBackdropWidth, kBackdropHeight, "backdrop test")};
  }
};

TEST_F(BackdropTest, ThePaneBlursWhatIsBelowItAndNothingElse) {
  if (!comp) return;
  const auto pixels = draw(striped({pane(4)}));
  keep_render(pixels.bytes, "pane");
  for (std::uint32_t x = 30; x < 66; ++x)
    EXPECT_TRUE(frosted(pixels.at(x, 27))) << "inside, x = " << x;
  for (std::uint32_t x = 30; x < 66; ++x) {
    EXPECT_TRUE(sharp(pixels.at(x, 6))) << "above the pane, x = " << x;
    EXPECT_TRUE(sharp(pixels.at(x, 48))) << "below the pane, x = " << x;
  }
  EXPECT_TRUE(sharp(pixels.at(20, 27)) && sharp(pixels.at(76, 27))) << "beside the pane";
  EXPECT_EQ(pixels.at(40, 27)[3], 255);
}

TEST_F(BackdropTest, RegionCornersOpacityAndContent) {
  if (!comp) return;
  {
    // The backdrop's own rectangle inside the layer box.
    Layer layer = pane(4);
    layer.backdrop_blur->region = std::array<float, 4>{24, 0, 24, 30};
    const auto pixels = draw(striped({layer}));
    EXPECT_TRUE(frosted(pixels.at(60, 27))) << "inside the region";
    EXPECT_TRUE(sharp(pixels.at(36, 27))) << "in the layer box, outside the region";
  }
  {
    // One radius for every corner: the corner pixel stays sharp; per-corner
    // radii with a square top left frost it.
    Layer round = pane(4);
    round.backdrop_blur->corner_radius = 10;
    const auto pixels = draw(striped({round}));
    EXPECT_TRUE(sharp(pixels.at(25, 13))) << "rounded top left";
    EXPECT_TRUE(frosted(pixels.at(40, 27))) << "the middle";
    Layer corners = pane(4);
    corners.backdrop_blur->corner_radii = std::array<float, 4>{0, 10, 10, 10};
    const auto square = draw(striped({corners}));
    EXPECT_TRUE(frosted(square.at(25, 13))) << "square top left";
    EXPECT_TRUE(sharp(square.at(70, 13))) << "rounded top right";
  }
  {
    // At opacity 0.5 the frost is mixed halfway into the sharp stripes.
    Layer half = pane(4);
    half.opacity = 0.5F;
    const auto full = draw(striped({pane(4)}));
    const auto mixed = draw(striped({half}));
    int between = 0;
    for (std::uint32_t x = 30; x < 66; ++x) {
      const int sharp_value = (x / 4) % 2 == 0 ? 255 : 0;
      const int lo = std::min(sharp_value, full.at(x, 27)[0]);
      const int hi = std::max(sharp_value, full.at(x, 27)[0]);
      EXPECT_GE(mixed.at(x, 27)[0], lo - 1) << x;
      EXPECT_LE(mixed.at(x, 27)[0], hi + 1) << x;
      if (mixed.at(x, 27)[0] > lo + 10 && mixed.at(x, 27)[0] < hi - 10) ++between;
    }
    EXPECT_GT(between, 20) << "between sharp and frosted";
  }
  {
    // The layer's own picture lies over its frost.
    Layer tint = pane(4, Color::rgba(1, 0, 0, 0.5F));
    tint.backdrop_blur->corner_radius = 8;
    const auto tinted = draw(striped({tint}));
    keep_render(tinted.bytes, "tinted");
    const auto c = tinted.at(40, 27);
    EXPECT_GT(c[0], c[1] + 40) << "red over the frost";
    EXPECT_GT(c[1], 20) << "the frost shows through";
  }
}

TEST_F(BackdropTest, ALargerRadiusBlursFurther) {
  if (!comp) return;
  // Stripes 4 pixels wide almost vanish under a radius of 8; at 1 they show.
  const auto soft = draw(striped({pane(1)}));
  const auto strong = draw(striped({pane(8)}));
  int soft_range = 0;
  int strong_range = 0;
  for (std::uint32_t x = 36; x < 60; ++x)
    for (std::uint32_t y : {24U, 27U}) {
      soft_range = std::max(soft_range, std::abs(soft.at(x, y)[0] - soft.at(36, 24)[0]));
      strong_range = std::max(strong_range, std::abs(strong.at(x, y)[0] - strong.at(36, 24)[0]));
    }
  EXPECT_GT(soft_range, 60);
  EXPECT_LT(strong_range, 25);
}

}  // namespace
