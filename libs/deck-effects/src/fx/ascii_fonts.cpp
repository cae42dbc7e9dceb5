// System font atlases for the ASCII art: fontconfig finds the family and
// FreeType draws its outlines.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>
#include <set>
#include <string>

#include "deck_effects/fx/ascii.hpp"

namespace deck_effects::fx::ascii {
namespace {

using deck_model::effect_data::GlyphAtlas;

// Each byte goes through unsigned char because std::tolower is undefined for negative values,
// which the non-ASCII bytes of a family name become where char is signed.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The installed fonts, loaded once; queries take the lock because
// fontconfig's matching is not safe on one configuration from two threads.
struct Fonts {
  // Null when fontconfig could not load its configuration; find_face then reports each family as
  // missing.
  FcConfig* config = nullptr;
  std::mutex mutex;
};

// The static is built once, on first use, even when several threads arrive together. It is never
// deleted, so no destructor runs at exit while another thread may still hold the lock.
Fonts& FONTS() {
  static Fonts* fonts = [] {
    auto* f = new Fonts;
    f->config = FcInitLoadConfigAndFonts();
    return f;
  }();
  return *fonts;
}

// Where FreeType can open the font: `index` picks the face inside a collection file that holds
// several, and is 0 for a plain font file.
struct Face {
  std::string file;
  int index = 0;
};

// The file of `family` at regular weight, normal width and upright style,
// when fontconfig's match is that family or an alias it binds as strongly
// as the name itself (its declared metric aliases); a weaker fallback
// counts as missing.
std::optional<Face> find_face(std::string_view family) {
  Fonts& fonts = FONTS();
  if (fonts.config == nullptr) return std::nullopt;
  // Held until return, so it covers the substitution, the match and the reads from both patterns.
  const std::lock_guard lock(fonts.mutex);
  const std::string name(family);
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_WIDTH, FC_WIDTH_NORMAL);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  // The configuration's rules add their alias families to the pattern here, each with a binding
  // that tells how firmly it stands in for the requested name. The loop below depends on this
  // having run.
  FcConfigSubstitute(fonts.config, pattern, FcMatchPattern);
  std::set<std::string> accepted{lower(family)};
  FcValue value;
  FcValueBinding binding;
  for (int i = 0; FcPatternGetWithBinding(pattern, FC_FAMILY, i, &value, &binding) == FcResultMatch;
       ++i)
    if (value.type == FcTypeString && binding != FcValueBindingWeak)
      accepted.insert(lower(reinterpret_cast<const char*>(value.u.s)));
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  // The match is the nearest installed font, which may be an unrelated family, so a non-null
  // result does not yet mean that the family exists. The names are compared next.
  FcPattern* match = FcFontMatch(fonts.config, pattern, &result);
  FcPatternDestroy(pattern);
  if (match == nullptr) return std::nullopt;
  std::optional<Face> face;
  bool same = false;
  FcChar8* got = nullptr;
  // A font can list several family names, for instance in other languages, and one accepted name
  // is enough.
  for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &got) == FcResultMatch; ++i)
    if (accepted.contains(lower(reinterpret_cast<const char*>(got)))) same = true;
  FcChar8* file = nullptr;
  int index = 0;
  // The string behind `file` belongs to `match`, so Face copies it before the pattern is
  // destroyed.
  if (same && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    face = Face{reinterpret_cast<const char*>(file), index};
  }
  FcPatternDestroy(match);
  return face;
}

// The 95 printable characters in code order, the grave accent before the
// underscore.
std::string atlas_characters() {
  // The swap happens at '^', index 62: '`' takes 63 and '_' takes 64, so 'a' is still at 65, its
  // code minus 32. Glyph cells in the atlas follow this order.
  std::string out;
  for (char c = 32; c <= 126; ++c) {
    if (c == '_' || c == '`') continue;
    out.push_back(c);
    if (c == '^') {
      out.push_back('`');
      out.push_back('_');
    }
  }
  return out;
}

}  // namespace

