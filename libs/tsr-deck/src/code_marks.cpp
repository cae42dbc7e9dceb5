// Mark records and connector strokes: the primitive constructors, the
// stroked shafts with their heads, the mark order and badge numbers, and the
// spans of states over which a mark's primitives stay put, turned into
// layer records for the drawing.
#include <algorithm>
#include <cmath>
#include <limits>

#include "tsr_deck/code_marks.hpp"

namespace tsr_deck::layout::code::marks {
namespace {

namespace wt = tsr_model::walkthrough;
using deck_model::PathEl;

float length(Vec2 v) { return std::hypot(v.x, v.y); }
// Two coinciding points have no direction. The zero vector avoids a division by zero and makes the
// offsets built on it vanish.
Vec2 unit_of(Vec2 v) {
  const float l = length(v);
  return l > 0.0F ? Vec2{v.x / l, v.y / l} : Vec2{0.0F, 0.0F};
}

// Every point an element names, to measure and shift paths.
template <class F>
void each_point(PathEl& el, F&& f) {
  // A closing element has no point and matches no branch, so it is passed over. The callback gets
  // references and may change the points in place.
  std::visit(
      [&](auto& e) {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, PathEl::MoveTo> || std::is_same_v<T, PathEl::LineTo>) {
          f(e.p);
        } else if constexpr (std::is_same_v<T, PathEl::QuadTo>) {
          f(e.c);
          f(e.p);
        } else if constexpr (std::is_same_v<T, PathEl::CubicTo>) {
          f(e.c1);
          f(e.c2);
          f(e.p);
        }
      },
      el.value);
}

std::vector<PathEl> shifted(std::vector<PathEl> elements, Vec2 by) {
  for (auto& el : elements) each_point(el, [&](Vec2& p) { p = p + by; });
  return elements;
}

// Gives null for a layer that is not a shape or whose geometry is not a path. The pointer leads
// into the given kind and dies when that kind is replaced, so connector copies the elements first.
const std::vector<PathEl>* elements_of(const deck_model::LayerKind& kind) {
  const auto* shape = std::get_if<deck_model::LayerKind::Shape>(&kind.value);
  if (!shape) return nullptr;
  const auto* path = std::get_if<deck_model::ShapeGeometry::Path>(&shape->shape.geometry.value);
  return path ? &path->elements : nullptr;
}

}  // namespace

Prim prim(std::string name, deck_model::LayerKind kind, const Rect& frame, std::uint8_t part) {
  Prim p;
  p.name = std::move(name);
  p.kind = std::move(kind);
  p.frame = frame;
  p.part = part;
  return p;
}

// Takes points in slide coordinates and stores them relative to the frame it computes. A line from
// (100, 50) to (140, 50) with a padding of 2 gets the frame 98, 48, 44, 4 and then starts at (2,
// 2). Control points count as well, so the frame may be larger than the curve.
Prim path_prim(std::string name, std::vector<PathEl> elements,
               std::optional<deck_model::Color> fill, std::optional<deck_model::Stroke> stroke,
               std::uint8_t part, float padding) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  float x0 = inf, y0 = inf, x1 = -inf, y1 = -inf;
  for (auto& el : elements) {
    each_point(el, [&](Vec2& p) {
      // One infinite or NaN coordinate would spoil the frame for all other points, so such a point
      // is not measured.
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
      x0 = std::min(x0, p.x);
      y0 = std::min(y0, p.y);
      x1 = std::max(x1, p.x);
      y1 = std::max(y1, p.y);
    });
  }
  // Without a measurable point the bounds are still inverted, and the path gets a small frame at
  // the origin.
  if (!(x0 <= x1)) x0 = y0 = x1 = y1 = 0.0F;
  const Vec2 origin{x0 - padding, y0 - padding};
  const Rect frame{origin.x, origin.y, std::max(x1 + padding - origin.x, 1.0F),
                   std::max(y1 + padding - origin.y, 1.0F)};
  auto kind = deck_model::LayerKind::shape(deck_model::Shape{
      deck_model::ShapeGeometry::path(shifted(std::move(elements), Vec2{} - origin)), fill,
      stroke});
  return prim(std::move(name), std::move(kind), frame, part);
}

