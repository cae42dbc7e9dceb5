// The PDF file format of exports, written by hand: one JPEG picture per
// page passed through as DCTDecode, text in Type0 fonts subset with
// HarfBuzz, opacity through graphics states and transparency groups. Pages
// are drawn y-down under one flip at the start of every content stream.
#include "tsr_export_render/pdf.hpp"

#include <zlib.h>

#include <cmath>
#include "strformat.hpp"
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "deck_text/draw.hpp"
#include "deck_text/fonts.hpp"
#include "geometry/path.hpp"
#include "pdf_font.hpp"
#include "pdf_internal.hpp"
#include "richtext/layout.hpp"

namespace tsr_export_render::pdf {

namespace {

using deck_text::Affine;

// Formats one number for PDF syntax, which has no exponent form, NaN or infinity. Four decimals
// are always printed first, so stripping zeros stops at the point at the latest: 100 becomes
// "100.0000", then "100." and at last "100", while 0.5 gives "0.5". Values that would round to
// zero return early, which also avoids "-0".
std::string num(double v) {
  if (!std::isfinite(v)) v = 0.0;
  if (std::abs(v) < 0.00005) return "0";
  std::string s = detail::fmt("{:.4f}", v);
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

// The order a to f is the one that both the cm and the Tm operators take.
std::string matrix(const Affine& m) {
  return detail::fmt("{} {} {} {} {} {}", num(m.a), num(m.b), num(m.c), num(m.d), num(m.e), num(m.f));
}

// The x axis becomes a and b, the y axis c and d, the translation e and f, so a point maps the
// same way in both types.
Affine from(const deck_model::Affine2& a) {
  return {a.x_axis.x, a.x_axis.y, a.y_axis.x, a.y_axis.y, a.translation.x, a.translation.y};
}

// Decodes UTF-8 by the lead byte. A stray continuation byte, or a sequence cut off by the end of
// the string, gives U+FFFD and advances one byte, so the loop always ends and never reads past the
// end.
std::u32string utf32(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp = 0xFFFD;
    std::size_t n = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c >> 5) == 6 && i + 1 < s.size()) {
      cp = ((c & 0x1F) << 6) | (s[i + 1] & 0x3F), n = 2;
    } else if ((c >> 4) == 14 && i + 2 < s.size()) {
      // For the bytes E2 82 AC this is 0x2000 | 0x80 | 0x2C, that is U+20AC.
      cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F), n = 3;
    } else if ((c >> 3) == 30 && i + 3 < s.size()) {
      cp = ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F), n = 4;
    }
    out.push_back(cp);
    i += n;
  }
  return out;
}

// Gives big-endian UTF-16 as hex digits without a byte order mark. The ToUnicode entries use it as
// it is, while document strings and ActualText put FEFF in front.
std::string utf16_hex(std::u32string_view text) {
  std::string out;
  for (const char32_t c : text) {
    if (c >= 0x10000) {
      // Characters beyond the basic plane need a surrogate pair: U+1F600 leaves v = 0xF600, which
      // gives D83D and DE00.
      const char32_t v = c - 0x10000;
      out += detail::fmt("{:04X}{:04X}", 0xD800 + (v >> 10), 0xDC00 + (v & 0x3FF));
    } else {
      out += detail::fmt("{:04X}", static_cast<unsigned>(c));
    }
  }
  return out;
}

// A text string of the document: UTF-16BE with its byte order mark.
std::string text_string(std::string_view utf8) { return "<FEFF" + utf16_hex(utf32(utf8)) + ">"; }

std::string xml_escape(std::string_view s) {
  std::string out;
  for (const char c : s) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// Compresses to the zlib format that FlateDecode expects. An empty result means that zlib failed,
// since even empty input compresses to a header and a checksum.
std::vector<std::uint8_t> deflate(std::string_view data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::vector<std::uint8_t> out(size);
  if (compress2(out.data(), &size, reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()), 6) !=
      Z_OK)
    return {};
  // compress2 has replaced the upper bound in size with the real length, so the unused end of the
  // buffer is cut off here.
  out.resize(size);
  return out;
}

struct JpegInfo {
  std::uint32_t width = 0, height = 0, components = 0;
};

