/*
 * Turns slide layers into extruded triangle meshes and offers them to a mesh sink. feed_meshes
 * walks the layer tree, passing a group's extrusion down to layers that have none of their own,
 * and gives the sink a content key plus a callback that runs build. build chooses outlines by
 * layer kind and sends them through one Builder, or hands a filled profile to revolved. Outlines
 * start with y pointing down, are flipped to y up for tessellation, and are flipped back as
 * vertices are stored. For text, finish_letter has to run after one letter's vertices and before
 * the next letter's.
 */
#include "deck_text/extrude_layers.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_set>

#include "deck_model/deck.hpp"
#include "deck_model/hash.hpp"
#include "deck_model/layer.hpp"
#include "deck_text/fonts.hpp"
#include "deck_text/vector_shape.hpp"

namespace deck_text::extrude {
namespace {

// Shared by the Builder, the text outlines and the strokes, so curves from all three are flattened
// equally finely.
constexpr float kTolerance = 0.3F;

geometry::BezPath to_path(const BezPath& path) {
  using Verb = PathCommand::Verb;
  geometry::BezPath out;
  for (const auto& c : path.commands) {
    const auto& p = c.p;
    switch (c.verb) {
      case Verb::Move:
        out.move_to({p[0], p[1]});
        break;
      case Verb::Line:
        out.line_to({p[0], p[1]});
        break;
      case Verb::Quad:
        out.quad_to({p[0], p[1]}, {p[2], p[3]});
        break;
      case Verb::Cubic:
        out.curve_to({p[0], p[1]}, {p[2], p[3]}, {p[4], p[5]});
        break;
      case Verb::Close:
        out.close_path();
        break;
    }
  }
  return out;
}

geometry::Affine geo(const Affine& a) { return {{a.a, a.b, a.c, a.d, a.e, a.f}}; }

geometry::BezPath rect_path(const geometry::Rect& r) {
  geometry::BezPath path;
  path.move_to({r.x0, r.y0});
  path.line_to({r.x1, r.y0});
  path.line_to({r.x1, r.y1});
  path.line_to({r.x0, r.y1});
  path.close_path();
  return path;
}

deck_model::Color colour(const std::array<float, 4>& c) {
  return deck_model::Color{c[0], c[1], c[2], c[3]};
}

using P2 = Point2;
P2 sub(P2 a, P2 b) { return {a[0] - b[0], a[1] - b[1]}; }
float cross(P2 a, P2 b) { return a[0] * b[1] - a[1] * b[0]; }
// Twice the signed area of triangle abc: the sign tells on which side of line ab the point c lies,
// and zero means collinear. For a = (0,0), b = (2,0), c = (0,1) it gives 2.
float orient(P2 a, P2 b, P2 c) { return cross(sub(b, a), sub(c, a)); }

// An edge of an inset contour with its bounding box. index and count place it in its contour so
// that neighbours can be recognised.
struct Edge {
  P2 a, b;
  std::size_t contour = 0, index = 0, count = 0;
  float x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};

// Neighbouring edges share an end point, which crosses would report as a hit, so they are left
// out. The modulo covers the wrap: with 4 edges, edge 3 and edge 0 are neighbours.
bool consecutive(const Edge& e, const Edge& f) {
  if (e.contour != f.contour) return false;
  const std::size_t n = e.count;
  return (e.index + 1) % n == f.index || (f.index + 1) % n == e.index;
}

// Each segment's ends must lie on opposite sides of the other's line, or on it, so touching counts
// as crossing. The box test is more than a shortcut: two separate segments on one line give zero
// products and would pass the second test.
bool crosses(const Edge& e, const Edge& f) {
  if (e.x1 < f.x0 || f.x1 < e.x0 || e.y1 < f.y0 || f.y1 < e.y0) return false;
  return orient(e.a, e.b, f.a) * orient(e.a, e.b, f.b) <= 0.0F &&
         orient(f.a, f.b, e.a) * orient(f.a, f.b, e.b) <= 0.0F;
}

// Whether any two non-consecutive edges cross: a sweep over the edges
// sorted by their left ends compares only edges whose x ranges meet, which
// gives the same answer as comparing every pair.
bool any_crossing(std::vector<Edge> edges) {
  std::ranges::sort(edges, {}, &Edge::x0);
  std::vector<const Edge*> active;
  for (const auto& e : edges) {
    // Later edges start no further left than e, so an edge that ends before e can be dropped for
    // good.
    std::erase_if(active, [&](const Edge* f) { return f->x1 < e.x0; });
    for (const Edge* f : active)
      if (!consecutive(e, *f) && crosses(e, *f)) return true;
    active.push_back(&e);
  }
  return false;
}

}  // namespace

// Tries the requested bevel and then halves it, up to six sizes in all, until the inset contours
// keep their shape. A request of 2 tries 2, 1, 0.5, 0.25, 0.125 and 0.0625, then settles for 0. A
// single failing contour rejects the size for the whole set, because all contours share one bevel.
float safe_bevel(const std::vector<Contour>& contours, float requested) {
  float v = requested;
  // Written as a negated comparison so that NaN is turned into 0 along with zero and negative
  // requests.
  if (!(v > 0.0F) || contours.empty()) return v > 0.0F ? v : 0.0F;
  // The miter vectors do not depend on the bevel, so they are computed once and only scaled by v
  // on each attempt.
  std::vector<std::vector<P2>> mit;
  for (std::size_t k = 0; k < contours.size(); ++k)
    mit.push_back(miters(edge_normals(contours[k], fill_side(contours, k))));
  for (int attempt = 0; attempt < 6; ++attempt, v *= 0.5F) {
    bool ok = true;
    std::vector<Edge> edges;
    for (std::size_t k = 0; k < contours.size() && ok; ++k) {
      const auto& c = contours[k];
      Contour inset(c.size());
      for (std::size_t i = 0; i < c.size(); ++i)
        inset[i] = {c[i][0] - mit[k][i][0] * v, c[i][1] - mit[k][i][1] * v};
      // The inset must keep its winding and a measurable area. A contour of zero area fails at
      // every size and takes the bevel of the whole set to 0.
      if (!(signed_area(c) * signed_area(inset) > 1e-8F)) ok = false;
      for (std::size_t i = 0; i < c.size() && ok; ++i) {
        const std::size_t j = (i + 1) % c.size();
        const P2 before = sub(c[j], c[i]), after = sub(inset[j], inset[i]);
        // An edge may shrink but not reverse. The area test alone misses this: a unit square whose
        // corners move in by 0.6 on both axes has sides of -0.2, yet its area is still positive. A
        // zero-length edge fails here too.
        if (!(before[0] * after[0] + before[1] * after[1] > 0.0F)) ok = false;
        edges.push_back({inset[i], inset[j], k, i, c.size(), std::min(inset[i][0], inset[j][0]),
                         std::max(inset[i][0], inset[j][0]), std::min(inset[i][1], inset[j][1]),
                         std::max(inset[i][1], inset[j][1])});
      }
    }
    // Edges of all contours are tested together, so a hole that runs into its surrounding contour
    // is caught as well.
    if (ok && !any_crossing(std::move(edges))) return v;
  }
  return 0.0F;
}

Builder::Builder() : tessellator_(geometry::fill_tessellator()) { params_.tolerance = kTolerance; }
Builder::~Builder() = default;

// Flips y and closes each subpath, since a fill needs closed contours. Segments that come before a
// MoveTo, or between a ClosePath and the next MoveTo, are dropped.
void Builder::path(const geometry::BezPath& path, const deck_model::Color& color, float depth,
                   float bevel, float z_offset) {
  geometry::BezPath up;
  bool open = false;
  for (const auto& el : path.elements) {
    const auto flip = [](geometry::Point p) { return geometry::Point{p.x, -p.y}; };
    switch (el.op) {
      case geometry::PathEl::Op::MoveTo:
        if (open) up.close_path();
        up.move_to(flip(el.p[0]));
        open = true;
        break;
      case geometry::PathEl::Op::LineTo:
        if (open) up.line_to(flip(el.p[0]));
        break;
      case geometry::PathEl::Op::QuadTo:
        if (open) up.quad_to(flip(el.p[0]), flip(el.p[1]));
        break;
      case geometry::PathEl::Op::CurveTo:
        if (open) up.curve_to(flip(el.p[0]), flip(el.p[1]), flip(el.p[2]));
        break;
      case geometry::PathEl::Op::ClosePath:
        if (open) up.close_path();
        open = false;
        break;
    }
  }
  if (open) up.close_path();
  add(flatten(up, params_.tolerance), color, depth, bevel, z_offset);
}

// Expects contours with y up, as path and the stroke code in build supply them. Calls accumulate
// in mesh_, so one layer can be made of several solids with different colours and depths.
void Builder::add(const std::vector<Contour>& contours, const deck_model::Color& color, float depth,
                  float bevel, float z_offset) {
  // A fully transparent colour adds no vertices, and neither does a NaN alpha.
  if (!(color.a > 0.0F)) return;
  // Capped at half the depth so that the bevels of the front and back faces cannot take up more
  // than the whole thickness.
  const float v = safe_bevel(contours, std::min(bevel, depth / 2.0F));
  TextMesh solid;
  Text3dParams params = params_;
  params.depth = depth;
  params.bevel = v;
  append_contours(solid, *tessellator_, contours, params);
  // Indices in solid start at 0, so they are shifted by the number of vertices already stored
  // before this call.
  const auto base = static_cast<std::uint32_t>(mesh_.vertices.size());
  const auto linear = color.to_linear_premul();
  for (std::size_t i = 0; i < solid.positions.size(); ++i) {
    const auto& p = solid.positions[i];
    const auto& n = solid.normals[i];
    Vertex vertex;
    // Negating y in both position and normal returns to the layer's y-down space.
    vertex.position = {p[0], -p[1], p[2] + z_offset};
    vertex.normal = {n[0], -n[1], n[2]};
    vertex.color = linear;
    vertex.front = solid.front[i] != 0 ? 1.0F : 0.0F;
    mesh_.vertices.push_back(vertex);
  }
  for (const auto i : solid.indices) mesh_.indices.push_back(base + i);
}

// Stamps the vertices from first onwards with the centre of their common box and a running letter
// number, and keeps the largest half diagonal seen as letter_radius. A flat box of 6 by 8 gives a
// radius of 5. An empty range returns early and uses up no number.
void Builder::finish_letter(std::size_t first) {
  const std::size_t end = mesh_.vertices.size();
  if (first >= end) return;
  std::array<float, 3> lo = mesh_.vertices[first].position, hi = lo;
  for (std::size_t i = first; i < end; ++i)
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], mesh_.vertices[i].position[a]);
      hi[a] = std::max(hi[a], mesh_.vertices[i].position[a]);
    }
  const std::array<float, 3> m{(lo[0] + hi[0]) * 0.5F, (lo[1] + hi[1]) * 0.5F,
                               (lo[2] + hi[2]) * 0.5F};
  const auto index = static_cast<float>(mesh_.letters);
  for (std::size_t i = first; i < end; ++i) mesh_.vertices[i].letter = {m[0], m[1], m[2], index};
  ++mesh_.letters;
  const float r = std::sqrt((hi[0] - m[0]) * (hi[0] - m[0]) + (hi[1] - m[1]) * (hi[1] - m[1]) +
                            (hi[2] - m[2]) * (hi[2] - m[2]));
  mesh_.letter_radius = std::max(mesh_.letter_radius, r);
}

