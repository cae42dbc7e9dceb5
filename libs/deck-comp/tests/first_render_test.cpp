// A whole slide through the offscreen path: a solid background, a text layer
// rasterized on the CPU and handed over by `feed_slide`, and a picture
// decoded from a PNG, composited and read back. Checks are region
// statistics with tolerances, so a change of font hinting or filtering by
// a level does not fail them but a missing or misplaced layer does.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <string>
#include <vector>

#include "deck_comp/gpu.hpp"
#include "deck_model/text.hpp"
#include "deck_text/fonts.hpp"
#include "deck_text/vector_raster.hpp"
#include "offscreen_fixture.hpp"

namespace {

using deck_comp::offscreen::RgbaImage;
using deck_comp_test::near;
using deck_comp_test::pixel;
using deck_comp_test::Rgba;
using deck_comp_test::text;
using deck_model::Color;
using deck_model::Layer;
using deck_model::LayerKind;
using deck_model::Slide;
using deck_model::Transform2d;
using Bytes = std::vector<std::uint8_t>;

using deck_comp_test::flat_png;

// Pixel rectangle [x0, x1) x [y0, y1) of the target.
struct Region {
  std::uint32_t x0, y0, x1, y1;
  std::uint64_t area() const { return std::uint64_t{x1 - x0} * (y1 - y0); }
};

// Pixels that are visibly not the white background.
std::uint64_t ink(const RgbaImage& image, Region r) {
  std::uint64_t count = 0;
  for (std::uint32_t y = r.y0; y < r.y1; ++y)
    for (std::uint32_t x = r.x0; x < r.x1; ++x)
      count += near(pixel(image, x, y), {255, 255, 255, 255}, 8) ? 0 : 1;
  return count;
}

// Pixels further than the tolerance from the colour.
std::uint64_t off_colour(const RgbaImage& image, Region r, Rgba want, int tolerance) {
  std::uint64_t count = 0;
  for (std::uint32_t y = r.y0; y < r.y1; ++y)
    for (std::uint32_t x = r.x0; x < r.x1; ++x)
      count += near(pixel(image, x, y), want, tolerance) ? 0 : 1;
  return count;
}

class FirstRender : public deck_comp_test::OffscreenTest {};

TEST_F(FirstRender, HandBuiltSlideReadsBackItsLayers) {
  // A 1920 x 1080 slide onto 960 x 540: one target pixel is two slide units.
  Slide slide = Slide::new_("first render");
  slide.background = Color::rgba(1, 1, 1, 1);
  deck_model::TextStyle style;
  style.size = 96;
  style.color = Color::rgba(0, 0, 0, 1);
  const Layer heading = Layer::new_(
      "heading", LayerKind::text(deck_model::TextBlock::plain("Quarterly results", style)),
      Transform2d::rect(120, 120, 1200, 160));
  const auto asset = deck_model::AssetId::new_();
  const Layer picture =
      Layer::new_("picture", LayerKind::image(asset), Transform2d::rect(1300, 500, 400, 300));
  // A code block: a dark panel with six short lines of light monospace text.
  const Layer panel = Layer::new_("code panel", LayerKind::solid(Color::hex(0x1C1C24)),
                                  Transform2d::rect(120, 640, 1000, 360));
  deck_model::TextStyle mono;
  mono.family = "monospace";
  mono.size = 32;
  mono.color = Color::hex(0xE0E0E8);
  const Layer code = Layer::new_(
      "code",
      LayerKind::text(deck_model::TextBlock::plain(
          "fn main() {\n  let a = 1;\n  let b = 2;\n  let c = a + b;\n  print(c);\n}", mono)),
      Transform2d::rect(140, 660, 960, 320));
  slide.layers = {heading, picture, panel, code};

  ASSERT_TRUE(comp->upload_encoded(gpu->device(), gpu->queue(), asset,
                                   flat_png(40, 30, {200, 30, 60, 255})));
  deck_text::VectorRasterizer rasterizer{deck_text::Fonts(deck_text::SystemFonts::Disabled)};
  rasterizer.begin_frame();
  const float density = deck_comp::offscreen::render_density(960, slide.size.x);
  ASSERT_TRUE(deck_text::feed_slide(rasterizer, *comp, slide, density));
  EXPECT_TRUE(rasterizer.warnings().empty());

  const auto first = gpu->render(*comp, slide, 960, 540);
  ASSERT_TRUE(first) << first.error();
  EXPECT_TRUE(comp->warnings().empty());
  const auto second = gpu->render(*comp, slide, 960, 540);
  ASSERT_TRUE(second) << second.error();
  EXPECT_TRUE(first->bytes == second->bytes)
      << "a second render of the same slide read other bytes";

  for (const auto& [x, y] : {std::pair{0U, 0U}, {959U, 0U}, {0U, 539U}, {959U, 539U}})
    EXPECT_TRUE(near(pixel(*first, x, y), {255, 255, 255, 255}, 0))
        << "corner (" << x << ", " << y << "): " << text(pixel(*first, x, y));

  // The picture's middle: layer centre (1500, 650) in slide units.
  EXPECT_EQ(off_colour(*first, {740, 315, 760, 335}, {200, 30, 60, 255}, 1), 0U)
      << "picture centre reads " << text(pixel(*first, 750, 325));

  // The heading's box is (60, 60) to (660, 140) in target pixels; its first
  // line of 96-unit glyphs is well inside it.
  const Region box{60, 60, 660, 140};
  const std::uint64_t inked = ink(*first, box);
  EXPECT_GT(inked * 20, box.area())
      << inked << " of " << box.area() << " pixels of the heading's box are ink";
  struct Margin {
    std::string name;
    Region region;
  };
  const Margin margins[] = {
      {"above the heading", {40, 40, 680, 58}},
      {"left of the heading", {40, 58, 58, 140}},
      {"between heading and picture", {40, 180, 640, 240}},
  };
  for (const auto& m : margins) EXPECT_EQ(ink(*first, m.region), 0U) << m.name;

  // The panel is (60, 320) to (560, 500); its lines end well left of x 400.
  EXPECT_EQ(off_colour(*first, {420, 326, 555, 495}, {28, 28, 36, 255}, 1), 0U)
      << "code background away from the glyphs reads " << text(pixel(*first, 480, 400));
  const Region lines{70, 330, 260, 450};
  const std::uint64_t glyphs = off_colour(*first, lines, {28, 28, 36, 255}, 24);
  EXPECT_GT(glyphs * 50, lines.area())
      << glyphs << " of " << lines.area() << " pixels of the code lines are ink";
}

}  // namespace