// Walks the marker segments up to the first frame header, without decoding, to learn what the
// image dictionary must state. Anything that does not start as a JPEG, breaks the marker chain or
// ends before a frame header gives none, and page() then refuses the picture.
std::optional<JpegInfo> jpeg_info(const std::vector<std::uint8_t>& b) {
  if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) return std::nullopt;
  std::size_t i = 2;
  // A frame header is read up to its tenth byte, b[i + 9], so this bound covers every read in the
  // loop body.
  while (i + 9 < b.size()) {
    if (b[i] != 0xFF) return std::nullopt;
    const std::uint8_t marker = b[i + 1];
    // A marker may be preceded by extra FF fill bytes; they are stepped over one at a time.
    if (marker == 0xFF) {
      ++i;
      continue;
    }
    const std::size_t length = (std::size_t{b[i + 2]} << 8) | b[i + 3];
    // The frame headers are C0 to CF without C4, C8 and CC, which are other segments in the same
    // range and would be read as nonsense sizes.
    if ((marker >= 0xC0 && marker <= 0xC3) || (marker >= 0xC5 && marker <= 0xC7) ||
        (marker >= 0xC9 && marker <= 0xCB) || (marker >= 0xCD && marker <= 0xCF)) {
      // The header stores the height before the width, each as two big-endian bytes: 07 80 is
      // 1920.
      JpegInfo info{(std::uint32_t{b[i + 7]} << 8) | b[i + 8], (std::uint32_t{b[i + 5]} << 8) | b[i + 6], b[i + 9]};
      if (info.width == 0 || info.height == 0) return std::nullopt;
      if (info.components != 1 && info.components != 3 && info.components != 4) return std::nullopt;
      return info;
    }
    // The stored length counts its own two bytes but not the two of the marker.
    i += 2 + length;
  }
  return std::nullopt;
}

}  // namespace

// The whole document between calls. Pages reserve object numbers and fill in bodies as they are
// drawn. Fonts only get a number and collect their used glyphs, because their subsets can be made
// only after the last page; finish() writes them and then puts out the objects in number order.
struct PdfWriter::State {
  std::string title;
  float page_width = 0, page_height = 0;
  FontCache fonts;
  // Objects by number (index + 1); a body is filled in when it is known.
  // A page picture stays shared with the caller and is written as it is
  // between its dictionary and "endstream".
  struct Object {
    std::vector<std::uint8_t> body;
    std::shared_ptr<const std::vector<std::uint8_t>> shared;
  };
  std::vector<Object> objects;
  std::vector<std::uint32_t> pages;
  std::uint32_t pages_object = 0;
  // Fonts in order of first use, each listed once, for finish() to write.
  std::vector<std::shared_ptr<EmbeddedFont>> embedded;
  std::map<std::string, std::uint32_t> gstates;  // "/ca 0.5" to object
  std::string failure;

  // Hands out the next object number, counted from 1, so that other objects can refer to it before
  // its body exists. Each reserved number must get a body, since finish() fails on an empty one.
  // Growing the vector moves the objects, so no reference to one may be held across this call.
  std::uint32_t reserve() {
    objects.emplace_back();
    return static_cast<std::uint32_t>(objects.size());
  }
  void set(std::uint32_t object, std::string_view body) {
    objects[object - 1].body.assign(body.begin(), body.end());
  }
  // Writes only the dictionary and the opening of the stream into the body; finish() appends the
  // shared bytes and the closing keyword. The data must not be null, and must not change
  // afterwards because its length is already written.
  void set_shared_stream(std::uint32_t object, std::string dict, std::shared_ptr<const std::vector<std::uint8_t>> data) {
    const std::string head = detail::fmt("<< {} /Length {} >>\nstream\n", dict, data->size());
    objects[object - 1].body.assign(head.begin(), head.end());
    objects[object - 1].shared = std::move(data);
  }
  // The newline before "endstream" is not part of the data, so it is not counted in /Length.
  void set_stream(std::uint32_t object, std::string dict, const std::vector<std::uint8_t>& data) {
    std::string head = detail::fmt("<< {} /Length {} >>\nstream\n", dict, data.size());
    auto& out = objects[object - 1].body;
    out.assign(head.begin(), head.end());
    out.insert(out.end(), data.begin(), data.end());
    constexpr std::string_view tail = "\nendstream";
    out.insert(out.end(), tail.begin(), tail.end());
  }
};

// One page's content stream and resources while it is written.
struct PageSurface {
  // The content and the name sets belong to one page, while fonts, graphics states and object
  // numbers come from the writer and are shared by all its pages.
  PdfWriter::State& s;
  std::string content;
  // Resource names this page has used, each once; page() turns them into the resource dictionary
  // after the last layer.
  std::set<std::string> fonts, gstates, forms;
  // Reserved before any content is written, because transparency groups refer to it while the page
  // is still being drawn.
  std::uint32_t resources = 0;

  // The key holds the rounded number, so alphas that agree to four decimals share one object
  // across all pages. The name carries the object number, as in "GS12", and page() reads the
  // number back from it.
  std::string gstate(double fill_alpha) {
    const std::string key = detail::fmt("/ca {}", num(fill_alpha));
    auto [it, added] = s.gstates.emplace(key, 0);
    if (added) {
      it->second = s.reserve();
      s.set(it->second, detail::fmt("<< /Type /ExtGState {} /CA {} >>", key, num(fill_alpha)));
    }
    const std::string name = detail::fmt("GS{}", it->second);
    gstates.insert(name);
    return name;
  }

