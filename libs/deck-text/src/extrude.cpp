/*
 * Turns laid-out text into a solid triangle mesh with front and back caps, side walls and optional
 * bevels. Glyph operations from walk_layout are loaded as FreeType outlines, placed, scaled and
 * flattened into closed contours, which are grouped per glyph. Each group is then swept along a
 * ring profile to form the walls and filled to form the caps, and the finished mesh is centred on
 * its bounding box. During a walk, PositionedContours holds the opened faces, the collected
 * outlines and an unsupported flag that stops further collecting once it is set.
 */
#include "deck_text/extrude.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_MULTIPLE_MASTERS_H
#include FT_COLOR_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>

#include "deck_model/text.hpp"
#include "deck_text/fonts.hpp"
#include "deck_text/hyphens.hpp"

namespace deck_text::extrude {
namespace {

// The square of 1e-6, so distances can be compared without a square root.
constexpr float kRepeat = 1e-12F;  // squared distance of repeated points

float dot(Point2 a, Point2 b) { return a[0] * b[0] + a[1] * b[1]; }
Point2 sub(Point2 a, Point2 b) { return {a[0] - b[0], a[1] - b[1]}; }
Point2 add(Point2 a, Point2 b) { return {a[0] + b[0], a[1] + b[1]}; }
Point2 scale(Point2 a, float s) { return {a[0] * s, a[1] * s}; }
float dist2(Point2 a, Point2 b) { return dot(sub(a, b), sub(a, b)); }
// A zero or non-finite length gives the zero vector instead of a division by zero; miters relies
// on this to detect normals that cancel.
Point2 normalize(Point2 a) {
  const float l = std::sqrt(dot(a, a));
  return l > 0.0F && std::isfinite(l) ? Point2{a[0] / l, a[1] / l} : Point2{0.0F, 0.0F};
}

// What the font gives a path: a builder that closes every sub-path.
struct GlyphPen {
  geometry::BezPath path;
  std::function<geometry::Point(double, double)> transform;
  bool open = false;
};

// FreeType reports no end of a contour, only the start of the next one. A move therefore closes
// the sub-path before it, and add_glyphs closes the last one after decomposing. Returning 0 tells
// FreeType to go on.
int pen_move(const FT_Vector* to, void* user) {
  auto* pen = static_cast<GlyphPen*>(user);
  if (pen->open) pen->path.close_path();
  pen->path.move_to(pen->transform(to->x, to->y));
  pen->open = true;
  return 0;
}
int pen_line(const FT_Vector* to, void* user) {
  auto* pen = static_cast<GlyphPen*>(user);
  pen->path.line_to(pen->transform(to->x, to->y));
  return 0;
}
int pen_conic(const FT_Vector* c, const FT_Vector* to, void* user) {
  auto* pen = static_cast<GlyphPen*>(user);
  pen->path.quad_to(pen->transform(c->x, c->y), pen->transform(to->x, to->y));
  return 0;
}
int pen_cubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  auto* pen = static_cast<GlyphPen*>(user);
  pen->path.curve_to(pen->transform(c1->x, c1->y), pen->transform(c2->x, c2->y),
                     pen->transform(to->x, to->y));
  return 0;
}

// One step of the profile from front to back: how far the outline is pulled into the filled area,
// at which height, and the normal split into its outward and z parts.
struct Ring {
  float inset = 0.0F, z = 0.0F;
  Point2 normal{};  // outward, z
};

// Builds the rings from the front cap over the wall to the back cap. Depth 10 with a flat bevel of
// 2 gives (inset, z) of (2, 5), (0, 3), (0, 3), (0, -3), (0, -3), (2, -5). Depth must not be
// negative, since the clamp needs a valid range.
std::vector<Ring> profile(float depth, float bevel, std::uint32_t segments, bool curved) {
  const float h = depth * 0.5F;
  // Limited to half the depth, so the front and back bevels can meet in the middle but not cross.
  const float w = std::clamp(bevel, 0.0F, h);
  std::vector<Ring> top;
  if (w > 0.0F && segments > 0 && curved) {
    for (std::uint32_t j = 0; j <= segments; ++j) {
      const float a =
          static_cast<float>(j) / static_cast<float>(segments) * std::numbers::pi_v<float> * 0.5F;
      // A quarter circle: at angle 0 the ring has the full inset and faces forward, at 90 degrees
      // it reaches the outline and faces straight outward.
      top.push_back(
          {w * (1.0F - std::sin(a)), h - w * (1.0F - std::cos(a)), {std::sin(a), std::cos(a)}});
    }
  } else if (w > 0.0F && segments > 0) {
    top.push_back({w, h, {0.70710677F, 0.70710677F}});
    top.push_back({0.0F, h - w, {0.70710677F, 0.70710677F}});
  } else {
    top.push_back({0.0F, h, {1.0F, 0.0F}});
  }
  std::vector<Ring> p = top;
  const Ring last = top.back();
  // The ring at the wall's edge is repeated with a purely outward normal. A flat bevel and the
  // wall thus keep separate normals, and the edge between them stays sharp.
  p.push_back({last.inset, last.z, {1.0F, 0.0F}});
  p.push_back({last.inset, -last.z, {1.0F, 0.0F}});
  // The back is the front in reverse with z and its normal part negated, which keeps the solid
  // symmetrical about z 0.
  for (auto it = top.rbegin(); it != top.rend(); ++it)
    p.push_back({it->inset, -it->z, {it->normal[0], -it->normal[1]}});
  return p;
}

// The result is not normalised; callers only use its direction to decide on the winding of a
// triangle.
std::array<float, 3> cross_normal(const std::array<float, 3>& a, const std::array<float, 3>& b,
                                  const std::array<float, 3>& c) {
  const std::array<float, 3> u{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const std::array<float, 3> v{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
}

}  // namespace

// Faces opened for one walk, by font data and collection index.
struct PositionedContours::Faces {
  FT_Library library = nullptr;
  std::map<std::pair<const void*, std::uint32_t>, FT_Face> faces;
  Faces() {
    if (FT_Init_FreeType(&library) != 0) library = nullptr;
  }
  // Faces belong to the library, so they are released before it.
  ~Faces() {
    for (auto& [key, face] : faces)
      if (face != nullptr) FT_Done_Face(face);
    if (library != nullptr) FT_Done_FreeType(library);
  }
  FT_Face open(const richtext::FontRef& font) {
    if (!font || library == nullptr || !font.data()) return nullptr;
    const auto key = std::make_pair(static_cast<const void*>(font.data().get()), font.index());
    if (auto it = faces.find(key); it != faces.end()) return it->second;
    FT_Face face = nullptr;
    const auto& bytes = *font.data();
    // FreeType reads the font bytes in place and makes no copy, so the data has to outlive the
    // face.
    if (FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()),
                           static_cast<FT_Long>(font.index()), &face) != 0)
      face = nullptr;
    // A failed open is stored as null too, so a broken font is tried once per walk and not again
    // for each run.
    faces[key] = face;
    return face;
  }
};

