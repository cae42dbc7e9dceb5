#include "richtext/glyphs.hpp"

#include <hb-ot.h>
#include <hb.h>

#include <memory>
#include <vector>

#include "face.hpp"

namespace richtext {

namespace {

hb_tag_t to_hb(const Tag& t) { return HB_TAG(t[0], t[1], t[2], t[3]); }

struct FontDeleter {
  void operator()(hb_font_t* f) const { hb_font_destroy(f); }
};
using HbFont = std::unique_ptr<hb_font_t, FontDeleter>;

// A font at units-per-em scale with the variation location applied.
HbFont open(const FontRef& font, std::span<const Variation> variations) {
  const detail::Face* face = font.face();
  if (face == nullptr || face->hb_face == nullptr) return nullptr;
  HbFont f(hb_font_create(face->hb_face));
  hb_ot_font_set_funcs(f.get());
  hb_font_set_scale(f.get(), static_cast<int>(face->upem), static_cast<int>(face->upem));
  if (!variations.empty()) {
    std::vector<hb_variation_t> v;
    for (const auto& var : variations) v.push_back({to_hb(var.tag), var.value});
    hb_font_set_variations(f.get(), v.data(), static_cast<unsigned>(v.size()));
  }
  return f;
}

float unit(const FontRef& font, float size) {
  return size / static_cast<float>(std::max<std::uint32_t>(font.units_per_em(), 1));
}

struct DrawState {
  OutlineSink* sink;
  float k;
};

}  // namespace

std::optional<float> glyph_advance(const FontRef& font, std::uint32_t glyph, float size,
                                   std::span<const Variation> variations) {
  HbFont f = open(font, variations);
  if (!f) return std::nullopt;
  return static_cast<float>(hb_font_get_glyph_h_advance(f.get(), glyph)) * unit(font, size);
}

bool glyph_outline(const FontRef& font, std::uint32_t glyph, float size,
                   std::span<const Variation> variations, OutlineSink& sink) {
  HbFont f = open(font, variations);
  if (!f) return false;
  hb_draw_funcs_t* funcs = hb_draw_funcs_create();
  hb_draw_funcs_set_move_to_func(
      funcs,
      [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*) {
        auto* s = static_cast<DrawState*>(data);
        s->sink->move_to(x * s->k, y * s->k);
      },
      nullptr, nullptr);
  hb_draw_funcs_set_line_to_func(
      funcs,
      [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*) {
        auto* s = static_cast<DrawState*>(data);
        s->sink->line_to(x * s->k, y * s->k);
      },
      nullptr, nullptr);
  hb_draw_funcs_set_quadratic_to_func(
      funcs,
      [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, float cx, float cy, float x, float y,
         void*) {
        auto* s = static_cast<DrawState*>(data);
        s->sink->quad_to(cx * s->k, cy * s->k, x * s->k, y * s->k);
      },
      nullptr, nullptr);
  hb_draw_funcs_set_cubic_to_func(
      funcs,
      [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, float c1x, float c1y, float c2x,
         float c2y, float x, float y, void*) {
        auto* s = static_cast<DrawState*>(data);
        s->sink->cubic_to(c1x * s->k, c1y * s->k, c2x * s->k, c2y * s->k, x * s->k, y * s->k);
      },
      nullptr, nullptr);
  hb_draw_funcs_set_close_path_func(
      funcs,
      [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, void*) {
        static_cast<DrawState*>(data)->sink->close();
      },
      nullptr, nullptr);
  DrawState state{&sink, unit(font, size)};
  hb_font_get_glyph_shape(f.get(), glyph, funcs, &state);
  hb_draw_funcs_destroy(funcs);
  return true;
}

std::optional<GlyphBounds> glyph_bounds(const FontRef& font, std::uint32_t glyph, float size,
                                        std::span<const Variation> variations) {
  HbFont f = open(font, variations);
  if (!f) return std::nullopt;
  hb_glyph_extents_t e{};
  if (!hb_font_get_glyph_extents(f.get(), glyph, &e)) return std::nullopt;
  if (e.width == 0 && e.height == 0) return std::nullopt;
  const float k = unit(font, size);
  const float x0 = static_cast<float>(e.x_bearing) * k;
  const float y1 = static_cast<float>(e.y_bearing) * k;
  return GlyphBounds{x0, y1 + static_cast<float>(e.height) * k,
                     x0 + static_cast<float>(e.width) * k, y1};
}

bool glyph_has_colour(const FontRef& font, std::uint32_t glyph) {
  HbFont f = open(font, {});
  if (!f) return false;
  hb_face_t* face = font.face()->hb_face;
  if (hb_ot_color_glyph_get_layers(face, glyph, 0, nullptr, nullptr) > 0) return true;
  const auto has_blob = [](hb_blob_t* blob) {
    const bool any = hb_blob_get_length(blob) > 0;
    hb_blob_destroy(blob);
    return any;
  };
  return has_blob(hb_ot_color_glyph_reference_png(f.get(), glyph)) ||
         has_blob(hb_ot_color_glyph_reference_svg(face, glyph));
}

std::optional<float> cap_height(const FontRef& font, float size,
                                std::span<const Variation> variations) {
  HbFont f = open(font, variations);
  if (!f) return std::nullopt;
  hb_position_t v = 0;
  if (!hb_ot_metrics_get_position(f.get(), HB_OT_METRICS_TAG_CAP_HEIGHT, &v)) return std::nullopt;
  return static_cast<float>(v) * unit(font, size);
}

std::vector<VerticalGlyph> shape_vertical(const FontRef& font, std::string_view text,
                                          std::span<const Variation> variations,
                                          std::span<const Feature> features,
                                          std::string_view language) {
  std::vector<VerticalGlyph> out;
  HbFont f = open(font, variations);
  if (!f) return out;
  hb_buffer_t* buf = hb_buffer_create();
  hb_buffer_add_utf8(buf, text.data(), static_cast<int>(text.size()), 0,
                     static_cast<int>(text.size()));
  hb_buffer_set_direction(buf, HB_DIRECTION_TTB);
  if (!language.empty())
    hb_buffer_set_language(buf,
                           hb_language_from_string(language.data(), static_cast<int>(language.size())));
  hb_buffer_guess_segment_properties(buf);
  std::vector<hb_feature_t> feats;
  for (const auto& ft : features)
    feats.push_back({to_hb(ft.tag), ft.value, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END});
  hb_shape(f.get(), buf, feats.data(), static_cast<unsigned>(feats.size()));
  unsigned count = 0;
  const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buf, &count);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &count);
  for (unsigned i = 0; i < count; ++i) {
    out.push_back({infos[i].codepoint, static_cast<float>(pos[i].x_offset),
                   static_cast<float>(pos[i].y_offset), static_cast<float>(pos[i].x_advance),
                   static_cast<float>(pos[i].y_advance)});
  }
  hb_buffer_destroy(buf);
  return out;
}

}  // namespace richtext