// The rect is not used: the shape fills whatever frame its primitive has, so callers control
// position and size through prim.
deck_model::LayerKind rect_shape(const Rect&, deck_model::Color fill, float radius) {
  return deck_model::LayerKind::shape(
      deck_model::Shape{deck_model::ShapeGeometry::rect(radius), fill, std::nullopt});
}

// No value means an empty list. Callers that dereference the result have to check for that first.
std::optional<Rect> bounds(std::span<const Rect> rects) {
  std::optional<Rect> out;
  for (const auto& r : rects) out = union_rect(out, r);
  return out;
}

// Boxes that only touch count as not overlapping.
float overlap_area(const Rect& a, const Rect& b) {
  const float w = std::min(a[0] + a[2], b[0] + b[2]) - std::max(a[0], b[0]);
  const float h = std::min(a[1] + a[3], b[1] + b[3]) - std::max(a[1], b[1]);
  return w > 0.0F && h > 0.0F ? w * h : 0.0F;
}

// The order is left, right, top, bottom, each facing outwards and standing off by the gap. Side
// ports are free and the other two carry the cost, which steers arrows to leave and arrive
// sideways. The order also decides ties in the straight-line scoring.
std::vector<Port> ports(const Rect& b, float gap, float vertical_cost) {
  const auto [x, y, w, h] = b;
  return {{{x - gap, y + h / 2.0F}, {-1.0F, 0.0F}, 0.0F},
          {{x + w + gap, y + h / 2.0F}, {1.0F, 0.0F}, 0.0F},
          {{x + w / 2.0F, y - gap}, {0.0F, -1.0F}, vertical_cost},
          {{x + w / 2.0F, y + h + gap}, {0.0F, 1.0F}, vertical_cost}};
}

// Walks along the path until half its length is used up. For (0, 0), (10, 0), (10, 30) the length
// is 40; the first piece uses 10 of the 20, and a third of the second gives (10, 10).
Vec2 midpoint(std::span<const Vec2> points) {
  if (points.size() < 2) return points.empty() ? Vec2{} : points.front();
  float total = 0.0F;
  for (std::size_t i = 1; i < points.size(); ++i) total += length(points[i] - points[i - 1]);
  // All points coincide, so there is no piece to divide.
  if (!(total > 0.0F)) return points.front();
  float left = total / 2.0F;
  for (std::size_t i = 1; i < points.size(); ++i) {
    const float l = length(points[i] - points[i - 1]);
    if (l >= left && l > 0.0F) return points[i - 1] + (points[i] - points[i - 1]) * (left / l);
    left -= l;
  }
  // Reached when rounding leaves a small remainder after the last piece.
  return points.back();
}

// A value from -1 to 1 that depends only on the mark and the step. Being repeatable, it gives a
// sketched arrow the same shape in each state, so same_prims can still find two states equal. A
// remainder of 0 maps to -1, 10000 to 0 and 20000 to 1.
float wobble(std::uint64_t mark, std::uint64_t k) {
  std::uint64_t x = (k * 0x9E3779B97F4A7C15ULL) ^ mark;
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ULL;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBULL;
  x ^= x >> 31;
  return static_cast<float>(x % 20001ULL) / 10000.0F - 1.0F;
}

