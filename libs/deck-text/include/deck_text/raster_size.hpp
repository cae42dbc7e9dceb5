#pragma once
// Pixel sizes of text and shape rasters: the layer-space rectangle a raster
// covers and the pixel grid it is drawn on, capped so that one raster never
// exceeds 16,000,000 pixels or 8192 pixels on a side.

#include <cstdint>

namespace deck_model {
struct Shape;
}

namespace deck_text {

inline constexpr uint32_t kMaxRasterSide = 8192;
inline constexpr uint64_t kMaxRasterPixels = 16'000'000;

// A rectangle of layer space in layer units; may start below zero.
struct RasterRect {
  float x0 = 0.0F, y0 = 0.0F, x1 = 0.0F, y1 = 0.0F;
  friend bool operator==(const RasterRect&, const RasterRect&) = default;
};

struct RasterPixels {
  uint32_t width = 1, height = 1;
  float scale = 1.0F;  // pixels per layer unit actually used
};

// The pixel grid for `bounds` at `scale` pixels per layer unit: the scale is
// lowered to keep the area within 16M pixels and the longer side within
// 8192; each side is then clamped to [1, 8192] after rounding up, and the
// shorter product trimmed so width x height stays within 16M.
RasterPixels raster_pixels(const RasterRect& bounds, float scale);

// The layer-space rectangle of a shape raster of a w x h layer: a margin of
// one unit, plus half the stroke width when the shape is stroked.
RasterRect shape_raster_bounds(const deck_model::Shape& shape, float w, float h);

}  // namespace deck_text