// The special members are defined here because Faces is complete only at this point, and
// unique_ptr needs the full type to destroy it.
PositionedContours::PositionedContours() : faces_(std::make_unique<Faces>()) {}
PositionedContours::PositionedContours(PositionedContours&&) noexcept = default;
PositionedContours& PositionedContours::operator=(PositionedContours&&) noexcept = default;
PositionedContours::~PositionedContours() = default;

namespace {

// Sets the run's variation location; axes the run does not name keep their
// defaults.
void set_variations(FT_Library library, FT_Face face,
                    const std::vector<richtext::Variation>& variations) {
  if (!FT_HAS_MULTIPLE_MASTERS(face)) return;
  FT_MM_Var* mm = nullptr;
  if (FT_Get_MM_Var(face, &mm) != 0 || mm == nullptr) return;
  std::vector<FT_Fixed> coords(mm->num_axis);
  for (FT_UInt i = 0; i < mm->num_axis; ++i) {
    // Faces are cached and shared between runs, so every axis starts from its default; otherwise a
    // run would inherit the location set by the run before it.
    coords[i] = mm->axis[i].def;
    for (const auto& v : variations) {
      const FT_ULong tag = FT_MAKE_TAG(v.tag[0], v.tag[1], v.tag[2], v.tag[3]);
      if (tag == mm->axis[i].tag && std::isfinite(v.value))
        coords[i] = static_cast<FT_Fixed>(
            std::lround(std::clamp(static_cast<double>(v.value), mm->axis[i].minimum / 65536.0,
                                   mm->axis[i].maximum / 65536.0) *
                        65536.0));
    }
  }
  FT_Set_Var_Design_Coordinates(face, mm->num_axis, coords.data());
  FT_Done_MM_Var(library, mm);
}

// Tells whether a glyph is drawn from colour layers, a colour paint or a bitmap strike instead of
// a plain outline. It can change the selected size and the loaded glyph of the face, so the caller
// has to set the size again afterwards.
bool colour_glyph(FT_Face face, std::uint32_t glyph, float size) {
  FT_ULong colr = 0;
  // With a null buffer and no length given, FreeType only reports the size of the table, which is
  // enough to see that it exists.
  if (FT_Load_Sfnt_Table(face, FT_MAKE_TAG('C', 'O', 'L', 'R'), 0, nullptr, &colr) == 0 &&
      colr > 0) {
    FT_UInt layer_glyph = 0, layer_colour = 0;
    FT_LayerIterator it{};
    if (FT_Get_Color_Glyph_Layer(face, glyph, &layer_glyph, &layer_colour, &it) != 0) return true;
    FT_OpaquePaint paint{nullptr, 0};
    if (FT_Get_Color_Glyph_Paint(face, glyph, FT_COLOR_NO_ROOT_TRANSFORM, &paint) != 0) return true;
  }
  if (!FT_HAS_FIXED_SIZES(face) || face->num_fixed_sizes <= 0) return false;
  // The strike nearest the run's size.
  int best = 0;
  // Sizes are 26.6 fixed point, hence the division by 64. The strict comparison keeps the earlier
  // strike on a tie: with strikes 20 and 40, a run of size 30 uses 20.
  for (int i = 1; i < face->num_fixed_sizes; ++i)
    if (std::fabs(face->available_sizes[i].y_ppem / 64.0 - size) <
        std::fabs(face->available_sizes[best].y_ppem / 64.0 - size))
      best = i;
  if (FT_Select_Size(face, best) != 0) return false;
  // The glyph itself has to load as a bitmap; having strikes in the font is not enough, as some of
  // its glyphs may still be outlines.
  const bool bitmap = FT_Load_Glyph(face, glyph, FT_LOAD_COLOR) == 0 &&
                      face->glyph->format == FT_GLYPH_FORMAT_BITMAP;
  return bitmap;
}

struct GlyphAt {
  std::uint32_t id = 0;
  Affine transform;  // glyph placement
  std::optional<std::uint64_t> letter;
};

void add_glyphs(PositionedContours& out, FT_Library library, FT_Face face, const richtext::Run& run,
                const std::vector<GlyphAt>& glyphs, const std::array<float, 4>& color,
                bool per_letter, float scale, float tolerance) {
  if (face == nullptr) return;
  set_variations(library, face, run.variations);
  for (const auto& g : glyphs) {
    if (out.unsupported) return;
    // One colour glyph ends the collecting for the whole walk, and outlines gathered before it
    // stay in place. The check runs only when letters are kept apart.
    if (per_letter && colour_glyph(face, g.id, run.size)) {
      out.unsupported = true;
      return;
    }
    if (!FT_IS_SCALABLE(face)) continue;
    // One unit of the outline is one font unit (26.6 at ppem = units per em),
    // so the run's size is applied here, unhinted and exactly.
    const FT_UShort upem = face->units_per_EM == 0 ? 1000 : face->units_per_EM;
    // Set again for every glyph, because colour_glyph may have selected a bitmap strike on the
    // same face.
    if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(upem) * 64, 72, 72) != 0) continue;
    if (FT_Load_Glyph(face, g.id, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) continue;
    if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) continue;
    // Turns 26.6 outline coordinates into the run's size: with size 48 and 1000 units per em, an x
    // of 64000 becomes 48.
    const double units = static_cast<double>(run.size) / (static_cast<double>(upem) * 64.0);
    GlyphPen pen;
    pen.transform = [&](double x, double y) {
      // Outlines have y up and the layout has y down. The point is flipped for the placement and
      // flipped back afterwards, so the contours end up with y up and divided by scale.
      const auto [qx, qy] = g.transform.apply(x * units, -y * units);
      return geometry::Point{qx / scale, -qy / scale};
    };
    FT_Outline_Funcs funcs{};
    funcs.move_to = pen_move;
    funcs.line_to = pen_line;
    funcs.conic_to = pen_conic;
    funcs.cubic_to = pen_cubic;
    if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &pen) != 0) continue;
    if (pen.open) pen.path.close_path();
    auto contours = flatten(pen.path, tolerance);
    if (contours.empty()) continue;
    // Without a source letter the outline gets the complement of its index, counting down from the
    // largest 64-bit value. Each such outline is a letter of its own, far away from ordinary
    // source positions.
    const std::uint64_t letter =
        g.letter ? *g.letter : ~static_cast<std::uint64_t>(out.outlines.size());
    out.outlines.push_back({std::move(contours), color, letter});
  }
}

}  // namespace