  // The first use in the document gives the font its object number and its name, "F7" for object
  // 7; later pages reuse both. The object's body stays empty until finish() writes the font.
  std::string font(const std::shared_ptr<EmbeddedFont>& f) {
    if (!f->object) {
      f->object = s.reserve();
      f->resource = detail::fmt("F{}", *f->object);
      s.embedded.push_back(f);
    }
    fonts.insert(f->resource);
    return f->resource;
  }
};

namespace {

// Rounds each channel to a step of 1/255, as an eight-bit colour has it: 0.5 becomes 128/255 and
// is written as "0.502". Non-finite channels count as 0. The fourth value is ignored here, since
// alpha goes through a graphics state.
std::string fill_colour(const std::array<float, 4>& c) {
  auto channel = [](float v) { return std::round(std::clamp(std::isfinite(v) ? v : 0.0F, 0.0F, 1.0F) * 255.0F) / 255.0; };
  return detail::fmt("{} {} {} rg", num(channel(c[0])), num(channel(c[1])), num(channel(c[2])));
}

// An alpha that is not a finite number counts as opaque.
double fill_alpha(float alpha, float factor) {
  const double a = double(alpha) * factor;
  if (!std::isfinite(a)) return 1.0;
  return std::clamp(a, 0.0, 1.0);
}

// Applies the transform to each point instead of writing a cm operator, so the path lands in the
// space that is current in the content stream. It writes no painting operator; the caller adds
// "f".
void path_ops(std::string& out, const geometry::BezPath& path, const Affine& t) {
  auto pt = [&](geometry::Point p) {
    const auto [x, y] = t.apply(p.x, p.y);
    return detail::fmt("{} {}", num(x), num(y));
  };
  for (const auto& el : path.elements) {
    using Op = geometry::PathEl::Op;
    switch (el.op) {
      case Op::MoveTo: out += pt(el.p[0]) + " m\n"; break;
      case Op::LineTo: out += pt(el.p[0]) + " l\n"; break;
      case Op::QuadTo: out += pt(el.p[0]) + " " + pt(el.p[1]) + " " + pt(el.p[1]) + " c\n"; break;
      case Op::CurveTo: out += pt(el.p[0]) + " " + pt(el.p[1]) + " " + pt(el.p[2]) + " c\n"; break;
      case Op::ClosePath: out += "h\n"; break;
    }
  }
}

// A quadratic segment as a cubic needs the current point; this keeps it
// exact for the paths the text engine draws.
geometry::BezPath cubic_quads(const geometry::BezPath& path) {
  geometry::BezPath out;
  // The end of the last segment and the start of the open subpath. PDF has only cubic curves, and
  // the first control point of a converted curve depends on where the pen stands.
  geometry::Point current{}, start{};
  for (const auto& el : path.elements) {
    using Op = geometry::PathEl::Op;
    if (el.op == Op::QuadTo) {
      const auto c = el.p[0], p = el.p[1];
      // Each new control point lies two thirds of the way from its end point to the quadratic one:
      // from (0,0) over (3,3) to (6,0) they are (2,2) and (4,2).
      out.curve_to({current.x + 2.0 / 3.0 * (c.x - current.x), current.y + 2.0 / 3.0 * (c.y - current.y)},
                   {p.x + 2.0 / 3.0 * (c.x - p.x), p.y + 2.0 / 3.0 * (c.y - p.y)}, p);
      current = p;
      continue;
    }
    out.elements.push_back(el);
    if (el.op == Op::MoveTo) start = current = el.p[0];
    if (el.op == Op::LineTo) current = el.p[0];
    if (el.op == Op::CurveTo) current = el.p[2];
    // Closing moves the pen back to the start of the subpath, and a segment may follow without a
    // new move.
    if (el.op == Op::ClosePath) current = start;
  }
  return out;
}

// Only changes the path type; quadratic segments stay quadratic, so the result still has to go
// through cubic_quads before path_ops.
geometry::BezPath bez_of(const deck_text::BezPath& path) {
  geometry::BezPath out;
  for (const auto& c : path.commands) {
    using V = deck_text::PathCommand::Verb;
    switch (c.verb) {
      case V::Move: out.move_to({c.p[0], c.p[1]}); break;
      case V::Line: out.line_to({c.p[0], c.p[1]}); break;
      case V::Quad: out.quad_to({c.p[0], c.p[1]}, {c.p[2], c.p[3]}); break;
      case V::Cubic: out.curve_to({c.p[0], c.p[1]}, {c.p[2], c.p[3]}, {c.p[4], c.p[5]}); break;
      case V::Close: out.close_path(); break;
    }
  }
  return out;
}

// One glyph drawn: its id, where its origin goes (glyph space to the text
// layer's space) and the text it stands for.
struct PdfGlyph {
  std::uint32_t id = 0;
  Affine place;
  std::u32string text;
  bool continuation = false;  // a later glyph of the same cluster
};

// Writes glyphs of one font and colour as a text object, each with its own matrix, so the widths
// in the font never move a glyph. It also records the glyphs in font->used, from which write_font
// later makes the subset and the ToUnicode map.
void glyph_ops(PageSurface& surface, const std::shared_ptr<EmbeddedFont>& font, const std::vector<PdfGlyph>& glyphs,
               const std::array<float, 4>& colour, bool invisible) {
  // Must come before surface.font(), which would otherwise put a font in the document for a run
  // that draws no glyph.
  if (glyphs.empty()) return;
  std::string& out = surface.content;
  out += "q\n";
  const double alpha = fill_alpha(colour[3], invisible ? 0.0F : 1.0F);
  if (alpha < 1.0) out += detail::fmt("/{} gs\n", surface.gstate(alpha));
  out += fill_colour(colour) + "\n";
  // Size 1, because each glyph's matrix already holds the font size. Render mode 3 neither fills
  // nor strokes but keeps the text selectable; mode 0 fills.
  out += detail::fmt("BT\n/{} 1 Tf\n{} Tr\n", surface.font(font), invisible ? 3 : 0);
  for (const auto& g : glyphs) {
    // The ToUnicode entry of a glyph is the first single character it is
    // seen with; anything else travels as ActualText.
    auto [it, added] = font->used.emplace(g.id, std::u32string());
    // Only the first sight of a glyph can fill its entry. A glyph first seen standing for two
    // characters, or as a continuation, keeps an empty entry, and its later uses go through
    // ActualText too.
    if (added && g.text.size() == 1 && !g.continuation) it->second = g.text;
    const bool plain = !g.continuation && g.text.size() == 1 && it->second == g.text;
    // A later glyph of a cluster gets an empty ActualText, so that copied text holds the cluster's
    // characters once and not once per glyph.
    if (!plain) out += detail::fmt("/Span << /ActualText <FEFF{}> >> BDC\n", utf16_hex(g.continuation ? U"" : g.text));
    // The glyph id is the two-byte code itself, which Identity-H passes on unchanged: glyph 65 is
    // written as <0041>.
    out += detail::fmt("{} Tm <{:04X}> Tj\n", matrix(g.place), g.id);
    if (!plain) out += "EMC\n";
  }
  out += "ET\nQ\n";
}

}  // namespace

