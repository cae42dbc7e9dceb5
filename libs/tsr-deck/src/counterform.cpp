#include "tsr_deck/counterform.hpp"

// g++ 12 reports moves of the inlined shape-geometry variant as reads of
// uninitialised vectors (a false positive of its flow analysis).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>

#include "deck_model/hash.hpp"
#include "deck_model/scene.hpp"
#include "deck_text/extrude.hpp"
#include "deck_text/fonts.hpp"
#include "tsr_deck/theme_art.hpp"

extern "C" const std::uint8_t tsr_counterform_font[], tsr_counterform_font_end[];

namespace tsr_deck::counterform {

using deck_model::Color;
using deck_model::Layer;
using deck_model::PathEl;
using deck_model::Vec2;
using Kind = tsr_model::deck::ElementKind;

namespace {

const Color kBrown = Color::rgba(0.45098F, 0.36078F, 0.26667F, 1.0F);
constexpr char32_t kQuote = U'\u201C';

Color white(float alpha) { return Color::rgba(1.0F, 1.0F, 1.0F, alpha); }
Color brown(float alpha) { return Color::rgba(kBrown.r, kBrown.g, kBrown.b, alpha); }

std::string utf8(char32_t c) {
  std::string out(4, '\0');
  std::int32_t n = 0;
  UBool error = false;
  U8_APPEND(reinterpret_cast<std::uint8_t*>(out.data()), n, 4, static_cast<UChar32>(c), error);
  out.resize(error ? 0 : static_cast<std::size_t>(n));
  return out;
}

// The per-thread font system holding only the built-in serif.
struct Glyphs {
  deck_text::Fonts fonts{deck_text::SystemFonts::Disabled};
  std::map<char32_t, std::vector<Contour>> contours;

  Glyphs() {
    std::vector<std::uint8_t> bytes(tsr_counterform_font, tsr_counterform_font_end);
    (void)fonts.register_font(std::move(bytes));
  }

  const std::vector<Contour>& contour(char32_t c) {
    if (const auto found = contours.find(c); found != contours.end()) return found->second;
    deck_model::TextStyle style;
    style.family = "Instrument Serif";
    style.size = 1300.0F;
    const auto block = deck_model::TextBlock::plain(utf8(c), style);
    std::vector<Contour> out;
    for (const auto& glyph :
         deck_text::extrude::glyph_contours(fonts, block, std::nullopt, 0.7F / 24.0F)) {
      for (const auto& raw : glyph) {
        Contour contour;
        for (const auto& p : raw) contour.push_back({24.0F * p[0], -24.0F * p[1]});
        if (contour.size() < 3 || std::abs(signed_area(contour)) <= 1.0F) continue;
        out.push_back(std::move(contour));
      }
    }
    return contours.emplace(c, std::move(out)).first->second;
  }
};

std::vector<PathEl> closed(const std::vector<Vec2>& points) {
  std::vector<PathEl> out;
  for (const auto& p : points) out.push_back(out.empty() ? PathEl::move_to(p) : PathEl::line_to(p));
  out.push_back(PathEl::close());
  return out;
}

float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }

Vec2 normalised(Vec2 v) {
  const float len = std::hypot(v.x, v.y);
  return len == 0.0F ? Vec2{} : Vec2{v.x / len, v.y / len};
}

struct Pass {
  std::string_view name;
  Vec2 light;
};

void shade(Press& press, const std::vector<Contour>& contours, const LightBox& box,
           const Pass& pass, float sign) {
  std::array<std::vector<PathEl>, 8> buckets;
  static constexpr std::array<std::array<float, 3>, 4> kBands{
      {{0.0F, 0.18F, 0.56F}, {0.18F, 0.56F, 1.0F}, {0.56F, 0.81F, 0.66F}, {0.81F, 1.0F, 0.27F}}};
  for (const auto& p : contours) {
    const auto n = p.size();
    std::vector<Vec2> normals(n), vertex(n);
    for (std::size_t i = 0; i < n; ++i) {
      const auto d = p[(i + 1) % n] - p[i];
      const float len = std::hypot(d.x, d.y);
      normals[i] = len == 0.0F ? Vec2{} : Vec2{sign * d.y / len, -sign * d.x / len};
    }
    for (std::size_t i = 0; i < n; ++i) {
      const auto m = normalised(normals[(i + n - 1) % n] + normals[i]);
      vertex[i] = m * (1.0F / std::max(dot(normals[i], m), 0.57F));
    }
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t j = (i + 1) % n;
      const float a = dot(normals[i], pass.light);
      for (const auto& [t0, t1, weight] : kBands) {
        const float s = a * weight;
        if (std::abs(s) < 0.09F) continue;
        const int level = std::min(static_cast<int>(std::floor(std::abs(s) * 4.0F)), 3);
        auto& bucket = buckets[static_cast<std::size_t>(s >= 0.0F ? level : 4 + level)];
        const float near_band = t0 * box.depth, far_band = t1 * box.depth;
        const auto quad =
            closed(std::vector<Vec2>{p[i] + vertex[i] * near_band, p[i] + vertex[i] * far_band,
                                     p[j] + vertex[j] * far_band, p[j] + vertex[j] * near_band});
        bucket.insert(bucket.end(), quad.begin(), quad.end());
      }
    }
  }
  static constexpr std::array<float, 4> kAlpha{0.07F, 0.15F, 0.24F, 0.35F};
  for (std::size_t b = 0; b < 8; ++b) {
    const float alpha = kAlpha[b % 4] * box.strength;
    press.path("Grazing light on blind emboss",
               "emboss:" + std::string(pass.name) + ":" + std::to_string(b), std::move(buckets[b]),
               b < 4 ? white(alpha) : brown(alpha));
  }
}

}  // namespace