void PositionedContours::add(const op::Glyphs& g, bool per_letter, float scale, float tolerance) {
  if (unsupported || g.run.run == nullptr) return;
  const auto& run = *g.run.run;
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  if (per_letter && g.source != nullptr) ranges = glyph_ranges(g.run, *g.source);
  std::vector<GlyphAt> glyphs;
  glyphs.reserve(g.run.glyphs.size());
  for (std::size_t i = 0; i < g.run.glyphs.size(); ++i) {
    const auto& pg = g.run.glyphs[i];
    // The glyph transform is applied before the move to the pen position, so it acts about the
    // glyph's own origin.
    Affine t = g.transform * Affine::translate(pg.x, pg.y);
    if (g.glyph_transform) t = t * *g.glyph_transform;
    std::optional<std::uint64_t> letter;
    // Ranges follow the glyph order, so one index serves both. Glyphs whose ranges begin at the
    // same source position share a letter.
    if (per_letter && i < ranges.size()) letter = g.source->index(ranges[i].first);
    glyphs.push_back({pg.id, t, letter});
  }
  add_glyphs(*this, faces_->library, faces_->open(run.font), run, glyphs, g.color, per_letter,
             scale, tolerance);
}

void PositionedContours::add(const op::Upright& u, bool per_letter, float scale, float tolerance) {
  if (unsupported || u.run == nullptr) return;
  std::vector<GlyphAt> glyphs;
  glyphs.reserve(u.glyphs.size());
  for (const auto& pg : u.glyphs) {
    // The position already includes the line placement, so unlike the other overload there is no
    // operation transform to multiply in.
    Affine t = Affine::translate(pg.x, pg.y);
    if (u.glyph_transform) t = t * *u.glyph_transform;
    glyphs.push_back({pg.id, t, static_cast<std::uint64_t>(pg.start)});
  }
  add_glyphs(*this, faces_->library, faces_->open(u.run->font), *u.run, glyphs, u.color, per_letter,
             scale, tolerance);
}

