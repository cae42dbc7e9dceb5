// Offscreen rendering and read-back: packed rows, the density a target's
// width gives, and repeated renders of one slide.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "deck_comp/gpu.hpp"
#include "offscreen_fixture.hpp"

namespace {

using deck_comp::offscreen::render_density;
using deck_comp_test::near;
using deck_comp_test::pixel;
using deck_comp_test::Rgba;
using deck_comp_test::text;
using deck_model::Color;
using deck_model::Layer;
using deck_model::LayerKind;
using deck_model::Slide;
using deck_model::Transform2d;

// Renders small slides on a blue background, reads them back and compares single pixels with
// colours worked out from the layers' positions. render() returns a new picture on each call,
// while render_into() draws into a texture that the caller keeps and reports whether it drew. The
// compositor remembers a slide's key between calls, so in the test of repeated renders each result
// depends on the calls before it. The density test is plain arithmetic and needs no device.
Slide slide_sized(float width, float height, std::vector<Layer> layers) {
  Slide slide = Slide::new_("offscreen");
  slide.size = {width, height};
  slide.background = Color::rgba(0, 0, 1, 1);
  slide.layers = std::move(layers);
  return slide;
}

TEST(RenderDensity, IsTargetWidthOverSlideWidth) {
  // NaN compares false with everything, so a test for widths of zero or less would not catch it.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    std::uint32_t target;
    float slide;
    float want;
  };
  // A target of 960 over a slide of 1920 gives 0.5. Widths that are zero, negative, NaN or
  // infinite fall back to 1; plain division by infinity would give a density of 0.
  const Case cases[] = {
      {960, 1920, 0.5F}, {1920, 1920, 1.0F}, {3840, 1920, 2.0F}, {100, 0, 1.0F},
      {100, -5, 1.0F},   {100, nan, 1.0F},   {100, inf, 1.0F},
  };
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(render_density(c.target, c.slide), c.want) << c.target << " over " << c.slide;
}

class Readback : public deck_comp_test::OffscreenTest {};

TEST_F(Readback, RowsArePackedWithoutPadding) {
  // 100 wide: 400 row bytes, padded to 512 on the GPU; 64 wide: 256, no padding.
  for (const std::uint32_t width : {100U, 64U, 1U}) {
    // The slide is twice the target in both directions and has no layers, so every pixel must be
    // pure background.
    const Slide slide = slide_sized(static_cast<float>(width) * 2, 6, {});
    const auto image = gpu->render(*comp, slide, width, 3);
    ASSERT_TRUE(image) << image.error();
    // The size has to be right before the loop, because pixels are looked up as if the rows were
    // packed.
    ASSERT_EQ(image->bytes.size(), std::size_t{width} * 3 * 4) << width;
    int off = 0;
    // At 100 wide, row 1 must start at byte 400. If padding were left in, it would start at 512
    // and the bytes between would show up as pixels that are not blue.
    for (std::uint32_t y = 0; y < 3; ++y)
      for (std::uint32_t x = 0; x < width; ++x)
        off += near(pixel(*image, x, y), {0, 0, 255, 255}, 0) ? 0 : 1;
    EXPECT_EQ(off, 0) << width << " wide: pixels that are not the background";
  }
}

TEST_F(Readback, SlideTwiceTheTargetsWidthRendersAtHalfDensity) {
  // The red layer covers the left half of a 200-unit slide: 50 of 100 pixels.
  const Layer red = Layer::new_("red", LayerKind::solid(Color::rgba(1, 0, 0, 1)),
                                Transform2d::rect(0, 0, 100, 100));
  const Slide slide = slide_sized(200, 100, {red});
  const auto image = gpu->render(*comp, slide, 100, 50);
  ASSERT_TRUE(image) << image.error();
  EXPECT_TRUE(comp->warnings().empty());
  struct Case {
    std::uint32_t x;
    Rgba want;
  };
  // The edge falls at x 50. Columns 49 and 50 are left out so that filtering at the edge cannot
  // fail the test.
  const Case cases[] = {{0, {255, 0, 0, 255}},
                        {48, {255, 0, 0, 255}},
                        {51, {0, 0, 255, 255}},
                        {99, {0, 0, 255, 255}}};
  for (const auto& c : cases)
    for (const std::uint32_t y : {0U, 25U, 49U})
      EXPECT_TRUE(near(pixel(*image, c.x, y), c.want, 1))
          << "(" << c.x << ", " << y << "): " << text(pixel(*image, c.x, y)) << ", want "
          << text(c.want);
}

