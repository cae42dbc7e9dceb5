// The glyph atlas of UI text: glyphs rasterised with FreeType (outlines as
// coverage, colour glyphs as their own colours) into one RGBA texture with
// a transparent pixel around each, packed in shelves. Coverage glyphs are
// stored white with the coverage in alpha so the tint colours them; colour
// glyphs keep their straight-alpha colours and are drawn untinted.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "gpu/gpu.hpp"
#include "richtext/font.hpp"
#include "richtext/style.hpp"

namespace ui::detail {

struct AtlasGlyph {
  // Texels [x, x + width) x [y, y + height), the padding included.
  std::uint32_t x = 0, y = 0, width = 0, height = 0;
  // From the pen position to the bitmap's top-left corner, physical px.
  int left = 0, top = 0;
  bool colour = false;
  bool empty = true;  // nothing to draw (a space)
};

class GlyphAtlas {
 public:
  static constexpr const char* ecs_type_name = "ui::GlyphAtlas";
  static constexpr std::uint32_t kSize = 2048;
  GlyphAtlas();
  GlyphAtlas(GlyphAtlas&&) noexcept;
  GlyphAtlas& operator=(GlyphAtlas&&) noexcept;
  ~GlyphAtlas();

  // The glyph, rasterised on first use; none when the atlas is full or the
  // face cannot be read.
  std::optional<AtlasGlyph> glyph(const richtext::FontRef& font, std::uint32_t id, float size,
                                  std::span<const richtext::Variation> variations);
  std::span<const std::uint8_t> pixels() const;
  bool dirty() const { return dirty_; }
  void clear_dirty() { dirty_ = false; }
  void mark_dirty() { dirty_ = true; }

  gpu::Texture texture{};

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  bool dirty_ = false;
};

}  // namespace ui::detail