namespace {

// Writes one text layer into the surface, in the layer's own space.
void write_text(PageSurface& surface, FontCache& cache, const deck_text::flow::TextLayout& layout,
                const std::string& text, const Affine& transform, bool invisible, float opacity) {
  std::string& page = surface.content;
  // glyph_ops appends to surface.content, so the page so far is set aside and the layer is
  // collected alone. Below, it is either added back directly or moved into a form.
  const std::string outer = std::move(page);
  page.clear();
  page += detail::fmt("q\n{} cm\n", matrix(transform));
  // Both ends are clamped to the text, and a reversed range gives an empty string instead of an
  // unsigned wrap in the length.
  auto slice = [&](std::size_t start, std::size_t end) {
    // Byte offsets to the characters they cover.
    return utf32(std::string_view(text).substr(std::min(start, text.size()),
                                                end > start ? std::min(end, text.size()) - std::min(start, text.size())
                                                            : 0));
  };
  deck_text::walk_layout(layout, [&](const deck_text::Op& op) {
    if (const auto* g = std::get_if<deck_text::op::Glyphs>(&op)) {
      if (g->run.run == nullptr) return;
      const auto& run = *g->run.run;
      auto font = cache.font(run);
      // A refused font leaves out this run only; the walk goes on with the next operation.
      if (!font) return;
      const auto ranges =
          g->source != nullptr ? deck_text::glyph_ranges(g->run, *g->source) : std::vector<std::pair<std::size_t, std::size_t>>{};
      std::vector<PdfGlyph> glyphs;
      const double size = run.size;
      std::optional<std::pair<std::size_t, std::size_t>> previous;
      for (std::size_t i = 0; i < g->run.glyphs.size(); ++i) {
        const auto& pg = g->run.glyphs[i];
        const auto range = i < ranges.size() ? ranges[i] : std::pair<std::size_t, std::size_t>{0, 0};
        // Glyphs without a source range are not written. Without a source text the list of ranges
        // is empty, so this skips the whole run.
        if (range.first >= range.second) continue;
        PdfGlyph out;
        out.id = pg.id;
        // Neighbouring glyphs with the same byte range form one cluster; all but the first are
        // continuations.
        out.continuation = previous && *previous == range;
        out.text = slice(range.first, range.second);
        previous = range;
        Affine place = g->transform * Affine::translate(pg.x, pg.y);
        if (g->glyph_transform) place = place * *g->glyph_transform;
        // Glyph space is y-up with one unit per em, while the layer is y-down, hence the negative
        // size. With no other transform, a glyph of size 24 at (100, 50) gets the matrix 24 0 0
        // -24 100 50.
        out.place = place * Affine{size, 0.0, 0.0, -size, 0.0, 0.0};
        glyphs.push_back(std::move(out));
      }
      glyph_ops(surface, font, glyphs, g->color, invisible);
    } else if (const auto* u = std::get_if<deck_text::op::Upright>(&op)) {
      if (u->run == nullptr || u->glyphs.empty()) return;
      auto font = cache.font(*u->run);
      if (!font) return;
      const double size = u->run->size;
      std::vector<PdfGlyph> glyphs;
      for (const auto& pg : u->glyphs) {
        if (pg.start >= pg.end) continue;
        Affine place = Affine::translate(pg.x, pg.y);
        if (u->glyph_transform) {
          auto linear = *u->glyph_transform;
          // Only the linear part of the shared transform is applied; the position comes from the
          // glyph's own x and y.
          linear.e = linear.f = 0.0;
          place = place * linear;
        }
        glyphs.push_back({pg.id, place * Affine{size, 0.0, 0.0, -size, 0.0, 0.0}, slice(pg.start, pg.end), false});
      }
      glyph_ops(surface, font, glyphs, u->color, invisible);
    } else if (invisible) {
      // Backgrounds and rules of invisible text are not written at all.
    } else if (const auto* b = std::get_if<deck_text::op::Background>(&op)) {
      const auto path = geometry::rounded_rect({b->rect.x0, b->rect.y0}, {b->rect.x1, b->rect.y1},
                                               {b->radius, b->radius, b->radius, b->radius}, 0.1);
      // Leaves before the "q", so an empty path adds nothing to the content.
      if (path.empty()) return;
      page += "q\n";
      const double alpha = fill_alpha(b->color[3], 1.0F);
      if (alpha < 1.0) page += detail::fmt("/{} gs\n", surface.gstate(alpha));
      page += fill_colour(b->color) + "\n";
      path_ops(page, cubic_quads(path), b->transform);
      page += "f\nQ\n";
    } else if (const auto* r = std::get_if<deck_text::op::Rule>(&op)) {
      page += "q\n";
      const double alpha = fill_alpha(r->color[3], 1.0F);
      if (alpha < 1.0) page += detail::fmt("/{} gs\n", surface.gstate(alpha));
      page += fill_colour(r->color) + "\n";
      // A rectangle operator takes a corner and a size, so the far corner is turned into width and
      // height.
      page += detail::fmt("{} {} {} {} re\nf\nQ\n", num(r->rect.x0), num(r->rect.y0), num(r->rect.x1 - r->rect.x0),
                          num(r->rect.y1 - r->rect.y0));
    } else if (const auto* m = std::get_if<deck_text::op::Mark>(&op)) {
      if (m->mark == nullptr || m->mark->path.commands.empty()) return;
      page += "q\n";
      const double alpha = fill_alpha(m->color[3], 1.0F);
      if (alpha < 1.0) page += detail::fmt("/{} gs\n", surface.gstate(alpha));
      page += fill_colour(m->color) + "\n";
      path_ops(page, cubic_quads(bez_of(m->mark->path)), m->transform);
      page += "f\nQ\n";
    }
  });
  page += "Q\n";
  std::string inner = std::move(page);
  page = outer;
  // Invisible text ignores the layer's opacity, as it paints nothing; opaque text needs no group.
  if (!invisible && opacity < 1.0F) {
    // Real text below full opacity: the whole layer in one transparency
    // group, drawn at the layer's opacity, so overlapping glyphs do not
    // darken each other.
    const std::uint32_t form = surface.s.reserve();
    const auto data = deflate(inner);
    // The form uses the page's own resource object, whose body page() sets after all layers are
    // written. It is drawn under the page's flip, so its box is the page in y-down space, and
    // content beyond that box is clipped.
    surface.s.set_stream(form,
                         detail::fmt("/Type /XObject /Subtype /Form /BBox [0 0 {} {}] /Group << /S /Transparency >> "
                                     "/Resources {} 0 R /Filter /FlateDecode",
                                     num(surface.s.page_width), num(surface.s.page_height), surface.resources),
                         data);
    const std::string name = detail::fmt("Fm{}", form);
    surface.forms.insert(name);
    // The opacity is set outside the form, so it applies to the finished group and not to each
    // glyph in it.
    page += detail::fmt("q\n/{} gs\n/{} Do\nQ\n", surface.gstate(std::max(0.0F, opacity)), name);
  } else {
    page += inner;
  }
}

}  // namespace

