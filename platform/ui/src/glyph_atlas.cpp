#include "glyph_atlas.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "ecs/log.hpp"

namespace ui::detail {

namespace {

struct Key {
  const void* face = nullptr;
  std::uint32_t id = 0;
  std::int32_t size = 0;  // 1/64 px
  std::vector<std::pair<std::uint32_t, std::int32_t>> axes;
  friend bool operator<(const Key& a, const Key& b) {
    return std::tie(a.face, a.id, a.size, a.axes) < std::tie(b.face, b.id, b.size, b.axes);
  }
};

std::uint32_t tag_of(const richtext::Tag& t) {
  return (std::uint32_t(std::uint8_t(t[0])) << 24) | (std::uint32_t(std::uint8_t(t[1])) << 16) |
         (std::uint32_t(std::uint8_t(t[2])) << 8) | std::uint32_t(std::uint8_t(t[3]));
}

}  // namespace

struct GlyphAtlas::Impl {
  FT_Library library = nullptr;
  struct Loaded {
    richtext::FontRef font;  // keeps the bytes alive
    FT_Face face = nullptr;
  };
  std::map<const void*, Loaded> faces;
  std::map<Key, std::optional<AtlasGlyph>> glyphs;
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(std::size_t{kSize} * kSize * 4, 0);
  std::uint32_t shelf_x = 0, shelf_y = 0, shelf_height = 0;
  bool full_warned = false;

  Impl() {
    if (FT_Init_FreeType(&library) != 0) library = nullptr;
  }
  ~Impl() {
    for (auto& [k, f] : faces) FT_Done_Face(f.face);
    if (library) FT_Done_FreeType(library);
  }

  FT_Face face_of(const richtext::FontRef& font) {
    if (auto it = faces.find(font.face()); it != faces.end()) return it->second.face;
    FT_Face face = nullptr;
    const auto& data = font.data();
    if (!library || !data ||
        FT_New_Memory_Face(library, data->data(), static_cast<FT_Long>(data->size()), static_cast<FT_Long>(font.index()),
                           &face) != 0)
      face = nullptr;
    faces[font.face()] = {font, face};
    return face;
  }