// Sweeps a closed profile around the z axis through the layer's centre. Profile x is a fraction of
// the half width and half height, y a fraction of the depth. Profiles with fewer than 3 or more
// than 1024 points, or with non-finite coordinates, give an empty mesh.
MeshData revolved(const std::vector<deck_model::Vec2>& profile, const deck_model::Color& color,
                  float w, float h, float depth) {
  MeshData out;
  if (profile.size() < 3 || profile.size() > 1024) return out;
  for (const auto& p : profile)
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return out;
  const float rx = w / 2.0F, ry = h / 2.0F, rho = std::sqrt(rx * ry);
  // The step count grows with the square root of the size: a longer side of 260 gives 20 times pi,
  // rounded up to 63. Small shapes still get 48 steps and large ones stop at 256.
  const auto N = static_cast<std::uint32_t>(std::clamp(
      std::ceil(std::sqrt(std::max(w, h) / 0.65F) * std::numbers::pi_v<float>), 48.0F, 256.0F));
  const std::size_t n = profile.size();
  std::vector<P2> edge(n);
  for (std::size_t k = 0; k < n; ++k) {
    const auto& a = profile[k];
    const auto& b = profile[(k + 1) % n];
    // The edge's perpendicular, with x scaled by the geometric mean of both radii. One 2D normal
    // then serves the whole turn, and the rho / rx and rho / ry factors below adapt it to the
    // ellipse at each angle.
    P2 e{(b.y - a.y) * depth, -(b.x - a.x) * rho};
    const float l = std::sqrt(e[0] * e[0] + e[1] * e[1]);
    // A zero-length edge gets a zero normal, whose dot product with a neighbour is 0, so it is
    // never blended.
    edge[k] = l > 0.0F && std::isfinite(l) ? P2{e[0] / l, e[1] / l} : P2{0.0F, 0.0F};
  }
  const auto linear = color.to_linear_premul();
  const auto end_normal = [&](std::size_t k, std::size_t other) {
    const P2 a = edge[k], b = edge[other];
    // Blends normals of edges that turn by less than about 44 degrees and leaves sharper corners
    // as creases. A turn of 30 degrees has cosine 0.87 and is smoothed; 45 degrees has 0.71 and
    // stays sharp.
    if (a[0] * b[0] + a[1] * b[1] > 0.72F) {
      const P2 s{a[0] + b[0], a[1] + b[1]};
      const float l = std::sqrt(s[0] * s[0] + s[1] * s[1]);
      return l > 0.0F ? P2{s[0] / l, s[1] / l} : a;
    }
    return a;
  };
  // Each profile edge gets a strip of its own, because a creased corner needs two vertices at the
  // same place with different normals.
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t next = (k + 1) % n;
    const std::array<std::pair<std::size_t, P2>, 2> ends{
        std::pair{k, end_normal(k, (k + n - 1) % n)}, std::pair{next, end_normal(k, next)}};
    // Runs to N inclusive: the last column repeats the first position to close the ring, and
    // starts no quad.
    for (std::uint32_t j = 0; j <= N; ++j) {
      const float theta =
          2.0F * std::numbers::pi_v<float> * static_cast<float>(j) / static_cast<float>(N);
      const float ct = std::cos(theta), st = std::sin(theta);
      const auto G = static_cast<std::uint32_t>(out.vertices.size());
      for (const auto& [p, nrm] : ends) {
        const auto& pt = profile[p];
        Vertex v;
        v.position = {rx + pt.x * rx * ct, ry + pt.x * ry * st, pt.y * depth};
        // On the axis all angles meet in one point, so a radial normal would change with theta. It
        // points straight along z instead.
        if (pt.x == 0.0F) {
          v.normal = {0.0F, 0.0F, nrm[1] < 0.0F ? -1.0F : 1.0F};
        } else {
          std::array<float, 3> q{nrm[0] * (rho / rx) * ct, nrm[0] * (rho / ry) * st, nrm[1]};
          const float l = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
          v.normal = l > 0.0F && std::isfinite(l)
                         ? std::array<float, 3>{q[0] / l, q[1] / l, q[2] / l}
                         : std::array<float, 3>{0.0F, 0.0F, 1.0F};
        }
        v.color = linear;
        out.vertices.push_back(v);
      }
      if (j < N) out.indices.insert(out.indices.end(), {G, G + 1, G + 2, G + 2, G + 1, G + 3});
    }
  }
  return out;
}