// Builds the shaft first, then the tail and the head if wanted. The shaft's style is curve, sketch
// or otherwise straight pieces with rounded corners. Fewer than two points yield nothing, so
// callers may pass an empty route.
std::vector<Prim> MarkCx::connector(const Layout& layout, std::span<const Vec2> input,
                                    const wt::Mark& mark, deck_model::Color colour, bool heads,
                                    std::string_view style) {
  if (input.size() < 2) return {};
  const float u = layout.unit;
  std::vector<Vec2> pts(input.begin(), input.end());
  const Vec2 A = pts.front(), Z = pts.back();
  const float W = std::max(u * layout.mark_metrics[0], 1.5F);
  // The head's length is capped at 0.9 of the last segment so that it does not reach back past the
  // bend. With a metric length of 20, a last segment of 10 and a unit of 16 it is 9.
  const float g = std::min(u * layout.mark_metrics[2],
                           0.9F * std::max(length(Z - pts[pts.size() - 2]), 0.5F * u));
  const bool tail = heads && mark.head == wt::Head::Both;
  const bool dot = heads && mark.head == wt::Head::Dot;
  const bool arrow = heads && (mark.head == wt::Head::Arrow || mark.head == wt::Head::Both);
  // Taken before the ends are pulled back, so the head keeps the direction of the route itself.
  const Vec2 last_dir = unit_of(Z - pts[pts.size() - 2]);
  // The shaft starts inside the tail's triangle instead of at its tip, where the stroke would be
  // wider than the point. The head end gets the same 0.7 of a head length in each style.
  if (tail) pts.front() = pts.front() + unit_of(pts[1] - pts.front()) * (0.7F * g);

  std::vector<PathEl> path;
  // The curve keeps the end points and the directions in which the route leaves and arrives; bends
  // in between are not followed. The control distance grows with the span up to 2.2 units, which
  // limits the swing of long arrows.
  if (style == "curve") {
    const Vec2 d0 = unit_of(pts[1] - pts.front());
    const Vec2 d1 = unit_of(Z - pts[pts.size() - 2]);
    const Vec2 E = arrow ? Z - d1 * (0.7F * g) : Z;
    const float K = std::min(0.42F * length(Z - pts.front()), 2.2F * u);
    path.push_back(PathEl::move_to(pts.front()));
    path.push_back(PathEl::cubic_to(pts.front() + d0 * K, E - d1 * K, E));
  } else if (style == "sketch") {
    if (arrow) pts.back() = pts.back() - last_dir * (0.7F * g);
    std::vector<Vec2> q{pts.front()};
    std::uint64_t k = 0;
    for (std::size_t i = 1; i < pts.size(); ++i) {
      const Vec2 P = pts[i - 1], Q = pts[i];
      const float l = length(Q - P);
      // Pieces are at most 1.6 units long: 80 pixels at a unit of 20 make 3 pieces and so 2 cuts.
      // A short segment stays whole.
      const auto n = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(l / (1.6F * u))));
      const Vec2 d = unit_of(Q - P);
      const Vec2 normal{-d.y, d.x};
      // Cuts inside the segment are moved sideways by up to 0.14 units, while bends and ends stay
      // exact. The counter runs on across the segments so that they do not repeat the same
      // offsets.
      for (std::size_t j = 1; j < n; ++j) {
        ++k;
        const Vec2 cut = P + (Q - P) * (static_cast<float>(j) / static_cast<float>(n));
        q.push_back(cut + normal * (u * 0.14F * wobble(mark.id, k)));
      }
      q.push_back(Q);
    }
    path.push_back(PathEl::move_to(q.front()));
    if (q.size() == 2) {
      path.push_back(PathEl::line_to(q[1]));
    } else {
      // Inner points act as control points and the curves meet halfway between them, which joins
      // them without corners. The last curve ends on the exact end point: with five points that is
      // the third curve, ending at q[4].
      for (std::size_t i = 0; i + 2 < q.size(); ++i) {
        const bool last = i + 3 == q.size();
        const Vec2 end = last ? q[i + 2] : (q[i + 1] + q[i + 2]) * 0.5F;
        path.push_back(PathEl::quad_to(q[i + 1], end));
      }
    }
  } else {
    if (arrow) pts.back() = pts.back() - last_dir * (0.7F * g);
    path.push_back(PathEl::move_to(pts.front()));
    for (std::size_t i = 1; i + 1 < pts.size(); ++i) {
      const Vec2 P = pts[i - 1], C = pts[i], N = pts[i + 1];
      // The corner radius takes at most half of each neighbouring segment, so two corners on one
      // short segment cannot overlap.
      const float r =
          std::min({u * layout.mark_metrics[1], length(C - P) / 2.0F, length(N - C) / 2.0F});
      path.push_back(PathEl::line_to(C + unit_of(P - C) * r));
      path.push_back(PathEl::quad_to(C, C + unit_of(N - C) * r));
    }
    path.push_back(PathEl::line_to(pts.back()));
  }

  const deck_model::Stroke stroke{W, colour};
  std::vector<Prim> out;
  // The padding includes a head length because the head is later put into this same frame and has
  // to fit.
  out.push_back(path_prim("shaft", std::move(path), std::nullopt, stroke, 1, W + g));
  auto& shaft = out.front();
  if (mark.dashed) {
    shaft.dashed = true;
    shaft.dash = {3.2F * W, 2.6F * W};
  }
  if (tail) {
    // The direction comes from the unmodified input, since the front of pts may have been pulled
    // in already.
    const Vec2 c = unit_of(A - input[1]);
    const Vec2 n{-c.y, c.x};
    auto t = path_prim("tail",
                       {PathEl::move_to(A), PathEl::line_to(A - c * g + n * (0.52F * g)),
                        PathEl::line_to(A - c * g - n * (0.52F * g)), PathEl::close()},
                       colour, stroke, 2, 1.0F);
    const Vec2 tip{A.x - t.frame[0], A.y - t.frame[1]};
    // The tail rides on a path of no length at its own tip, so it stays in place, unlike the head,
    // which rides on the shaft.
    t.ride = std::vector<PathEl>{PathEl::move_to(tip), PathEl::line_to(tip)};
    out.push_back(std::move(t));
  }
  // Arrow and dot exclude each other, as both come from the one head setting.
  if (arrow || dot) {
    std::vector<PathEl> els;
    if (arrow) {
      const Vec2 n{-last_dir.y, last_dir.x};
      els = {PathEl::move_to(Z), PathEl::line_to(Z - last_dir * g + n * (0.52F * g)),
             PathEl::line_to(Z - last_dir * g - n * (0.52F * g)), PathEl::close()};
    } else {
      const float R = std::max(0.34F * g, 1.4F * W);
      // The usual factor for drawing a circle with four cubic curves.
      const float k = 0.5522848F * R;
      const Vec2 c = Z;
      els = {PathEl::move_to({c.x + R, c.y}),
             PathEl::cubic_to({c.x + R, c.y + k}, {c.x + k, c.y + R}, {c.x, c.y + R}),
             PathEl::cubic_to({c.x - k, c.y + R}, {c.x - R, c.y + k}, {c.x - R, c.y}),
             PathEl::cubic_to({c.x - R, c.y - k}, {c.x - k, c.y - R}, {c.x, c.y - R}),
             PathEl::cubic_to({c.x + k, c.y - R}, {c.x + R, c.y - k}, {c.x + R, c.y}),
             PathEl::close()};
    }
    auto head = path_prim("head", std::move(els), colour, stroke, 2, 1.0F);
    const Rect shaft_frame = out.front().frame;
    // Re-expresses the head's points in the shaft's frame. With the head's frame at (190, 90) and
    // the shaft's at (100, 60), they move by (90, 30), so the drawing stays where it was. Head and
    // ride path then share one set of coordinates.
    const Vec2 by{head.frame[0] - shaft_frame[0], head.frame[1] - shaft_frame[1]};
    if (const auto* own = elements_of(head.kind)) {
      auto moved = shifted(*own, by);
      head.kind = deck_model::LayerKind::shape(
          deck_model::Shape{deck_model::ShapeGeometry::path(std::move(moved)), colour, stroke});
    }
    head.frame = shaft_frame;
    // The head gets a copy of the shaft's path to travel along, ending where the shaft does.
    if (const auto* shaft_path = elements_of(out.front().kind)) head.ride = *shaft_path;
    out.push_back(std::move(head));
  }
  return out;
}