  std::optional<std::pair<std::uint32_t, std::uint32_t>> place(std::uint32_t w, std::uint32_t h) {
    if (w > kSize || h > kSize) return std::nullopt;
    if (shelf_x + w > kSize) {
      shelf_y += shelf_height;
      shelf_x = 0;
      shelf_height = 0;
    }
    if (shelf_y + h > kSize) return std::nullopt;
    const std::pair<std::uint32_t, std::uint32_t> at{shelf_x, shelf_y};
    shelf_x += w;
    shelf_height = std::max(shelf_height, h);
    return at;
  }
};

GlyphAtlas::GlyphAtlas() : impl_(std::make_unique<Impl>()) {}
GlyphAtlas::GlyphAtlas(GlyphAtlas&&) noexcept = default;
GlyphAtlas& GlyphAtlas::operator=(GlyphAtlas&&) noexcept = default;
GlyphAtlas::~GlyphAtlas() = default;

std::span<const std::uint8_t> GlyphAtlas::pixels() const { return impl_->pixels; }

std::optional<AtlasGlyph> GlyphAtlas::glyph(const richtext::FontRef& font, std::uint32_t id, float size,
                                            std::span<const richtext::Variation> variations) {
  Key key{font.face(), id, static_cast<std::int32_t>(std::lround(size * 64)), {}};
  for (const auto& v : variations) key.axes.emplace_back(tag_of(v.tag), static_cast<std::int32_t>(std::lround(v.value * 65536)));
  if (auto it = impl_->glyphs.find(key); it != impl_->glyphs.end()) return it->second;
  std::optional<AtlasGlyph>& slot = impl_->glyphs[key];
  FT_Face face = impl_->face_of(font);
  if (!face || key.size <= 0) return slot;

  if (FT_HAS_MULTIPLE_MASTERS(face)) {
    FT_MM_Var* mm = nullptr;
    if (FT_Get_MM_Var(face, &mm) == 0) {
      std::vector<FT_Fixed> coords(mm->num_axis);
      for (FT_UInt a = 0; a < mm->num_axis; ++a) {
        coords[a] = mm->axis[a].def;
        for (const auto& [tag, value] : key.axes)
          if (mm->axis[a].tag == tag) coords[a] = std::clamp<FT_Fixed>(value, mm->axis[a].minimum, mm->axis[a].maximum);
      }
      FT_Set_Var_Design_Coordinates(face, mm->num_axis, coords.data());
      FT_Done_MM_Var(impl_->library, mm);
    }
  }
  float bitmap_scale = 1;
  if (FT_IS_SCALABLE(face)) {
    if (FT_Set_Char_Size(face, 0, key.size, 72, 72) != 0) return slot;
  } else if (face->num_fixed_sizes > 0) {
    // A bitmap-only face (colour emoji strikes): the nearest strike, scaled.
    int best = 0;
    for (int i = 1; i < face->num_fixed_sizes; ++i)
      if (std::abs(face->available_sizes[i].y_ppem / 64.0f - size) < std::abs(face->available_sizes[best].y_ppem / 64.0f - size))
        best = i;
    if (FT_Select_Size(face, best) != 0) return slot;
    bitmap_scale = size / (static_cast<float>(face->available_sizes[best].y_ppem) / 64.0f);
  } else {
    return slot;
  }
  if (FT_Load_Glyph(face, id, FT_LOAD_COLOR | FT_LOAD_NO_HINTING | FT_LOAD_RENDER) != 0) return slot;
  const FT_Bitmap& bm = face->glyph->bitmap;
  AtlasGlyph g;
  if (bm.width == 0 || bm.rows == 0) {
    slot = g;
    return slot;
  }
  const bool colour = bm.pixel_mode == FT_PIXEL_MODE_BGRA;
  if (!colour && bm.pixel_mode != FT_PIXEL_MODE_GRAY) return slot;
  const auto sw = static_cast<std::uint32_t>(std::max(1L, std::lround(bm.width * bitmap_scale)));
  const auto sh = static_cast<std::uint32_t>(std::max(1L, std::lround(bm.rows * bitmap_scale)));
  const auto at = impl_->place(sw + 2, sh + 2);
  if (!at) {
    if (!impl_->full_warned) ecs::log::warn("ui: the glyph atlas is full; further glyphs are not drawn");
    impl_->full_warned = true;
    return slot;
  }
  g.x = at->first;
  g.y = at->second;
  g.width = sw + 2;
  g.height = sh + 2;
  g.left = static_cast<int>(std::lround(face->glyph->bitmap_left * bitmap_scale)) - 1;
  g.top = static_cast<int>(std::lround(face->glyph->bitmap_top * bitmap_scale)) + 1;
  g.colour = colour;
  g.empty = false;
  for (std::uint32_t y = 0; y < sh; ++y) {
    const auto sy = std::min<std::uint32_t>(static_cast<std::uint32_t>(y / bitmap_scale), bm.rows - 1);
    const std::uint8_t* row = bm.buffer + static_cast<std::ptrdiff_t>(sy) * bm.pitch;
    std::uint8_t* out = impl_->pixels.data() + ((std::size_t{g.y + 1 + y} * kSize) + g.x + 1) * 4;
    for (std::uint32_t x = 0; x < sw; ++x, out += 4) {
      const auto sx = std::min<std::uint32_t>(static_cast<std::uint32_t>(x / bitmap_scale), bm.width - 1);
      if (colour) {
        // Premultiplied BGRA to straight RGBA.
        const std::uint8_t* p = row + sx * 4;
        const std::uint8_t a = p[3];
        auto un = [a](std::uint8_t c) { return a ? static_cast<std::uint8_t>(std::min(255, c * 255 / a)) : std::uint8_t{0}; };
        out[0] = un(p[2]);
        out[1] = un(p[1]);
        out[2] = un(p[0]);
        out[3] = a;
      } else {
        out[0] = out[1] = out[2] = 255;
        out[3] = row[sx];
      }
    }
  }
  dirty_ = true;
  slot = g;
  return slot;
}

}  // namespace ui::detail