// Returns an empty mesh for sizes or depths that are not finite and positive, for a non-finite
// bevel, and for layer kinds that match no branch.
MeshData build(Fonts& fonts, const deck_model::Layer& layer,
               const deck_model::Extrusion& extrusion) {
  const float w = layer.transform.size.x, h = layer.transform.size.y;
  const float D = extrusion.depth, B = extrusion.bevel;
  if (!std::isfinite(w) || !std::isfinite(h) || !(std::min(w, h) > 0.0F) || !std::isfinite(D) ||
      !(D > 0.0F) || !std::isfinite(B))
    return {};
  // The bevel is limited by half the depth and a quarter of the shorter side: 100 by 20 with depth
  // 6 and bevel 8 gives min(8, 3, 5) = 3.
  const float b = std::min({std::max(B, 0.0F), D / 2.0F, std::min(w, h) / 4.0F});
  Builder builder;
  const auto card = [&](float radius, const deck_model::Color& color) {
    builder.path(shape_path(deck_model::ShapeGeometry::rect(radius), w, h), color, D, b, 0.0F);
  };
  const auto& kind = layer.kind.value;
  if (const auto* solid = std::get_if<deck_model::LayerKind::Solid>(&kind)) {
    card(0.0F, solid->color);
  } else if (std::holds_alternative<deck_model::LayerKind::Image>(kind) ||
             (std::holds_alternative<deck_model::LayerKind::Source>(kind) &&
              std::holds_alternative<deck_model::SourceRef::Video>(
                  std::get<deck_model::LayerKind::Source>(kind).source.value))) {
    // Images and videos become a card in the extrusion's tint. The corner radius is held between 0
    // and half the shorter side.
    card(std::min(std::max(extrusion.corners, 0.0F), std::min(w, h) / 2.0F), extrusion.tint);
  } else if (const auto* text = std::get_if<deck_model::LayerKind::Text>(&kind)) {
    const auto layout = fonts.layout_in_box(text->text, w, h);
    const auto collected = positioned_contours(layout, true, 1.0F, kTolerance);
    if (collected.unsupported) return {};
    std::size_t letter_start = 0;
    std::optional<std::uint64_t> previous;
    for (const auto& outline : collected.outlines) {
      // A letter may consist of several outlines in a row, so it is finished only when the letter
      // id changes. The next start is read afterwards, and the call after the loop closes the last
      // letter.
      if (previous && *previous != outline.letter) {
        builder.finish_letter(letter_start);
        letter_start = builder.vertex_count();
      }
      previous = outline.letter;
      builder.add(outline.contours, colour(outline.color), D, b, 0.0F);
    }
    builder.finish_letter(letter_start);
    // Runs after the last finish_letter so that backgrounds, rules and marks get no letter stamp
    // and do not enlarge letter_radius.
    walk_layout(layout, [&](const Op& op) {
      if (const auto* bg = std::get_if<op::Background>(&op)) {
        const double r = bg->radius;
        const auto path = geo(bg->transform) * geometry::rounded_rect({bg->rect.x0, bg->rect.y0},
                                                                      {bg->rect.x1, bg->rect.y1},
                                                                      {r, r, r, r}, 0.1);
        // Backgrounds and rules are slabs at most 3 thick, shifted to opposite sides of the text:
        // for D = 10 the offsets are -7 and 5.
        builder.path(path, colour(bg->color), std::min(D, 3.0F), 0.0F, -D / 2.0F - 2.0F);
      } else if (const auto* rule = std::get_if<op::Rule>(&op)) {
        builder.path(rect_path(rule->rect), colour(rule->color), std::min(D, 3.0F), 0.0F, D / 2.0F);
      } else if (const auto* mark = std::get_if<op::Mark>(&op)) {
        builder.path(geo(mark->transform) * to_path(mark->mark->path), colour(mark->color), D, b,
                     0.0F);
      }
    });
  } else if (const auto* shape_layer = std::get_if<deck_model::LayerKind::Shape>(&kind)) {
    const auto& shape = shape_layer->shape;
    const auto* rev =
        std::get_if<deck_model::ShapeGeometry::Revolved>(&shape.geometry.unstyled().value);
    // A filled revolved shape ends here, so its stroke and bevel are not used. Without a fill it
    // goes on as a flat outline.
    if (rev != nullptr && shape.fill) return revolved(rev->profile, *shape.fill, w, h, D);
    const auto outline = shape_path(shape.geometry, w, h);
    if (shape.fill) builder.path(outline, *shape.fill, D, b, 0.0F);
    if (shape.stroke && std::isfinite(shape.stroke->width) && shape.stroke->width > 0.0F) {
      const float s = shape.stroke->width;
      std::vector<geometry::Polyline> lines;
      for (const auto& el : geometry::flatten(outline, kTolerance).elements) {
        switch (el.op) {
          case geometry::PathEl::Op::MoveTo:
            lines.push_back({{el.p[0]}, false});
            break;
          case geometry::PathEl::Op::LineTo:
            if (!lines.empty()) lines.back().points.push_back(el.p[0]);
            break;
          case geometry::PathEl::Op::ClosePath:
            if (!lines.empty()) lines.back().closed = true;
            break;
          default:
            break;
        }
      }
      std::vector<Contour> contours;
      for (const auto& polygon : geometry::stroke_outline(lines, s, kTolerance)) {
        Contour c;
        for (const auto& p : polygon)
          c.push_back({static_cast<float>(p.x), static_cast<float>(-p.y)});
        contours.push_back(std::move(c));
      }
      // Repeated points and flat contours are removed because either would make safe_bevel reduce
      // the bevel of the whole stroke to 0.
      contours = without_repeats(std::move(contours));
      std::erase_if(contours,
                    [](const Contour& c) { return !(std::fabs(signed_area(c)) > 1e-10F); });
      // Over a fill the stroke is a thin slab moved along z: D = 10 gives R = 3 and an offset of
      // 3.5 + 0.15 = 3.65. Without a fill it takes the full depth and no offset. The bevel stays
      // within 22% of the stroke width, leaving part of the face flat.
      const float R = shape.fill ? std::min(D, 3.0F) : D;
      const float offset = shape.fill ? (D - R) / 2.0F + 0.15F : 0.0F;
      builder.add(contours, shape.stroke->color, R, std::min(b, 0.22F * s), offset);
    }
  }
  return builder.take();
}

