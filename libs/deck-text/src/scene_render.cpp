#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "deck_text/raster_size.hpp"
#include "deck_text/scene.hpp"

namespace deck_text {
namespace {

void set_path(cairo_t* cr, const geometry::BezPath& path) {
  cairo_new_path(cr);
  using Op = geometry::PathEl::Op;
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
  cairo_set_matrix(cr, &m);
  return true;
}

void set_color(cairo_t* cr, const deck_model::Color& c) {
  auto unit = [](float v) { return std::isnan(v) ? 0.0 : std::clamp(static_cast<double>(v), 0.0, 1.0); };
  cairo_set_source_rgba(cr, unit(c.r), unit(c.g), unit(c.b), unit(c.a));
}

cairo_line_cap_t cap(Cap c) {
  switch (c) {
    case Cap::Butt: return CAIRO_LINE_CAP_BUTT;
    case Cap::Square: return CAIRO_LINE_CAP_SQUARE;
    case Cap::Round: break;
  }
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

}  // namespace

std::optional<Pixels> render_scene(const Scene& scene, uint32_t width, uint32_t height) {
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
    }
    cairo_restore(cr);
  }
  const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  std::optional<Pixels> out;
  if (ok) {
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
        std::memcpy(&word, data + static_cast<size_t>(y) * stride + x * 4, 4);
        const uint32_t a = word >> 24;
        uint8_t* o = px.rgba.data() + (static_cast<size_t>(y) * width + x) * 4;
        auto straight = [a](uint32_t c) {
          return static_cast<uint8_t>(a == 0 ? 0 : std::min<uint32_t>(255, (c * 255 + a / 2) / a));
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
