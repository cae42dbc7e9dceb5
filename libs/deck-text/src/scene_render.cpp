/*
 * Renders a list of fill, stroke and glyph commands with cairo and returns straight-alpha RGBA
 * bytes. Each command runs between a save and a restore and sets its own transform, so state does
 * not leak into the next. Fonts are opened through FreeType, wrapped as cairo faces and cached in
 * the renderer for later renders. A singular transform would put the cairo context into a lasting
 * error state, so its command is skipped; an error still present at the end discards the picture.
 */
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#include FT_COLOR_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "deck_text/raster_size.hpp"
#include "deck_text/scene.hpp"

namespace deck_text {
namespace {

void set_path(cairo_t* cr, const geometry::BezPath& path) {
  cairo_new_path(cr);
  using Op = geometry::PathEl::Op;
  // Quadratics need the current point, and ClosePath returns to the start of its subpath, so both
  // are tracked here.
  geometry::Point current{}, start{};
  for (const auto& el : path.elements) {
    const auto& p = el.p;
    switch (el.op) {
      case Op::MoveTo:
        cairo_move_to(cr, p[0].x, p[0].y);
        current = start = p[0];
        break;
      case Op::LineTo:
        cairo_line_to(cr, p[0].x, p[0].y);
        current = p[0];
        break;
      // From (0, 0) with control (3, 3) and end (6, 0), the cubic's controls are (2, 2) and (4,
      // 2).
      case Op::QuadTo: {
        // Cairo draws cubics only; a quadratic is the cubic with its
        // control points two thirds of the way to the quadratic's.
        const geometry::Point c1 = current + (p[0] - current) * (2.0 / 3.0);
        const geometry::Point c2 = p[1] + (p[0] - p[1]) * (2.0 / 3.0);
        cairo_curve_to(cr, c1.x, c1.y, c2.x, c2.y, p[1].x, p[1].y);
        current = p[1];
        break;
      }
      case Op::CurveTo:
        cairo_curve_to(cr, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
        current = p[2];
        break;
      case Op::ClosePath:
        cairo_close_path(cr);
        current = start;
        break;
    }
  }
}

// False when the transform cannot be inverted (cairo would fail the context).
bool set_transform(cairo_t* cr, const geometry::Affine& t) {
  const double det = t.determinant();
  if (!std::isfinite(det) || det == 0.0) return false;
  cairo_matrix_t m;
  cairo_matrix_init(&m, t.m[0], t.m[1], t.m[2], t.m[3], t.m[4], t.m[5]);
  // Replaces the matrix rather than multiplying into it, so command transforms are relative to the
  // surface.
  cairo_set_matrix(cr, &m);
  return true;
}

void set_color(cairo_t* cr, const deck_model::Color& c) {
  // clamp would pass NaN through, so NaN is turned into 0 first.
  auto unit = [](float v) { return std::isnan(v) ? 0.0 : std::clamp(static_cast<double>(v), 0.0, 1.0); };
  cairo_set_source_rgba(cr, unit(c.r), unit(c.g), unit(c.b), unit(c.a));
}

cairo_line_cap_t cap(Cap c) {
  switch (c) {
    case Cap::Butt: return CAIRO_LINE_CAP_BUTT;
    case Cap::Square: return CAIRO_LINE_CAP_SQUARE;
    case Cap::Round: break;
  }
  // Sits outside the switch so that a value outside the enum also gets a round cap.
  return CAIRO_LINE_CAP_ROUND;
}

cairo_line_join_t join(Join j) {
  switch (j) {
    case Join::Miter: return CAIRO_LINE_JOIN_MITER;
    case Join::Bevel: return CAIRO_LINE_JOIN_BEVEL;
    case Join::Round: break;
  }
  return CAIRO_LINE_JOIN_ROUND;
}

// What a cairo face needs kept alive: the font bytes FreeType reads in
// place, the FreeType face, and a reference to its library (cairo may drop
// the face after the renderer is gone).
struct FaceHold {
  richtext::FontData data;
  FT_Library library = nullptr;
  FT_Face face = nullptr;
};

// Runs when cairo drops the face. The order matters: the face needs both the library and the font
// bytes, so it goes first, and the bytes go last with hold.
void release_face(void* p) {
  auto* hold = static_cast<FaceHold*>(p);
  FT_Done_Face(hold->face);
  FT_Done_Library(hold->library);
  delete hold;
}

// cairo identifies user data by the address of its key, so the contents do not matter.
const cairo_user_data_key_t kFaceHoldKey{};

// "wght=700,wdth=80": the variation list as cairo's font options take it.
std::string variation_string(const std::vector<richtext::Variation>& variations) {
  std::string out;
  for (const auto& v : variations) {
    // Skipping before the comma is added keeps the list well formed; if no axis is left, the
    // string is empty and draw sets no variations.
    if (!std::isfinite(v.value)) continue;
    if (!out.empty()) out += ',';
    out.append(v.tag.data(), v.tag.size());
    char number[32];
    std::snprintf(number, sizeof number, "=%.6g", static_cast<double>(v.value));
    out += number;
  }
  return out;
}

}  // namespace

struct SceneRenderer::Impl {
  struct Face {
    cairo_font_face_t* cairo = nullptr;
    FT_Face ft = nullptr;  // owned by the cairo face
    bool colour_layers = false;
  };