PdfWriter::PdfWriter(std::string title, float page_width, float page_height) : state_(std::make_unique<State>()) {
  state_->title = std::move(title);
  state_->page_width = page_width;
  state_->page_height = page_height;
  // The page tree takes object 1, so that every page can name its parent while the list of pages
  // is still growing.
  state_->pages_object = state_->reserve();
}
PdfWriter::PdfWriter(PdfWriter&&) noexcept = default;
PdfWriter& PdfWriter::operator=(PdfWriter&&) noexcept = default;
PdfWriter::~PdfWriter() = default;

FontCache& PdfWriter::fonts() { return state_->fonts; }

// Adds one page: the picture over the full area, then the text layers in the order of the plans.
// Text plans become visible text, picture plans with a findable reason become invisible text over
// the picture, and the rest is skipped.
std::expected<void, std::string> PdfWriter::page(std::shared_ptr<const std::vector<std::uint8_t>> jpeg,
                                                  std::span<const text::TextPlan> plans,
                                                  const deck_model::Slide& slide, deck_text::Fonts& fonts,
                                                  float scale) {
  auto& s = *state_;
  const float w = s.page_width, h = s.page_height;
  // The negated comparisons also catch NaN. All checks come before the first reserve(), so a
  // refused page leaves no empty object behind that would make finish() fail.
  if (!(w > 0.0F) || !(h > 0.0F) || !std::isfinite(w) || !std::isfinite(h))
    return std::unexpected(std::string("the page has no size"));
  if (!jpeg) return std::unexpected(std::string("the page picture is not a JPEG"));
  const auto info = jpeg_info(*jpeg);
  if (!info) return std::unexpected(std::string("the page picture is not a JPEG"));

  const std::uint32_t image = s.reserve();
  {
    // Four-component pictures also get a Decode array that inverts every channel, for JPEGs that
    // store their CMYK values inverted.
    const std::string_view space = info->components == 1 ? "/DeviceGray" : info->components == 3 ? "/DeviceRGB" : "/DeviceCMYK";
    s.set_shared_stream(image,
                 detail::fmt("/Type /XObject /Subtype /Image /Width {} /Height {} /ColorSpace {} /BitsPerComponent 8 "
                             "/Interpolate false /Filter /DCTDecode{}",
                             info->width, info->height, space, info->components == 4 ? " /Decode [1 0 1 0 1 0 1 0]" : ""),
                 jpeg);
  }
  PageSurface surface{s, {}, {}, {}, {}, s.reserve()};
  // Slide space is y-down from the top-left corner: one flip makes the page
  // the same, and everything below is written in that space.
  surface.content = detail::fmt("q\n1 0 0 -1 0 {} cm\nq\n{} 0 0 -{} 0 {} cm\n/Im{} Do\nQ\n", num(h), num(w), num(h),
                                num(h), image);
  // Slide units to page units. The picture fills the page whatever the scale is, so text lies over
  // it only if the scale matches: 0.5 for a slide 1920 wide on a page 960 wide.
  const Affine base{scale, 0.0, 0.0, scale, 0.0, 0.0};
  for (const auto& plan : plans) {
    bool invisible = false;
    if (std::holds_alternative<text::Text>(plan.plan)) {
      invisible = false;
    } else if (const auto* p = std::get_if<text::Picture>(&plan.plan); p != nullptr && text::findable(p->reason)) {
      invisible = true;
    } else {
      continue;
    }
    const auto* layer = slide.find_layer(plan.layer);
    // Plans name layers by id; one that is not in this slide, or is not a text layer, is passed
    // over without an error.
    if (layer == nullptr) continue;
    const auto* kind = std::get_if<deck_model::LayerKind::Text>(&layer->kind.value);
    if (kind == nullptr) continue;
    const auto layout = fonts.layout_in_box(kind->text, layer->transform.size.x, layer->transform.size.y);
    // The text must be the one the layout was made from, because glyph ranges are byte offsets
    // into it. The layout has to outlive the call, as the drawing operations point into its runs.
    write_text(surface, s.fonts, layout, kind->text.text(), base * from(plan.transform), invisible, plan.opacity);
  }
  surface.content += "Q\n";

  std::string resources = detail::fmt("<< /XObject << /Im{} {} 0 R", image, image);
  // The object number is read back from the name: "Fm12" becomes "/Fm12 12 0 R". Fonts and
  // graphics states below work the same way, with prefixes of one and two letters.
  for (const auto& form : surface.forms) resources += detail::fmt(" /{} {} 0 R", form, form.substr(2));
  resources += " >>";
  if (!surface.fonts.empty()) {
    resources += " /Font <<";
    for (const auto& f : surface.fonts) resources += detail::fmt(" /{} {} 0 R", f, f.substr(1));
    resources += " >>";
  }
  if (!surface.gstates.empty()) {
    resources += " /ExtGState <<";
    for (const auto& g : surface.gstates) resources += detail::fmt(" /{} {} 0 R", g, g.substr(2));
    resources += " >>";
  }
  resources += " >>";
  s.set(surface.resources, resources);
  const std::uint32_t content = s.reserve();
  s.set_stream(content, "/Filter /FlateDecode", deflate(surface.content));
  const std::uint32_t page = s.reserve();
  s.set(page, detail::fmt("<< /Type /Page /Parent {} 0 R /MediaBox [0 0 {} {}] /Resources {} 0 R /Contents {} 0 R "
                          "/Group << /S /Transparency /CS /DeviceRGB >> >>",
                          s.pages_object, num(w), num(h), surface.resources, content));
  s.pages.push_back(page);
  return {};
}