// Only glyph operations yield outlines; backgrounds, rules and marks are passed over.
PositionedContours positioned_contours(const flow::TextLayout& layout, bool per_letter, float scale,
                                       float tolerance) {
  PositionedContours out;
  walk_layout(layout, [&](const Op& op) {
    if (out.unsupported) return;
    if (const auto* g = std::get_if<op::Glyphs>(&op)) {
      out.add(*g, per_letter, scale, tolerance);
    } else if (const auto* u = std::get_if<op::Upright>(&op)) {
      out.add(*u, per_letter, scale, tolerance);
    }
  });
  return out;
}

// Turns a path into closed polygons without repeated points. Only sub-paths that end in a close
// are kept: a new move discards whatever was open, and lines after a close are ignored until the
// next move.
std::vector<Contour> flatten(const geometry::BezPath& path, float tolerance) {
  std::vector<Contour> out;
  const auto flat = geometry::flatten(path, std::max(static_cast<double>(tolerance), 1e-6));
  Contour current;
  bool began = false;
  const auto finish = [&] {
    Contour kept;
    for (const auto& p : current)
      if (kept.empty() || dist2(p, kept.back()) >= kRepeat) kept.push_back(p);
    while (kept.size() >= 2 && dist2(kept.back(), kept.front()) < kRepeat) kept.pop_back();
    // Slivers with almost no area are dropped along with contours of fewer than three points.
    if (kept.size() >= 3 && std::fabs(signed_area(kept)) > 1e-10F) out.push_back(std::move(kept));
    current.clear();
  };
  for (const auto& el : flat.elements) {
    const auto pt = [&](const geometry::Point& p) {
      return Point2{static_cast<float>(p.x), static_cast<float>(p.y)};
    };
    switch (el.op) {
      case geometry::PathEl::Op::MoveTo:
        current.clear();
        current.push_back(pt(el.p[0]));
        began = true;
        break;
      case geometry::PathEl::Op::LineTo:
        if (began) current.push_back(pt(el.p[0]));
        break;
      case geometry::PathEl::Op::ClosePath:
        if (began) finish();
        began = false;
        break;
      default:
        break;  // flattened paths hold no curves
    }
  }
  return out;
}

