#include "deck_text/raster_size.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "deck_model/shape.hpp"

namespace deck_text {
namespace {

deck_model::Shape rect_shape() {
  deck_model::Shape s;
  s.geometry.value = deck_model::ShapeGeometry::Rect{0.0F};
  s.fill = deck_model::Color{1, 1, 1, 1};
  return s;
}

TEST(RasterSize, ShapeSizes) {
  struct Case {
    float w, h, scale;
    uint32_t width, height;
  };
  const Case cases[] = {
      {10'000.0F, 10'000.0F, 1.0F, 4000, 4000},
      {20'000.0F, 100.0F, 1.0F, 8192, 42},
      {1000.0F, 500.0F, 2.0F, 2004, 1004},
      {0.0F, 0.0F, 1.0F, 2, 2},
      {0.0F, 0.0F, 0.0F, 1, 1},
  };
  for (const auto& c : cases) {
    const auto px = raster_pixels(shape_raster_bounds(rect_shape(), c.w, c.h), c.scale);
    EXPECT_EQ(px.width, c.width) << c.w << " x " << c.h;
    EXPECT_EQ(px.height, c.height) << c.w << " x " << c.h;
  }
}

TEST(RasterSize, NeverAboveTheCaps) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const RasterRect rects[] = {{-1, -1, 156'873, 101}, {0, 0, 8193, 1953}, {0, 0, 4001, 4001},
                              {0, 0, nan, 10},        {0, 0, inf, inf},   {0, 0, 1e30F, 1e-30F}};
  for (const auto& r : rects) {
    for (const float scale : {1.0F, 3.0F, nan}) {
      const auto px = raster_pixels(r, scale);
      EXPECT_GE(px.width, 1U);
      EXPECT_GE(px.height, 1U);
      EXPECT_LE(px.width, kMaxRasterSide);
      EXPECT_LE(px.height, kMaxRasterSide);
      EXPECT_LE(static_cast<uint64_t>(px.width) * px.height, kMaxRasterPixels);
    }
  }
}

TEST(RasterSize, StrokeWidensTheMargin) {
  auto s = rect_shape();
  s.stroke = deck_model::Stroke{6.0F, deck_model::Color{0, 0, 0, 1}};
  EXPECT_EQ(shape_raster_bounds(s, 100, 40), (RasterRect{-4, -4, 104, 44}));
  s.stroke->width = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(shape_raster_bounds(s, 100, 40), (RasterRect{-1, -1, 101, 41}));
}

}  // namespace
}  // namespace deck_text
