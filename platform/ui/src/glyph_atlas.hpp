// The glyph atlas of UI text: glyphs rasterised with FreeType (outlines as
// coverage, colour glyphs as their own colours) into one RGBA texture with
// a transparent pixel around each. Coverage glyphs are stored white with
// the coverage in alpha so the tint colours them; colour glyphs keep their
// straight-alpha colours and are drawn untinted.
//
// The texture is cut into square pages, each packed in shelves. When no
// page has room for a new glyph, the page least recently used (by frame,
// `begin_frame`) is emptied, its glyphs forgotten, and packed again; a page
// used in the current frame is never taken, so a frame that needs more
// than the whole texture leaves the rest of its glyphs undrawn until a
// later frame has room. Only the pages that changed are uploaded.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <cstddef>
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
  static constexpr std::uint32_t kPage = 512;
  // `size` a multiple of `page`.
  explicit GlyphAtlas(std::uint32_t size = kSize, std::uint32_t page = kPage);
  GlyphAtlas(GlyphAtlas&&) noexcept;
  GlyphAtlas& operator=(GlyphAtlas&&) noexcept;
  ~GlyphAtlas();

  // The glyph, rasterised on first use; none when the atlas is full or the
  // face cannot be read.
  std::optional<AtlasGlyph> glyph(const richtext::FontRef& font, std::uint32_t id, float size,
                                  std::span<const richtext::Variation> variations);
  // Starts a frame: glyphs asked for from now on count as used in it.
  void begin_frame();
  std::uint32_t size() const;
  std::uint32_t page_size() const;
  // Texels, `size()` x `size()` RGBA rows.
  std::span<const std::uint8_t> pixels() const;
  // Pages rewritten since the last `clear_dirty`, as texel rectangles.
  struct Region {
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
  };
  std::vector<Region> dirty_regions() const;
  bool dirty() const;
  void clear_dirty();
  void mark_dirty();  // every page
  // Glyphs remembered (drawn ones and empty ones), and pages emptied so far.
  std::size_t cached() const;
  std::size_t evictions() const;

  gpu::Texture texture{};

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ui::detail