Layer& Press::add(std::string_view name, std::string_view suffix, deck_model::LayerKind kind,
                  float x, float y, float w, float h) {
  const auto id = deck_model::LayerId::from_u128(deck_model::hash::stable_id(
      "counterform:" + std::to_string(slide) + ":" + std::string(suffix)));
  layers.push_back(
      Layer::new_(std::string(name), std::move(kind), deck_model::Transform2d::rect(x, y, w, h))
          .with_id(id));
  return layers.back();
}

void Press::path(std::string_view name, std::string_view suffix, std::vector<PathEl> elements,
                 Color color) {
  Vec2 lo{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
  Vec2 hi{-lo.x, -lo.y};
  bool any = false;
  const auto take = [&](Vec2 p) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
    any = true;
  };
  for (const auto& el : elements) {
    if (const auto* m = std::get_if<PathEl::MoveTo>(&el.value)) take(m->p);
    if (const auto* l = std::get_if<PathEl::LineTo>(&el.value)) take(l->p);
  }
  if (!any) return;
  const Vec2 origin{std::floor(lo.x) - 2.0F, std::floor(lo.y) - 2.0F};
  const Vec2 far{std::ceil(hi.x) + 2.0F, std::ceil(hi.y) + 2.0F};
  const Vec2 size{std::max(far.x - origin.x, 1.0F), std::max(far.y - origin.y, 1.0F)};
  for (auto& el : elements) {
    if (auto* m = std::get_if<PathEl::MoveTo>(&el.value)) m->p = m->p - origin;
    if (auto* l = std::get_if<PathEl::LineTo>(&el.value)) l->p = l->p - origin;
  }
  deck_model::Shape shape;
  shape.geometry = deck_model::ShapeGeometry::path(std::move(elements));
  shape.fill = color;
  add(name, suffix, deck_model::LayerKind::shape(shape), origin.x, origin.y, size.x, size.y);
}

void Press::rule(std::string_view suffix, float x, float y, float w, float h) {
  const bool across = w > h;
  const float dx = across ? 0.0F : 1.0F, dy = across ? 1.0F : 0.0F;
  add("Blind-pressed rule", std::string(suffix) + ":shadow",
      deck_model::LayerKind::solid(brown(0.22F)), x - dx, y - dy, w, h);
  add("Blind-pressed rule", std::string(suffix) + ":light",
      deck_model::LayerKind::solid(white(0.49F)), x + dx, y + dy, w, h);
}

float signed_area(const Contour& c) {
  float sum = 0.0F;
  for (std::size_t i = 0; i < c.size(); ++i) {
    const auto& a = c[i];
    const auto& b = c[(i + 1) % c.size()];
    sum += a.x * b.y - b.x * a.y;
  }
  return sum / 2.0F;
}

const std::vector<Contour>& glyph(char32_t c) {
  thread_local std::unique_ptr<Glyphs> cache;
  if (!cache) cache = std::make_unique<Glyphs>();
  return cache->contour(c);
}

std::optional<char32_t> initial(const theme_art::Art& art) {
  for (const auto& e : art.slide.elements) {
    if (e.kind.tag != Kind::Headline || e.kind.level < 1 || e.kind.level > 3) continue;
    for (const auto& line : e.lines) {
      std::int32_t i = 0;
      const auto n = static_cast<std::int32_t>(line.size());
      while (i < n) {
        UChar32 c = 0;
        U8_NEXT(reinterpret_cast<const std::uint8_t*>(line.data()), i, n, c);
        if (c >= 0 && u_isalnum(c)) return static_cast<char32_t>(u_toupper(c));
      }
    }
  }
  return std::nullopt;
}