namespace {

// Hashes the glyph ids and takes six base-26 digits of the result as letters, so the same glyphs
// in the same order give the same tag every time.
std::string subset_tag(const EmbeddedFont& font) {
  // Six capitals from the glyph set, as subset font names carry.
  std::uint64_t hash = 1469598103934665603ULL;
  for (const auto& [g, _] : font.used) hash = (hash ^ g) * 1099511628211ULL;
  std::string tag;
  for (int i = 0; i < 6; ++i) {
    tag.push_back(static_cast<char>('A' + hash % 26));
    hash /= 26;
  }
  return tag;
}

// Writes one font as five linked objects: the subset program, its descriptor, the CID font, the
// ToUnicode map, and the Type0 font under the number that pages already refer to. It needs the
// complete glyph set, so it runs only from finish().
std::expected<void, std::string> write_font(PdfWriter::State& s, const EmbeddedFont& font) {
  std::vector<std::uint32_t> glyphs;
  for (const auto& [g, _] : font.used) glyphs.push_back(g);
  // Pages already hold the original glyph ids, so the subset has to keep them; the metrics below
  // are also looked up in the new file by those ids.
  auto file = subset_font(font, glyphs);
  if (!file) return std::unexpected(detail::fmt("subsetting {} failed", font.postscript_name));
  auto metrics = font_metrics(*file, glyphs);
  if (!metrics) return std::unexpected(detail::fmt("the subset of {} cannot be read", font.postscript_name));
  // The same name has to stand in the descriptor, the CID font and the Type0 font.
  const std::string name = subset_tag(font) + "+" + font.postscript_name;
  const std::uint32_t program = s.reserve(), descriptor = s.reserve(), cid = s.reserve(), cmap = s.reserve();
  // An OpenType program with CFF outlines goes in as FontFile3 with a subtype; TrueType outlines
  // go in as FontFile2, which needs the uncompressed size in Length1.
  s.set_stream(program,
               font.cff ? std::string("/Subtype /OpenType /Filter /FlateDecode")
                        : detail::fmt("/Length1 {} /Filter /FlateDecode", file->size()),
               deflate(std::string_view(reinterpret_cast<const char*>(file->data()), file->size())));
  const auto& b = metrics->bbox;
  s.set(descriptor, detail::fmt("<< /Type /FontDescriptor /FontName /{} /Flags 4 /FontBBox [{} {} {} {}] "
                                "/ItalicAngle 0 /Ascent {} /Descent {} /CapHeight {} /StemV 80 /{} {} 0 R >>",
                                name, num(b[0]), num(b[1]), num(b[2]), num(b[3]), num(metrics->ascent),
                                num(metrics->descent), num(metrics->cap_height), font.cff ? "FontFile3" : "FontFile2",
                                program));
  // Each glyph is listed with its own width, as in " 65 [600]"; any glyph not listed falls back to
  // the default of 0.
  std::string widths = "[";
  for (const auto& [g, w] : metrics->widths) widths += detail::fmt(" {} [{}]", g, num(w));
  widths += " ]";
  s.set(cid, detail::fmt("<< /Type /Font /Subtype /{} /BaseFont /{} /CIDSystemInfo << /Registry (Adobe) /Ordering "
                         "(Identity) /Supplement 0 >> /FontDescriptor {} 0 R /DW 0 /W {}{} >>",
                         font.cff ? "CIDFontType0" : "CIDFontType2", name, descriptor, widths,
                         font.cff ? "" : " /CIDToGIDMap /Identity"));
  std::string unicode =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo << /Registry (Adobe) /Ordering "
      "(UCS) /Supplement 0 >> def\n/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n<0000> "
      "<FFFF>\nendcodespacerange\n";
  std::vector<std::pair<std::uint32_t, std::u32string>> mapped;
  // Glyphs with an empty entry get no mapping, since their text is in the content stream as
  // ActualText.
  for (const auto& [g, t] : font.used)
    if (!t.empty()) mapped.emplace_back(g, t);
  // One bfchar block may hold at most 100 entries, so 250 mapped glyphs give blocks of 100, 100
  // and 50.
  for (std::size_t i = 0; i < mapped.size(); i += 100) {
    const std::size_t n = std::min<std::size_t>(100, mapped.size() - i);
    unicode += detail::fmt("{} beginbfchar\n", n);
    for (std::size_t k = i; k < i + n; ++k)
      unicode += detail::fmt("<{:04X}> <{}>\n", mapped[k].first, utf16_hex(mapped[k].second));
    unicode += "endbfchar\n";
  }
  unicode += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  s.set_stream(cmap, "/Filter /FlateDecode", deflate(unicode));
  // The number was given by PageSurface::font(), and only fonts that passed through it are in the
  // list that finish() walks, so it is set here.
  s.set(*font.object, detail::fmt("<< /Type /Font /Subtype /Type0 /BaseFont /{} /Encoding /Identity-H "
                                  "/DescendantFonts [{} 0 R] /ToUnicode {} 0 R >>",
                                  name, cid, cmap));
  return {};
}

}  // namespace