  FT_Library library = nullptr;
  // Keyed by the address of the font bytes and the face index. A cached cairo face holds the
  // bytes, so their address cannot pass to another font while that face lives.
  std::map<std::pair<const void*, std::uint32_t>, Face> faces;
  // Set when a render meets a glyph made of colour layers, and kept until the next render starts.
  bool uncoloured_layers = false;

  Impl() {
    // Without a library every face lookup gives null, so glyph commands draw nothing.
    if (FT_Init_FreeType(&library) != 0) library = nullptr;
  }
  ~Impl() {
    // cairo may keep a face beyond this point; its hold has a library reference of its own, so the
    // library outlasts the release below.
    for (auto& [key, face] : faces) cairo_font_face_destroy(face.cairo);
    if (library != nullptr) FT_Done_Library(library);
  }

  // The cairo face of a font, made once; null when FreeType cannot open it.
  const Face* face(const richtext::FontRef& font) {
    if (!font || library == nullptr || !font.data()) return nullptr;
    const auto key = std::make_pair(static_cast<const void*>(font.data().get()), font.index());
    if (auto it = faces.find(key); it != faces.end()) return it->second.cairo ? &it->second : nullptr;
    // The empty entry goes in before anything can fail, so a font that failed once is not opened
    // again. References into a std::map survive later insertions, which keeps the returned pointer
    // valid.
    Face& out = faces[key];
    const auto& bytes = *font.data();
    FT_Face ft = nullptr;
    if (FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()),
                           static_cast<FT_Long>(font.index()), &ft) != 0) {
      return nullptr;
    }
    // This extra reference is the one that release_face gives back.
    FT_Reference_Library(library);
    auto* hold = new FaceHold{font.data(), library, ft};
    cairo_font_face_t* cf = cairo_ft_font_face_create_for_ft_face(ft, FT_LOAD_NO_HINTING | FT_LOAD_COLOR);
    if (cairo_font_face_set_user_data(cf, &kFaceHoldKey, hold, release_face) != CAIRO_STATUS_SUCCESS) {
      cairo_font_face_destroy(cf);
      // cairo did not take hold, so it is released by hand, after the cairo face built on its
      // FreeType face.
      release_face(hold);
      return nullptr;
    }
    if (cairo_font_face_status(cf) != CAIRO_STATUS_SUCCESS) {
      // hold now belongs to the cairo face, and destroying that releases it.
      cairo_font_face_destroy(cf);
      return nullptr;
    }
    FT_ULong colr = 0;
    // A null buffer with length 0 asks only for the table's size; a size above 0 means the table
    // is there.
    out.colour_layers = FT_Load_Sfnt_Table(ft, FT_MAKE_TAG('C', 'O', 'L', 'R'), 0, nullptr, &colr) == 0 && colr > 0;
    out.cairo = cf;
    out.ft = ft;
    return &out;
  }

  // Whether a glyph of the face is made of colour layers.
  static bool layered(const Face& face, std::uint32_t glyph) {
    if (!face.colour_layers) return false;
    FT_UInt layer_glyph = 0, layer_colour = 0;
    FT_LayerIterator it{};
    // Layer lists and paint graphs are two separate forms of colour glyph, so both are asked for.
    // The zeroed iterator starts at the first layer.
    if (FT_Get_Color_Glyph_Layer(face.ft, glyph, &layer_glyph, &layer_colour, &it) != 0) return true;
    FT_OpaquePaint paint{nullptr, 0};
    return FT_Get_Color_Glyph_Paint(face.ft, glyph, FT_COLOR_NO_ROOT_TRANSFORM, &paint) != 0;
  }

  void draw(cairo_t* cr, const GlyphsCmd& g) {
    if (g.glyphs.empty() || !std::isfinite(g.size) || g.size <= 0.0F) return;
    const Face* f = face(g.font);
    if (f == nullptr || !set_transform(cr, g.transform)) return;
    cairo_matrix_t fm;
    cairo_matrix_init_scale(&fm, g.size, g.size);
    if (g.glyph_transform) {
      // Only the linear part is used, as positions come with the glyphs. A singular matrix would
      // put cairo into error, so nothing is drawn for it.
      const auto& m = g.glyph_transform->m;
      if (!(std::isfinite(g.glyph_transform->determinant()) && g.glyph_transform->determinant() != 0.0)) return;
      cairo_matrix_t skew;
      cairo_matrix_init(&skew, m[0], m[1], m[2], m[3], 0.0, 0.0);
      cairo_matrix_multiply(&fm, &fm, &skew);  // size first, then the glyph transform
    }
    cairo_set_font_face(cr, f->cairo);
    cairo_set_font_matrix(cr, &fm);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    // Hinting and metric rounding are off so that outlines and positions are not snapped to the
    // pixel grid.
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    const std::string variations = variation_string(g.variations);
    if (!variations.empty()) cairo_font_options_set_variations(options, variations.c_str());
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    std::vector<cairo_glyph_t> glyphs;
    glyphs.reserve(g.glyphs.size());
    for (const auto& pg : g.glyphs) {
      // A non-finite position drops that glyph, not the whole command.
      if (!std::isfinite(pg.x) || !std::isfinite(pg.y)) continue;
      glyphs.push_back({pg.id, pg.x, pg.y});
      if (layered(*f, pg.id)) uncoloured_layers = true;
    }
    set_color(cr, g.color);
    cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
  }