std::vector<Contour> fitted(const std::vector<Contour>& contours, const LightBox& box) {
  Vec2 lo{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
  Vec2 hi{-lo.x, -lo.y};
  bool any = false;
  for (const auto& c : contours)
    for (const auto& p : c) {
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
      any = true;
    }
  if (!any) return {};
  const Vec2 size = hi - lo;
  const float scale = std::min(box.w / size.x, box.h / size.y);
  const Vec2 shift{box.x + (box.w - size.x * scale) / 2.0F,
                   box.y + (box.h - size.y * scale) / 2.0F};
  std::vector<Contour> out;
  for (const auto& c : contours) {
    Contour moved;
    for (const auto& p : c) moved.push_back(shift + (p - lo) * scale);
    out.push_back(std::move(moved));
  }
  return out;
}

std::vector<Layer> layers(const theme_art::Art& art) {
  const auto& elements = art.slide.elements;
  if (elements.empty() || art.frames.empty()) return {};
  const auto& master = art.master();
  Press press{.layers = {}, .slide = art.slide.key};
  const auto& padding = art.look.padding;
  const float left = padding ? std::clamp(padding->left, 48.0F, 1660.0F) : 155.0F;
  const float top = padding ? padding->top : 162.0F;

  const auto first = initial(art);
  const bool quote =
      std::ranges::any_of(elements, [](const auto& e) { return e.kind.tag == Kind::Quote; });
  const bool q = quote && (master == "title2" || !first);
  const bool alone = elements.size() == 1;
  struct Row {
    LightBox box;
    std::optional<char32_t> glyph;
  };
  std::optional<Row> row;
  const auto letter = [&] { return q ? std::optional<char32_t>(kQuote) : first; };
  if ((master == "regular1" || master == "regular2") && q && alone) {
    row = Row{{1220, 65, 600, 680, 11, 0.74F}, kQuote};
  } else if (master == "regular2" && art.comparison()) {
    row = Row{{1604, -95, 830, 940, 13, 0.52F}, letter()};
  } else if (master == "title1") {
    row = Row{{1132, 36, 960, 1008, 17, 1.22F}, letter()};
  } else if (master == "title2") {
    row = q ? Row{{1220, 44, 630, 720, 15, 1.04F}, kQuote}
            : Row{{1165, 75, 860, 940, 13, 0.96F}, first};
  }
  if (row && row->glyph) {
    const auto contours = fitted(glyph(*row->glyph), row->box);
    if (!contours.empty()) {
      std::vector<PathEl> face;
      for (const auto& c : contours) {
        const auto part = closed(c);
        face.insert(face.end(), part.begin(), part.end());
      }
      press.path("Raised cotton face", "emboss:face", std::move(face),
                 white(0.045F * row->box.strength));
      const auto largest = std::ranges::max_element(
          contours, {}, [](const Contour& c) { return std::abs(signed_area(c)); });
      const float sign = signed_area(*largest) >= 0.0F ? 1.0F : -1.0F;
      const bool two = (master == "title1" || master == "title2") && !art.still;
      const Pass bevel{"bevel", {-0.55F, -0.83F}};
      if (two) {
        const auto before = press.layers.size();
        shade(press, contours, row->box, {"approaching", {-0.96F, -0.28F}}, sign);
        const auto middle = press.layers.size();
        shade(press, contours, row->box, bevel, sign);
        for (std::size_t i = before; i < press.layers.size(); ++i) {
          deck_model::SceneEntrance in;
          in.delay = 0.26F;
          in.duration = 1.35F;
          const bool approaching = i < middle;
          in.opacity_offset = approaching ? 1.0F : -1.0F;
          press.layers[i].opacity = approaching ? 0.0F : 1.0F;
          press.layers[i].entrance_3d = in;
        }
      } else {
        shade(press, contours, row->box, bevel, sign);
      }
    }
  }

  const auto mark = [&](std::string_view suffix, float x, float y, float w, float h) {
    press.add("Vermilion printer\u2019s mark", suffix,
              deck_model::LayerKind::solid(art.look.accent), x, y, w, h);
  };
  if (master == "title1") {
    float bottom = -std::numeric_limits<float>::infinity();
    for (const auto& [id, r] : art.frames) bottom = std::max(bottom, r[1] + r[3]);
    const float y = bottom + 43.0F;
    if (y + 54.0F < 1038.0F) mark("square", left + 4.0F, y, 54, 54);
    return std::move(press.layers);
  }
  if (master == "title2") {
    float highest = std::numeric_limits<float>::infinity();
    for (const auto& [id, r] : art.frames) highest = std::min(highest, r[1]);
    if (highest > 112.0F) mark("dash", left, highest - 68.0F, 127, 9);
    return std::move(press.layers);
  }
  mark("dash", left, std::clamp(top - 73.0F, 46.0F, 127.0F), master == "regular2" ? 215.0F : 127.0F,
       10);
  if (const auto gutter = art.comparison()) {
    const float t = std::clamp((*gutter)[1], 60.0F, 1000.0F);
    const float b = std::min((*gutter)[2], 1018.0F);
    if (b - t > 40.0F) press.rule("column-rule", (*gutter)[0], t, 2, b - t);
  }
  const float lower =
      1080.0F - std::clamp(0.48F * (padding ? padding->bottom : 140.0F), 42.0F, 90.0F);
  const bool clear = std::ranges::all_of(
      art.frames, [&](const auto& f) { return f.second[1] + f.second[3] + 23.0F < lower; });
  if (clear) press.rule("lower-rule", left, lower, master == "code" ? 325.0F : 205.0F, 1.5F);
  return std::move(press.layers);
}

}  // namespace tsr_deck::counterform