TEST_F(Readback, RenderDrawsEveryTimeAndRenderIntoSkipsAnUnchangedSlide) {
  const Layer red = Layer::new_("red", LayerKind::solid(Color::rgba(1, 0, 0, 1)),
                                Transform2d::rect(10, 10, 40, 20));
  Slide slide = slide_sized(64, 32, {red});
  // The second render has an unchanged key but a fresh texture: it must draw.
  const auto first = gpu->render(*comp, slide, 64, 32);
  const auto second = gpu->render(*comp, slide, 64, 32);
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(near(pixel(*second, 20, 20), {255, 0, 0, 255}, 1)) << text(pixel(*second, 20, 20));
  EXPECT_TRUE(first->bytes == second->bytes) << "the same slide read different bytes";

  gpu::TextureDescriptor d;
  d.label = "persistent target";
  d.size = {64, 32, 1};
  d.format = gpu::TextureFormat::Rgba8UnormSrgb;
  // CopySrc is needed because the texture is read back at the end.
  d.usage = gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc;
  const auto target = gpu->device().create_texture(d);
  ASSERT_TRUE(target);
  const auto view = target->create_view();
  ASSERT_TRUE(view);
  // The key does not know which texture it drew into: a caller with a new
  // target forgets the slide's key first.
  EXPECT_FALSE(gpu->render_into(*comp, slide, *target, *view)) << "same key as the last render";
  // Drops the key left by the earlier renders, so the next call draws although the slide is the
  // same.
  comp->invalidate(slide.id);
  EXPECT_TRUE(gpu->render_into(*comp, slide, *target, *view)) << "after invalidating";
  EXPECT_FALSE(gpu->render_into(*comp, slide, *target, *view)) << "nothing changed";
  // The layer moves from x 10 to 14, which changes the slide's key by itself; no invalidating is
  // needed.
  slide.layers[0].transform.position.x += 4;
  EXPECT_TRUE(gpu->render_into(*comp, slide, *target, *view)) << "a layer moved";
  const auto bytes = gpu->read_bytes(*target);
  ASSERT_TRUE(bytes) << bytes.error();
  const deck_comp::offscreen::RgbaImage moved{64, 32, *bytes};
  // Column 12 was red before the move, so a target still holding the old picture fails here.
  // Column 15 is red in both pictures and shows that the layer is still there.
  EXPECT_TRUE(near(pixel(moved, 12, 20), {0, 0, 255, 255}, 1)) << "left of the moved layer";
  EXPECT_TRUE(near(pixel(moved, 15, 20), {255, 0, 0, 255}, 1)) << "inside the moved layer";
}

TEST_F(Readback, DepthFormatsCannotBeReadBack) {
  gpu::TextureDescriptor d;
  d.label = "depth";
  d.size = {8, 8, 1};
  d.format = gpu::TextureFormat::Depth24Plus;
  // The texture is not made as a copy source either, so the refusal has to come before any copy is
  // recorded.
  d.usage = gpu::TextureUsage::RenderAttachment;
  const auto depth = gpu->device().create_texture(d);
  ASSERT_TRUE(depth);
  const auto bytes = gpu->read_bytes(*depth);
  // This must stop the test, since the error below can only be read when there is no value.
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error(), "plain colour format");
}

}  // namespace