  std::optional<Pixels> render(const Scene& scene, uint32_t width, uint32_t height);
};

SceneRenderer::SceneRenderer() : impl_(std::make_unique<Impl>()) {}
SceneRenderer::~SceneRenderer() = default;

std::optional<Pixels> SceneRenderer::render(const Scene& scene, uint32_t width, uint32_t height) {
  return impl_->render(scene, width, height);
}

bool SceneRenderer::drew_uncoloured_layers() const { return impl_->uncoloured_layers; }

std::optional<Pixels> render_scene(const Scene& scene, uint32_t width, uint32_t height) {
  // A new renderer opens its fonts afresh on each call; keeping a SceneRenderer reuses them
  // between renders.
  SceneRenderer renderer;
  return renderer.render(scene, width, height);
}

std::optional<Pixels> SceneRenderer::Impl::render(const Scene& scene, uint32_t width, uint32_t height) {
  uncoloured_layers = false;
  if (width == 0 || height == 0 || width > kMaxRasterSide || height > kMaxRasterSide) return std::nullopt;
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height));
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return std::nullopt;
  }
  cairo_t* cr = cairo_create(surface);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
  for (const auto& command : scene.commands) {
    cairo_save(cr);
    if (const auto* f = std::get_if<FillCmd>(&command)) {
      if (set_transform(cr, f->transform)) {
        set_path(cr, f->path);
        cairo_set_fill_rule(cr, f->even_odd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        set_color(cr, f->color);
        cairo_fill(cr);
      }
    } else if (const auto* s = std::get_if<StrokeCmd>(&command)) {
      const double w = s->style.width;
      if (std::isfinite(w) && w > 0.0 && set_transform(cr, s->transform)) {
        set_path(cr, s->path);
        cairo_set_line_width(cr, w);
        cairo_set_line_cap(cr, cap(s->style.cap));
        cairo_set_line_join(cr, join(s->style.join));
        cairo_set_miter_limit(cr, s->style.miter_limit);
        cairo_set_dash(cr, s->style.dashes.data(), static_cast<int>(s->style.dashes.size()),
                       s->style.dash_offset);
        set_color(cr, s->color);
        cairo_stroke(cr);
      }
    } else if (const auto* g = std::get_if<GlyphsCmd>(&command)) {
      draw(cr, *g);
    }
    cairo_restore(cr);
  }
  // Errors stick to a cairo context, so one check after the loop covers every command.
  const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  std::optional<Pixels> out;
  if (ok) {
    // Pending drawing must reach the image before its memory is read directly.
    cairo_surface_flush(surface);
    Pixels px{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Cairo keeps premultiplied native-endian ARGB words; the texture wants
    // straight RGBA bytes (a premultiplied texel would decode wrongly
    // through the sRGB view).
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        uint32_t word;
        // Reading a whole word and shifting finds alpha in the top byte on either byte order;
        // memcpy avoids alignment and aliasing trouble.
        std::memcpy(&word, data + static_cast<size_t>(y) * stride + x * 4, 4);
        const uint32_t a = word >> 24;
        // Most texels of a text raster are empty; the buffer starts zeroed.
        if (a == 0) continue;
        uint8_t* o = px.rgba.data() + (static_cast<size_t>(y) * width + x) * 4;
        // At full alpha the premultiplied and straight values are equal, so no division is needed.
        if (a == 255) {
          o[0] = static_cast<uint8_t>(word >> 16);
          o[1] = static_cast<uint8_t>(word >> 8);
          o[2] = static_cast<uint8_t>(word);
          o[3] = 255;
          continue;
        }
        auto straight = [a](uint32_t c) {
          // Divides by alpha with rounding: c = 64 at a = 128 gives (16320 + 64) / 128 = 128.
          return static_cast<uint8_t>(std::min<uint32_t>(255, (c * 255 + a / 2) / a));
        };
        o[0] = straight((word >> 16) & 0xFF);
        o[1] = straight((word >> 8) & 0xFF);
        o[2] = straight(word & 0xFF);
        o[3] = static_cast<uint8_t>(a);
      }
    }
    out = std::move(px);
  }
  cairo_surface_destroy(surface);
  return out;
}

}  // namespace deck_text