// Marks that aim at another mark come last, so the rects they look up can be collected first. The
// sort is stable, which keeps the written order within both groups. The pointers lead into the
// walkthrough, which must outlive them unchanged.
std::vector<const wt::Mark*> mark_order(const wt::Walkthrough& walkthrough) {
  std::vector<const wt::Mark*> out;
  for (const auto& m : walkthrough.marks) out.push_back(&m);
  std::ranges::stable_sort(out, [](const wt::Mark* a, const wt::Mark* b) {
    return !a->to_mark.has_value() && b->to_mark.has_value();
  });
  return out;
}

// Badges count from 1 in the walkthrough's own order, not in that of mark_order. If an id occurs
// twice, the first number stays and the second is used up.
std::map<std::uint64_t, std::size_t> badge_numbers(const wt::Walkthrough& walkthrough) {
  std::map<std::uint64_t, std::size_t> out;
  std::size_t n = 0;
  for (const auto& m : walkthrough.marks) {
    if (m.kind == wt::MarkKind::Badge) out.emplace(m.id, ++n);
  }
  return out;
}

// Name, kind and rotation must match exactly, while frames may differ by less than a quarter pixel
// per value. The remaining fields are not compared. The negated test makes a NaN frame differ from
// everything.
bool same_prims(const std::vector<Prim>& a, const std::vector<Prim>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].name != b[i].name || !(a[i].kind == b[i].kind) || a[i].rotation != b[i].rotation)
      return false;
    for (std::size_t k = 0; k < 4; ++k) {
      if (!(std::abs(a[i].frame[k] - b[i].frame[k]) < 0.25F)) return false;
    }
  }
  return true;
}

