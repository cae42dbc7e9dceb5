/*
 * Picks raster dimensions within a side limit and an area limit, lowering the scale before
 * rounding up, and gives the padded bounds of a shape.
 */
#include "deck_text/raster_size.hpp"

#include <algorithm>
#include <cmath>

#include "deck_model/shape.hpp"

namespace deck_text {
namespace {

// Rounds up and clamps to [1, 8192]; NaN and negatives give 1.
uint32_t side(double v) {
  const double c = std::ceil(v);
  // The test is negated because comparisons with NaN are false.
  if (!(c >= 1.0)) return 1;
  if (c >= kMaxRasterSide) return kMaxRasterSide;
  return static_cast<uint32_t>(c);
}

}  // namespace

RasterPixels raster_pixels(const RasterRect& b, float scale) {
  const double bw = static_cast<double>(b.x1) - b.x0;
  const double bh = static_cast<double>(b.y1) - b.y0;
  double s = scale;
  if (s * s * bw * bh > static_cast<double>(kMaxRasterPixels)) {
    // Area grows with the square of the scale, hence the root.
    s = std::sqrt(static_cast<double>(kMaxRasterPixels) / (bw * bh));
  }
  const double longer = std::max(bw, bh);
  if (longer * s > kMaxRasterSide) s *= kMaxRasterSide / (longer * s);
  RasterPixels out;
  out.scale = static_cast<float>(s);
  out.width = side(bw * s);
  out.height = side(bh * s);
  // Rounding up both sides can overshoot the area cap by a row or column.
  if (static_cast<uint64_t>(out.width) * out.height > kMaxRasterPixels) {
    uint32_t& shorter = out.width < out.height ? out.width : out.height;
    const uint32_t other = out.width < out.height ? out.height : out.width;
    shorter = std::max<uint32_t>(1, static_cast<uint32_t>(kMaxRasterPixels / other));
  }
  return out;
}

RasterRect shape_raster_bounds(const deck_model::Shape& shape, float w, float h) {
  float m = 1.0F;
  if (shape.stroke) {
    const float sw = shape.stroke->width;
    // Half of a stroke falls outside the outline: width 4 makes the margin 1 + 2 = 3, so a 100 by
    // 50 shape spans -3, -3 to 103, 53.
    if (std::isfinite(sw) && sw > 0.0F) m += sw / 2.0F;
  }
  return {-m, -m, w + m, h + m};
}

}  // namespace deck_text
