#include "glyph_atlas.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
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
  struct Entry {
    std::optional<AtlasGlyph> glyph;
    int page = -1;  // none: nothing stored (a space, a face that cannot be read)
  };
  struct Page {
    std::uint32_t x0 = 0, y0 = 0;
    std::uint32_t shelf_x = 0, shelf_y = 0, shelf_height = 0;
    std::uint64_t last_used = 0;
    std::vector<Key> keys;
    bool dirty = true;
  };
  // Glyphs kept without a page are few and cheap to find again; past this
  // many they are forgotten together.
  static constexpr std::size_t kPageless = 4096;

  std::uint32_t size = kSize, page = kPage;
  std::map<const void*, Loaded> faces;
  std::map<Key, Entry> glyphs;
  std::vector<Page> pages;
  std::vector<std::uint8_t> pixels;
  std::size_t pageless = 0, evictions = 0;
  std::uint64_t frame = 1;
  bool full_warned = false, large_warned = false;

  Impl(std::uint32_t size_, std::uint32_t page_) : size(size_), page(std::min(page_, size_)) {
    if (page == 0) page = size = 1;
    size -= size % page;
    pixels.assign(std::size_t{size} * size * 4, 0);
    for (std::uint32_t y = 0; y < size; y += page)
      for (std::uint32_t x = 0; x < size; x += page) {
        Page p;
        p.x0 = x;
        p.y0 = y;
        pages.push_back(std::move(p));
      }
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

  // Shelf packing inside one page; texel coordinates of the whole texture.
  static std::optional<std::pair<std::uint32_t, std::uint32_t>> place_in(Page& p, std::uint32_t limit,
                                                                         std::uint32_t w, std::uint32_t h) {
    std::uint32_t x = p.shelf_x, y = p.shelf_y, shelf = p.shelf_height;
    if (x + w > limit) {
      y += shelf;
      x = 0;
      shelf = 0;
    }
    if (y + h > limit) return std::nullopt;
    p.shelf_x = x + w;
    p.shelf_y = y;
    p.shelf_height = std::max(shelf, h);
    return std::pair{p.x0 + x, p.y0 + y};
  }

  void evict(Page& p) {
    for (const Key& k : p.keys) glyphs.erase(k);
    p.keys.clear();
    p.shelf_x = p.shelf_y = p.shelf_height = 0;
    for (std::uint32_t y = 0; y < page; ++y)
      std::fill_n(pixels.begin() + static_cast<std::ptrdiff_t>((std::size_t{p.y0 + y} * size + p.x0) * 4),
                  std::size_t{page} * 4, std::uint8_t{0});
    p.dirty = true;
    ++evictions;
  }

  // Room for a w x h block: a page with space, else the least recently used
  // page not used in this frame, emptied.
  std::optional<std::pair<int, std::pair<std::uint32_t, std::uint32_t>>> allocate(std::uint32_t w, std::uint32_t h) {
    for (std::size_t i = 0; i < pages.size(); ++i)
      if (auto at = place_in(pages[i], page, w, h)) return std::pair{static_cast<int>(i), *at};
    int victim = -1;
    for (std::size_t i = 0; i < pages.size(); ++i)
      if (pages[i].last_used < frame && (victim < 0 || pages[i].last_used < pages[victim].last_used))
        victim = static_cast<int>(i);
    if (victim < 0) return std::nullopt;
    evict(pages[victim]);
    if (auto at = place_in(pages[victim], page, w, h)) return std::pair{victim, *at};
    return std::nullopt;
  }

  void forget_pageless() {
    for (auto it = glyphs.begin(); it != glyphs.end();) {
      if (it->second.page < 0) it = glyphs.erase(it);
      else ++it;
    }
    pageless = 0;
  }
};

GlyphAtlas::GlyphAtlas(std::uint32_t size, std::uint32_t page) : impl_(std::make_unique<Impl>(size, page)) {}
GlyphAtlas::GlyphAtlas(GlyphAtlas&&) noexcept = default;
GlyphAtlas& GlyphAtlas::operator=(GlyphAtlas&&) noexcept = default;
GlyphAtlas::~GlyphAtlas() = default;