// Works in two passes over the characters: the first measures the advances to find one cell width
// for all, the second renders each glyph into its cell. An empty or missing family, a font without
// outlines or a glyph that fails to load in the first pass gives nullopt.
std::optional<GlyphAtlas> system_atlas(std::string_view family, float size) {
  if (family.empty()) return std::nullopt;
  const auto found = find_face(family);
  if (!found) return std::nullopt;
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return std::nullopt;
  std::optional<GlyphAtlas> out;
  FT_Face face = nullptr;
  // The height check also keeps the division for `scale` away from zero.
  if (FT_New_Face(library, found->file.c_str(), found->index, &face) == 0 && FT_IS_SCALABLE(face) &&
      face->ascender - face->descender > 0) {
    const float px = std::clamp(std::isfinite(size) ? size : 13.0F, 4.0F, 96.0F);
    // Pixels per font unit, chosen so that ascender to descender, not the em, spans `px`. With
    // ascender 1900, descender -500 and 2048 units per em, size 24 gives 0.01, so the em is 20.48
    // pixels and the character size 1311 in 26.6 units. At 72 dpi a point is one pixel.
    const double scale = px / static_cast<double>(face->ascender - face->descender);
    FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(face->units_per_EM * scale * 64)),
                     72, 72);
    const std::string chars = atlas_characters();
    // Each load overwrites the face's single glyph slot, so the second pass has to load again. A
    // character the font lacks has index 0 and draws the font's missing-glyph shape.
    const auto load = [&](char c) {
      FT_UInt index = FT_Get_Char_Index(face, static_cast<unsigned char>(c));
      return FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0;
    };
    double widest = 1;
    bool ok = true;
    std::vector<double> advances;
    for (char c : chars) {
      if (!load(c)) {
        ok = false;
        break;
      }
      // The linear advance is unhinted 16.16 fixed point, hence the division by 65536.
      advances.push_back(static_cast<double>(face->glyph->linearHoriAdvance) / 65536.0);
      widest = std::max(widest, advances.back());
    }
    if (ok) {
      GlyphAtlas atlas;
      atlas.height = static_cast<std::uint16_t>(std::clamp(std::ceil(px), 1.0F, 128.0F));
      atlas.width = static_cast<std::uint16_t>(std::clamp(std::ceil(widest), 1.0, 128.0));
      atlas.characters = chars;
      const std::size_t cell = std::size_t{atlas.width} * atlas.height;
      // Starts at zero, so a glyph skipped below leaves a blank cell. Cells lie one after another,
      // each row by row with one byte per pixel.
      atlas.coverage.assign(cell * chars.size(), 0);
      const double ascent = face->ascender * scale;
      for (std::size_t ci = 0; ci < chars.size() && ok; ++ci) {
        if (!load(chars[ci]) || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) continue;
        // Centres the advance in the cell. With width 10 and advance 8.5, ox is 0.75: the whole
        // part 0 goes into `left` and the fraction moves the outline by 48/64 pixel before
        // rendering. A glyph wider than the cell starts at 0.
        const double ox = std::max((atlas.width - advances[ci]) / 2, 0.0);
        const double fx = ox - std::floor(ox);
        const double fy = ascent - std::floor(ascent);
        // FreeType's y axis points up, so the baseline's fraction is subtracted to move the
        // outline down.
        FT_Outline_Translate(&face->glyph->outline, static_cast<FT_Pos>(std::lround(fx * 64)),
                             static_cast<FT_Pos>(-std::lround(fy * 64)));
        if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) continue;
        const FT_Bitmap& bm = face->glyph->bitmap;
        const long left = static_cast<long>(std::floor(ox)) + face->glyph->bitmap_left;
        // bitmap_top counts rows from the baseline up to the bitmap's first row, so subtracting it
        // from the baseline gives a row counted from the cell's top.
        const long top = static_cast<long>(std::floor(ascent)) - face->glyph->bitmap_top;
        for (unsigned row = 0; row < bm.rows; ++row)
          for (unsigned col = 0; col < bm.width; ++col) {
            const long x = left + col;
            const long y = top + row;
            // Parts that overhang the cell are cut off; written out, they would land in a
            // neighbouring row or another character's cell.
            if (x < 0 || y < 0 || x >= atlas.width || y >= atlas.height) continue;
            // Rows are `pitch` bytes apart, which can be more than the bitmap's width.
            const unsigned char v = bm.buffer[static_cast<long>(row) * bm.pitch + col];
            atlas.coverage[ci * cell + static_cast<std::size_t>(y) * atlas.width +
                           static_cast<std::size_t>(x)] = v;
          }
      }
      out = std::move(atlas);
    }
  }
  // The face goes first, because closing the library also frees the faces still open in it.
  if (face != nullptr) FT_Done_Face(face);
  FT_Done_FreeType(library);
  return out;
}

}  // namespace deck_effects::fx::ascii