namespace {

// Covers the layer and extrusion values that build reads, plus the font generation. A new input to
// build must be added here, or a change to it would leave the key the same. The layer's position
// is left out, as the mesh does not depend on it.
std::uint64_t mesh_key(const deck_model::Layer& layer, const deck_model::Extrusion& e,
                       std::uint64_t generation) {
  deck_model::hash::SipHasher13 hasher;
  const auto put = [&](const auto& value) {
    hasher.write(std::span(reinterpret_cast<const std::uint8_t*>(&value), sizeof value));
  };
  put(deck_model::hash::content_hash(layer.kind));
  put(layer.transform.size.x);
  put(layer.transform.size.y);
  put(e.depth);
  put(e.bevel);
  put(e.corners);
  put(e.tint.r);
  put(e.tint.g);
  put(e.tint.b);
  put(e.tint.a);
  put(generation);
  return hasher.finish();
}

// A layer's own extrusion wins over the inherited one. Groups only pass it on and get no mesh
// themselves.
void walk(const deck_model::Slide& slide, const std::vector<deck_model::Layer>& layers,
          const deck_model::Extrusion* inherited, MeshSink& sink, Fonts& fonts,
          std::uint64_t generation, std::unordered_set<deck_model::LayerId>& used) {
  for (const auto& layer : layers) {
    const deck_model::Extrusion* effective = layer.extrusion ? &*layer.extrusion : inherited;
    if (const auto* group = std::get_if<deck_model::LayerKind::Group>(&layer.kind.value)) {
      walk(slide, group->layers, effective, sink, fonts, generation, used);
      continue;
    }
    if (effective == nullptr) continue;
    used.insert(layer.id);
    const deck_model::Extrusion extrusion = *effective;
    // The callback holds fonts and layer by reference, so it may run only while both are alive.
    // The extrusion is copied.
    sink.prepare_mesh(slide.id, layer.id, mesh_key(layer, extrusion, generation),
                      [&fonts, &layer, extrusion] { return build(fonts, layer, extrusion); });
  }
}

}  // namespace

// The final call gives the sink a predicate that is true just for layers with an effective
// extrusion in this walk, so it has to come after the walk has filled used.
void feed_meshes(const deck_model::Slide& slide, const std::vector<deck_model::Layer>& layers,
                 MeshSink& sink, Fonts& fonts, std::uint64_t font_generation) {
  std::unordered_set<deck_model::LayerId> used;
  walk(slide, layers, nullptr, sink, fonts, font_generation, used);
  sink.retain_meshes(slide.id, [&](deck_model::LayerId id) { return used.contains(id); });
}

}  // namespace deck_text::extrude