std::span<const std::uint8_t> GlyphAtlas::pixels() const { return impl_->pixels; }
void GlyphAtlas::begin_frame() { ++impl_->frame; }
std::uint32_t GlyphAtlas::size() const { return impl_->size; }
std::uint32_t GlyphAtlas::page_size() const { return impl_->page; }
std::size_t GlyphAtlas::cached() const { return impl_->glyphs.size(); }
std::size_t GlyphAtlas::evictions() const { return impl_->evictions; }

std::vector<GlyphAtlas::Region> GlyphAtlas::dirty_regions() const {
  std::vector<Region> out;
  for (const Impl::Page& p : impl_->pages)
    if (p.dirty) out.push_back({p.x0, p.y0, impl_->page, impl_->page});
  return out;
}
bool GlyphAtlas::dirty() const {
  return std::any_of(impl_->pages.begin(), impl_->pages.end(), [](const Impl::Page& p) { return p.dirty; });
}
void GlyphAtlas::clear_dirty() {
  for (Impl::Page& p : impl_->pages) p.dirty = false;
}
void GlyphAtlas::mark_dirty() {
  for (Impl::Page& p : impl_->pages) p.dirty = true;
}

std::optional<AtlasGlyph> GlyphAtlas::glyph(const richtext::FontRef& font, std::uint32_t id, float size,
                                            std::span<const richtext::Variation> variations) {
  Key key{font.face(), id, static_cast<std::int32_t>(std::lround(size * 64)), {}};
  for (const auto& v : variations) key.axes.emplace_back(tag_of(v.tag), static_cast<std::int32_t>(std::lround(v.value * 65536)));
  Impl& im = *impl_;
  if (auto it = im.glyphs.find(key); it != im.glyphs.end()) {
    if (it->second.page >= 0) im.pages[static_cast<std::size_t>(it->second.page)].last_used = im.frame;
    return it->second.glyph;
  }
  if (im.pageless >= Impl::kPageless) im.forget_pageless();
  ++im.pageless;
  Impl::Entry& entry = im.glyphs[key];
  std::optional<AtlasGlyph>& slot = entry.glyph;
  FT_Face face = im.face_of(font);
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
      FT_Done_MM_Var(im.library, mm);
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
  if (sw + 2 > im.page || sh + 2 > im.page) {
    if (!im.large_warned)
      ecs::log::warn("ui: a glyph larger than a glyph atlas page (" + std::to_string(im.page - 2) +
                     " px) is not drawn");
    im.large_warned = true;
    return slot;
  }
  const auto at = im.allocate(sw + 2, sh + 2);
  if (!at) {
    // Every page holds glyphs of this frame: try again in a later one.
    if (!im.full_warned) ecs::log::warn("ui: the glyph atlas is full for one frame; its other glyphs wait");
    im.full_warned = true;
    im.glyphs.erase(key);
    --im.pageless;
    return std::nullopt;
  }
  Impl::Page& page = im.pages[static_cast<std::size_t>(at->first)];
  page.last_used = im.frame;
  page.keys.push_back(key);
  page.dirty = true;
  --im.pageless;
  entry.page = at->first;
  g.x = at->second.first;
  g.y = at->second.second;
  g.width = sw + 2;
  g.height = sh + 2;
  g.left = static_cast<int>(std::lround(face->glyph->bitmap_left * bitmap_scale)) - 1;
  g.top = static_cast<int>(std::lround(face->glyph->bitmap_top * bitmap_scale)) + 1;
  g.colour = colour;
  g.empty = false;
  for (std::uint32_t y = 0; y < sh; ++y) {
    const auto sy = std::min<std::uint32_t>(static_cast<std::uint32_t>(y / bitmap_scale), bm.rows - 1);
    const std::uint8_t* row = bm.buffer + static_cast<std::ptrdiff_t>(sy) * bm.pitch;
    std::uint8_t* out = im.pixels.data() + ((std::size_t{g.y + 1 + y} * im.size) + g.x + 1) * 4;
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
  slot = g;
  return slot;
}

}  // namespace ui::detail
