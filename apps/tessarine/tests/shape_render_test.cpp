// Shape layers through the compositor: a bordered star drawn headless and
// read back by region statistics.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "deck_comp/gpu.hpp"
#include "deck_text/fonts.hpp"
#include "deck_text/vector_raster.hpp"
#include "offscreen_fixture.hpp"
#include "tsr_deck/shape_spec.hpp"

namespace {

using deck_comp_test::pixel;
using deck_comp_test::Rgba;

class ShapeRender : public deck_comp_test::OffscreenTest {};

// The mean of the pixels within `radius` of (x, y).
Rgba mean_around(const deck_comp::offscreen::RgbaImage& image, int x, int y, int radius) {
  // The area is a square, not a disc: radius 3 averages 7 by 7 = 49 pixels and radius 0 reads one.
  // It must lie wholly inside the image, because the coordinates are cast to unsigned without a
  // check.
  std::array<int, 4> sum{};
  int count = 0;
  for (int v = y - radius; v <= y + radius; ++v)
    for (int u = x - radius; u <= x + radius; ++u) {
      const auto p = pixel(image, static_cast<std::uint32_t>(u), static_cast<std::uint32_t>(v));
      for (int c = 0; c < 4; ++c) sum[c] += p[c];
      ++count;
    }
  for (auto& s : sum) s = static_cast<int>(std::lround(static_cast<double>(s) / count));
  return sum;
}

TEST_F(ShapeRender, ABorderedStarShowsFillBorderAndBackground) {
  tsr_deck::shape_paths::Spec spec;
  spec.kind = "star";
  spec.fill = deck_model::Color::rgba(1, 0, 0, 1);
  spec.border = deck_model::Stroke{4.0F, deck_model::Color::rgba(0, 0, 1, 1)};
  deck_text::Fonts fonts{deck_text::SystemFonts::Disabled};
  // Fill and border are expected together in a single layer, so the loop below adds one layer to
  // the slide.
  const auto drawn = spec.layers(fonts, 400, 400, "tsr-el:1", std::nullopt);
  ASSERT_EQ(drawn.size(), 1U);

  auto slide = deck_model::Slide::new_("star");
  slide.size = {400, 400};
  slide.background = deck_model::Color::rgba(1, 1, 1, 1);
  for (const auto& piece : drawn) {
    const auto [x, y, w, h] = piece.rect;
    slide.layers.push_back(deck_model::Layer::new_(piece.name, piece.kind, deck_model::Transform2d::rect(x, y, w, h)));
  }
  // Without a GPU the test ends here and passes, having checked only the layer count.
  if (gpu == nullptr) return;
  deck_text::VectorRasterizer rasterizer{fonts};
  // The star has to be rasterized and fed to the compositor before the render call that draws it.
  rasterizer.begin_frame();
  ASSERT_TRUE(deck_text::feed_slide(rasterizer, *comp, slide, 1.0F));
  const auto image = gpu->render(*comp, slide, 400, 400);
  ASSERT_TRUE(image) << image.error();
  deck_comp_test::keep(*image, "shape-star");
  EXPECT_TRUE(comp->warnings().empty());

  struct Probe {
    const char* what;
    int x, y, radius;
    Rgba want;
  };
  // The centre is averaged because the fill is wide there. The tip is read as one pixel, since a
  // larger square could mix fill or background into the border's blue. The comparison below allows
  // a difference of 2.
  const Probe probes[] = {
      {"the centre reads the fill", 200, 220, 3, {255, 0, 0, 255}},
      {"(5, 5) reads the background", 5, 5, 0, {255, 255, 255, 255}},
      {"the top point reads the border", 200, 6, 0, {0, 0, 255, 255}},
  };
  for (const auto& p : probes) {
    const auto got = mean_around(*image, p.x, p.y, p.radius);
    EXPECT_TRUE(deck_comp_test::near(got, p.want, 2)) << p.what << ": " << deck_comp_test::text(got);
  }
}

}  // namespace