// Merges neighbouring states with equal primitives and keeps the geometry of the first. Equal
// drawings in states 0, 1, 2 and 4 give the spans 0 to 2 and 4 to 4. The states must come in
// ascending order. Comparing with the first state also stops small shifts from adding up
// unnoticed.
std::vector<Span> spans(const std::vector<std::pair<std::size_t, Geo>>& states) {
  std::vector<Span> out;
  for (const auto& [state, geo] : states) {
    if (!out.empty() && out.back().last + 1 == state &&
        same_prims(out.back().geo.prims, geo.prims)) {
      out.back().last = state;
      continue;
    }
    out.push_back({state, state, geo});
  }
  return out;
}

// Each primitive of each span becomes one layer with its own role, and each handle is repeated per
// span with the states it is valid for.
void mark_layers(const wt::Mark& mark, const std::vector<Span>& list,
                 std::vector<MarkLayer>& layers, std::vector<code_motion::MarkHandle>& handles) {
  for (std::size_t k = 0; k < list.size(); ++k) {
    const auto& span = list[k];
    for (const auto& kind : span.geo.handles)
      handles.push_back({kind, {span.first, span.last}, mark.id});
    std::optional<Vec2> enter, exit;
    // An offset to the neighbour's pin is given only if the spans adjoin without a gap. With the
    // previous pin at (100, 50) and this one at (160, 50), enter is (-60, 0). A mark that was
    // absent in between has no offset.
    if (k > 0 && list[k - 1].last + 1 == span.first) enter = list[k - 1].geo.pin - span.geo.pin;
    if (k + 1 < list.size() && list[k + 1].first == span.last + 1)
      exit = list[k + 1].geo.pin - span.geo.pin;
    for (std::size_t i = 0; i < span.geo.prims.size(); ++i) {
      const auto& p = span.geo.prims[i];
      code_motion::Mark role;
      role.shown = {span.first, span.last};
      role.mark = mark.id;
      role.labelled = p.labelled;
      role.at = {p.frame[0], p.frame[1]};
      role.size = {p.frame[2], p.frame[3]};
      role.part = p.part;
      role.enter = static_cast<std::uint8_t>(mark.enter);
      role.exit = static_cast<std::uint8_t>(mark.exit);
      role.delay = mark.delay;
      role.duration = mark.duration;
      role.enter_offset = enter;
      role.exit_offset = exit;
      role.pin = span.geo.pin;
      role.ride = p.ride;
      role.dashed = p.dashed;
      role.dash = p.dash;
      // Span number and index are part of the name because primitive names repeat across spans.
      // The first shaft of mark 7 may be called code-mark-7-0-shaft-0.
      layers.push_back({"code-mark-" + std::to_string(mark.id) + "-" + std::to_string(k) + "-" +
                            p.name + "-" + std::to_string(i),
                        p, std::move(role)});
    }
  }
}

}  // namespace tsr_deck::layout::code::marks
