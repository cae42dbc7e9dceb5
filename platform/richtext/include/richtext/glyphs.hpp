// Single-glyph queries on a face at a size and variation location: advance,
// outline, ink bounds and the face's cap height. Outlines come in font
// orientation (y upwards), scaled to layout units.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "richtext/font.hpp"
#include "richtext/style.hpp"

namespace richtext {

class OutlineSink {
 public:
  virtual ~OutlineSink() = default;
  virtual void move_to(float x, float y) = 0;
  virtual void line_to(float x, float y) = 0;
  virtual void quad_to(float cx, float cy, float x, float y) = 0;
  virtual void cubic_to(float c1x, float c1y, float c2x, float c2y, float x, float y) = 0;
  virtual void close() = 0;
};

std::optional<float> glyph_advance(const FontRef& font, std::uint32_t glyph, float size,
                                   std::span<const Variation> variations = {});
// Draws the glyph's outline unhinted; false when the face has none for it.
bool glyph_outline(const FontRef& font, std::uint32_t glyph, float size,
                   std::span<const Variation> variations, OutlineSink& sink);
struct GlyphBounds {
  float x_min = 0.0F, y_min = 0.0F, x_max = 0.0F, y_max = 0.0F;
};
std::optional<GlyphBounds> glyph_bounds(const FontRef& font, std::uint32_t glyph, float size,
                                        std::span<const Variation> variations = {});
// Whether the glyph is drawn from colour layers, an SVG document or a bitmap.
bool glyph_has_colour(const FontRef& font, std::uint32_t glyph);
// The cap height the face declares (OS/2), when it declares one.
std::optional<float> cap_height(const FontRef& font, float size,
                                std::span<const Variation> variations = {});

// A glyph of text shaped top to bottom with vertical metrics, in font units.
struct VerticalGlyph {
  std::uint32_t id = 0;
  float x_offset = 0.0F, y_offset = 0.0F, x_advance = 0.0F, y_advance = 0.0F;
};
// Shapes a short text alone in the vertical direction (CSS features and a
// BCP 47 language are applied when given).
std::vector<VerticalGlyph> shape_vertical(const FontRef& font, std::string_view text,
                                          std::span<const Variation> variations,
                                          std::span<const Feature> features,
                                          std::string_view language);

}  // namespace richtext