// Completes what had to wait for the last page, then writes header, objects, cross-reference table
// and trailer. It reserves new objects on every call, so it belongs once at the end, after all
// pages.
std::expected<std::vector<std::uint8_t>, std::string> PdfWriter::finish() {
  auto& s = *state_;
  for (const auto& font : s.embedded) {
    auto written = write_font(s, *font);
    if (!written) return std::unexpected(detail::fmt("the PDF could not be written ({})", written.error()));
  }
  std::string kids;
  for (const auto p : s.pages) kids += detail::fmt(" {} 0 R", p);
  s.set(s.pages_object, detail::fmt("<< /Type /Pages /Kids [{} ] /Count {} >>", kids, s.pages.size()));
  const std::string xmp = detail::fmt(
      "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
      "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
      "xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n"
      "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">{}</rdf:li></rdf:Alt></dc:title>\n"
      "<pdf:Producer>Tessarine</pdf:Producer>\n</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n"
      "<?xpacket end=\"w\"?>",
      xml_escape(s.title));
  const std::uint32_t metadata = s.reserve();
  // Stored without a filter, so that tools which scan the file for the metadata packet can read
  // it.
  s.set_stream(metadata, "/Type /Metadata /Subtype /XML", std::vector<std::uint8_t>(xmp.begin(), xmp.end()));
  const std::uint32_t catalog = s.reserve();
  s.set(catalog, detail::fmt("<< /Type /Catalog /Pages {} 0 R /Metadata {} 0 R >>", s.pages_object, metadata));
  const std::uint32_t info = s.reserve();
  s.set(info, detail::fmt("<< /Title {} /Producer {} >>", text_string(s.title), text_string("Tessarine")));

  std::vector<std::uint8_t> out;
  auto put = [&out](std::string_view text) { out.insert(out.end(), text.begin(), text.end()); };
  // The comment line of bytes above 127 tells transfer programs that the file is binary.
  put("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
  std::vector<std::size_t> offsets(s.objects.size());
  for (std::size_t i = 0; i < s.objects.size(); ++i) {
    // An empty body means that a number was reserved and never filled; a reference to it would
    // lead nowhere, so no file is returned.
    if (s.objects[i].body.empty()) return std::unexpected(detail::fmt("the PDF could not be written (object {} is empty)", i + 1));
    // Offsets count from the first byte of the file, so each is taken just before its object's
    // number is written.
    offsets[i] = out.size();
    put(detail::fmt("{} 0 obj\n", i + 1));
    out.insert(out.end(), s.objects[i].body.begin(), s.objects[i].body.end());
    if (const auto& shared = s.objects[i].shared) {
      out.insert(out.end(), shared->begin(), shared->end());
      put("\nendstream");
    }
    put("\nendobj\n");
  }
  const std::size_t xref = out.size();
  // Entry 0 is the fixed head of the list of free objects, which is why the count is one more than
  // the number of objects.
  put(detail::fmt("xref\n0 {}\n0000000000 65535 f \n", s.objects.size() + 1));
  // Each entry must be exactly 20 bytes, since readers find entries by position; the space before
  // the newline makes up the last one.
  for (const auto offset : offsets) put(detail::fmt("{:010} 00000 n \n", offset));
  put(detail::fmt("trailer\n<< /Size {} /Root {} 0 R /Info {} 0 R >>\nstartxref\n{}\n%%EOF\n", s.objects.size() + 1,
                  catalog, info, xref));
  return out;
}

}  // namespace tsr_export_render::pdf