// Half the sum of cross products around the contour, positive for counter-clockwise with y up. The
// square (0,0), (1,0), (1,1), (0,1) gives 1, and an empty contour gives 0.
float signed_area(const Contour& p) {
  float sum = 0.0F;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const auto& a = p[i];
    const auto& b = p[(i + 1) % p.size()];
    sum += a[0] * b[1] - a[1] * b[0];
  }
  return sum * 0.5F;
}

// Returns 1 if the filled area lies to the left of contour k and -1 if it lies to the right. This
// is tested against all contours of the glyph, so neither the font's winding direction nor the
// role of a contour as a hole has to be known beforehand.
float fill_side(const std::vector<Contour>& contours, std::size_t k) {
  const auto& c = contours[k];
  if (c.empty()) return -1.0F;
  std::size_t best = 0;
  float longest = -1.0F;
  for (std::size_t i = 0; i < c.size(); ++i) {
    const float l = dist2(c[(i + 1) % c.size()], c[i]);
    if (std::isnan(l)) continue;
    // The longest edge gives the most reliable direction. Lengths that are NaN are skipped, and
    // edge 0 is used if none is left.
    if (l >= longest) {
      longest = l;
      best = i;
    }
  }
  const Point2 a = c[best], b = c[(best + 1) % c.size()];
  const float len = std::sqrt(dist2(a, b));
  const Point2 d = len > 0.0F ? scale(sub(b, a), 1.0F / len) : Point2{0.0F, 0.0F};
  const float h = 0.001F * len + 1e-5F;
  // The probe sits just left of the middle of that edge. The offset grows with the edge, and its
  // constant part keeps it from vanishing on tiny ones.
  const Point2 p = add(scale(add(a, b), 0.5F), scale(Point2{-d[1], d[0]}, h));
  int winding = 0;
  for (const auto& contour : contours) {
    for (std::size_t i = 0; i < contour.size(); ++i) {
      const Point2 e0 = contour[i], e1 = contour[(i + 1) % contour.size()];
      const float side = (e1[0] - e0[0]) * (p[1] - e0[1]) - (p[0] - e0[0]) * (e1[1] - e0[1]);
      // Each edge includes one end in y and excludes the other, so a vertex exactly level with the
      // probe is not counted twice.
      if (e0[1] <= p[1] && e1[1] > p[1] && side > 0.0F) ++winding;
      if (e0[1] > p[1] && e1[1] <= p[1] && side < 0.0F) --winding;
    }
  }
  return winding != 0 ? 1.0F : -1.0F;
}

std::vector<Point2> edge_normals(const Contour& p, float sign) {
  std::vector<Point2> out(p.size());
  for (std::size_t i = 0; i < p.size(); ++i) {
    const Point2 e = normalize(sub(p[(i + 1) % p.size()], p[i]));
    // With the fill on the left (sign 1) the normal points to the right of the edge, away from the
    // fill: an edge from (0,0) to (1,0) gets (0,-1).
    out[i] = {sign * e[1], -sign * e[0]};
  }
  return out;
}

// Gives each point the outward shift that moves both of its edges by one unit. At a right angle
// with normals (-1,0) and (0,-1) this is (-1,-1).
std::vector<Point2> miters(const std::vector<Point2>& n) {
  std::vector<Point2> out(n.size());
  for (std::size_t i = 0; i < n.size(); ++i) {
    const Point2 prev = n[(i + n.size() - 1) % n.size()];
    const Point2 b = normalize(add(prev, n[i]));
    // The floor of 0.5 limits the shift to twice the inset, so sharp corners do not shoot far
    // away. If the two normals cancel, the outline turns straight back and the edge's own normal
    // is used.
    out[i] = b[0] == 0.0F && b[1] == 0.0F ? n[i] : scale(b, 1.0F / std::max(dot(n[i], b), 0.5F));
  }
  return out;
}

std::vector<Contour> without_repeats(std::vector<Contour> contours) {
  std::vector<Contour> out;
  for (auto& c : contours) {
    Contour kept;
    for (const auto& p : c)
      if (kept.empty() || dist2(p, kept.back()) > kRepeat) kept.push_back(p);
    while (kept.size() >= 2 && dist2(kept.back(), kept.front()) <= kRepeat) kept.pop_back();
    if (kept.size() >= 3) out.push_back(std::move(kept));
  }
  return out;
}

// Appends one glyph as a solid, given all of its contours together, since both the fill side and
// the caps depend on how they nest. With depth 0 all rings coincide, so no walls are made and only
// the two caps remain.
void append_contours(TextMesh& mesh, geometry::FillTessellator& tessellator,
                     const std::vector<Contour>& contours, const Text3dParams& params) {
  // A depth that is negative or not a number has no solid.
  if (!(params.depth >= 0.0F)) return;
  // The sizes before this glyph, needed to take it out again if its caps cannot be filled.
  const std::size_t L = mesh.positions.size(), I = mesh.indices.size();
  const auto P = profile(params.depth, params.bevel, params.bevel_segments, params.curved);
  const auto push = [&](const std::array<float, 3>& pos, const std::array<float, 3>& normal,
                        std::uint8_t front) {
    mesh.positions.push_back(pos);
    mesh.normals.push_back(normal);
    mesh.front.push_back(front);
    return static_cast<std::uint32_t>(mesh.positions.size() - 1);
  };
  std::vector<geometry::Polygon> caps;
  for (std::size_t k = 0; k < contours.size(); ++k) {
    const auto& c = contours[k];
    const std::size_t n = c.size();
    if (n < 3) continue;
    const auto normals = edge_normals(c, fill_side(contours, k));
    const auto mit = miters(normals);
    std::vector<bool> smooth(n);
    // The dot product is the cosine of the turn at the point. A turn of 20 degrees gives 0.94 and
    // is shaded smoothly, while a right angle gives 0 and keeps a hard edge.
    for (std::size_t i = 0; i < n; ++i)
      smooth[i] = dot(normals[(i + n - 1) % n], normals[i]) >= 0.81915206F;
    geometry::Polygon cap;
    // The cap uses the inset of the first ring, so its border meets the edge of the wall.
    for (std::size_t i = 0; i < n; ++i) {
      const Point2 q = sub(c[i], scale(mit[i], P[0].inset));
      cap.push_back({q[0], q[1]});
    }
    caps.push_back(std::move(cap));
    for (std::size_t r = 0; r + 1 < P.size(); ++r) {
      const Ring& r0 = P[r];
      const Ring& r1 = P[r + 1];
      // Repeated rings exist only to change the normal; a strip between them would have no area.
      if (std::fabs(r0.z - r1.z) < 1e-7F && std::fabs(r0.inset - r1.inset) < 1e-7F) continue;
      // Every quad gets four vertices of its own instead of sharing them with its neighbours,
      // since the same point may need a different normal on each side of a sharp edge.
      for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = (i + 1) % n;
        const auto vertex = [&](std::size_t v, const Ring& ring) {
          const Point2 q = sub(c[v], scale(mit[v], ring.inset));
          // A smooth point takes the average of both edge normals, so neighbouring quads agree
          // there. A sharp one takes the normal of the edge being built.
          const Point2 m =
              smooth[v] ? normalize(add(normals[(v + n - 1) % n], normals[v])) : normals[i];
          std::array<float, 3> nn{ring.normal[0] * m[0], ring.normal[0] * m[1], ring.normal[1]};
          const float l2 = nn[0] * nn[0] + nn[1] * nn[1] + nn[2] * nn[2];
          if (l2 > 1e-12F && std::isfinite(l2)) {
            const float l = std::sqrt(l2);
            nn = {nn[0] / l, nn[1] / l, nn[2] / l};
          } else {
            nn = {0.0F, 0.0F, 1.0F};
          }
          return push({q[0], q[1], ring.z}, nn, 0);
        };
        const std::uint32_t a = vertex(i, r0), b = vertex(j, r0), cc = vertex(i, r1),
                            d = vertex(j, r1);
        const float out = 0.5F * (r0.normal[0] + r1.normal[0]);
        // The direction the quad should face, from the edge normal and the mean of both rings.
        // Triangles facing the other way are turned round, so the winding does not depend on the
        // direction of the contour.
        const std::array<float, 3> expected{out * normals[i][0], out * normals[i][1],
                                            0.5F * (r0.normal[1] + r1.normal[1])};
        for (auto tri :
             {std::array<std::uint32_t, 3>{a, cc, b}, std::array<std::uint32_t, 3>{b, cc, d}}) {
          const auto g =
              cross_normal(mesh.positions[tri[0]], mesh.positions[tri[1]], mesh.positions[tri[2]]);
          if (g[0] * expected[0] + g[1] * expected[1] + g[2] * expected[2] < 0.0F)
            std::swap(tri[1], tri[2]);
          mesh.indices.insert(mesh.indices.end(), tri.begin(), tri.end());
        }
      }
    }
  }
  const auto filled = tessellator.fill(caps, params.tolerance);
  if (!filled) {
    // Walls were already appended, so all four arrays go back to their earlier sizes. A glyph is
    // added whole or not at all.
    mesh.positions.resize(L);
    mesh.normals.resize(L);
    mesh.front.resize(L);
    mesh.indices.resize(I);
    return;
  }
  // One fill serves both caps, but each gets its own vertices because their normals are opposite.
  // Only the front cap is flagged as front; the walls and the back carry 0.
  for (const float side : {1.0F, -1.0F}) {
    const auto base = static_cast<std::uint32_t>(mesh.positions.size());
    for (const auto& v : filled->vertices)
      push({v[0], v[1], side * P[0].z}, {0.0F, 0.0F, side}, side > 0.0F ? 1 : 0);
    for (std::size_t t = 0; t + 2 < filled->indices.size(); t += 3) {
      std::array<std::uint32_t, 3> tri{base + filled->indices[t], base + filled->indices[t + 1],
                                       base + filled->indices[t + 2]};
      const auto g =
          cross_normal(mesh.positions[tri[0]], mesh.positions[tri[1]], mesh.positions[tri[2]]);
      // A triangle of the front cap has to face +z and one of the back cap -z, so on one of the
      // two sides the order is reversed.
      if (g[2] * side < 0.0F) std::swap(tri[1], tri[2]);
      mesh.indices.insert(mesh.indices.end(), tri.begin(), tri.end());
    }
  }
}

std::vector<std::vector<Contour>> glyph_contours(Fonts& fonts, const deck_model::TextBlock& block,
                                                 std::optional<float> wrap_width, float tolerance) {
  // Without a wrap width the layout gets the largest float, which in effect means that lines do
  // not wrap.
  const auto layout = fonts.layout(block, wrap_width.value_or(std::numeric_limits<float>::max()));
  // Layout sizes are divided by 24, so text of size 48 has an em of 2 in the mesh. The tolerance
  // applies after that division. Letters are not kept apart, so colour glyphs are not checked for.
  auto collected = positioned_contours(layout, false, 24.0F, tolerance);
  std::vector<std::vector<Contour>> out;
  out.reserve(collected.outlines.size());
  for (auto& outline : collected.outlines)
    out.push_back(without_repeats(std::move(outline.contours)));
  return out;
}

TextMesh extrude_text(Fonts& fonts, const deck_model::TextBlock& block,
                      const Text3dParams& params) {
  TextMesh mesh;
  const auto glyphs = glyph_contours(fonts, block, params.wrap_width, params.tolerance);
  auto tess = geometry::fill_tessellator();
  for (const auto& contours : glyphs) append_contours(mesh, *tess, contours, params);
  // The bounds below start from the first vertex, so there has to be one.
  if (mesh.positions.empty()) return mesh;
  std::array<float, 3> lo = mesh.positions[0], hi = mesh.positions[0];
  for (const auto& p : mesh.positions)
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], p[a]);
      hi[a] = std::max(hi[a], p[a]);
    }
  std::array<float, 3> centre{};
  for (int a = 0; a < 3; ++a) centre[a] = (lo[a] + hi[a]) * 0.5F;
  // Moves the middle of the bounding box to the origin on all three axes. An extent from 1 to 5
  // has its centre at 3 and becomes -2 to 2, and min and max are shifted by the same amount.
  for (auto& p : mesh.positions)
    for (int a = 0; a < 3; ++a) p[a] -= centre[a];
  for (int a = 0; a < 3; ++a) {
    mesh.min[a] = lo[a] - centre[a];
    mesh.max[a] = hi[a] - centre[a];
  }
  return mesh;
}

}  // namespace deck_text::extrude
