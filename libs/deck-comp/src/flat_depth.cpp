/*
 * Sorts flat quads, seen in perspective, into an order in which they can be painted one over
 * another without a depth buffer. Polygon::quad projects a rectangle and clips it, Polygon::plane
 * finds the plane it lies in, and paint_order splits the list by such planes, cutting polygons
 * that cross them. Positions stay homogeneous throughout, and each vertex also carries its point
 * in the quad's own coordinates, so the resulting triangles can be given in those.
 */
#include "deck_comp/flat_depth.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "deck_comp/compositor.hpp"

namespace deck_comp::flat_depth {

namespace {

// Smallest w a vertex may keep. Dividing by a w near zero overflows, and a negative one mirrors
// the point.
constexpr float near_w = 0.001F;

// Blends position before the division by w, so the new vertex stays on the projected edge and its
// point still belongs to that position.
Vertex lerp(const Vertex& a, const Vertex& b, float t) {
  Vertex v;
  for (int i = 0; i < 4; ++i) v.position[i] = a.position[i] + (b.position[i] - a.position[i]) * t;
  for (int i = 0; i < 2; ++i) v.point[i] = a.point[i] + (b.point[i] - a.point[i]) * t;
  return v;
}

std::array<float, 3> divided(const Vertex& v) {
  const float w = v.position[3];
  return {v.position[0] / w, v.position[1] / w, v.position[2] / w};
}

std::array<float, 3> sub(std::array<float, 3> a, std::array<float, 3> b) {
  return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

std::array<float, 3> cross(std::array<float, 3> a, std::array<float, 3> b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

struct Task {
  enum class Kind : std::uint8_t { Split, Emit } kind = Kind::Split;
  std::vector<Polygon> polygons{};
};

// An uncut quad becomes one fragment without a triangle. Anything else is fanned out from vertex
// 0, which needs a convex outline: five vertices give (0, 1, 2), (0, 2, 3) and (0, 3, 4).
void emit(const std::vector<Polygon>& polygons, std::vector<Fragment>& out) {
  for (const Polygon& polygon : polygons) {
    if (polygon.whole_quad) {
      out.push_back({polygon.draw, std::nullopt});
      continue;
    }
    for (std::size_t i = 1; i + 1 < polygon.vertices.size(); ++i) {
      out.push_back({polygon.draw, std::array{polygon.vertices[0].point, polygon.vertices[i].point,
                                              polygon.vertices[i + 1].point}});
    }
  }
}

}  // namespace

// The rectangle is left, top, right, bottom, and its corners are taken in order round the outline.
// whole_quad stays true only if no corner needed clipping; nullopt means nothing is left in front
// of the eye.
std::optional<Polygon> Polygon::quad(std::uint32_t draw, std::array<float, 4> rect,
                                     const compositor::QuadUniform& u) {
  const std::array<std::array<float, 2>, 4> corners{
      {{rect[0], rect[1]}, {rect[2], rect[1]}, {rect[2], rect[3]}, {rect[0], rect[3]}}};
  std::vector<Vertex> vertices;
  vertices.reserve(4);
  for (const auto& [x, y] : corners) {
    Vertex v;
    v.position = {u.m0[0] * x + u.m0[2] * y + u.m1[0], u.m0[1] * x + u.m0[3] * y + u.m1[1],
                  u.depth[0] * x + u.depth[1] * y + u.depth[2],
                  u.projection[0] * x + u.projection[1] * y + u.projection[2]};
    v.point = {x, y};
    vertices.push_back(v);
  }
  Polygon polygon{{}, draw, true};
  if (std::ranges::all_of(vertices, [](const Vertex& v) { return v.position[3] >= near_w; })) {
    polygon.vertices = std::move(vertices);
    return polygon;
  }
  // Clipped against the plane w = 0.001: what lies behind the eye goes.
  polygon.whole_quad = false;
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    const Vertex& a = vertices[i];
    const Vertex& b = vertices[(i + 1) % vertices.size()];
    const float e0 = a.position[3] - near_w;
    const float e1 = b.position[3] - near_w;
    if (e0 >= 0) polygon.vertices.push_back(a);
    // Where the edge crosses the limit, the crossing point is added. From w = 1 to w = -0.5, e0 is
    // 0.999 and e1 is -0.501, so t = 0.666 and the new w is 0.001. One corner behind the eye
    // therefore gives five vertices.
    if ((e0 >= 0) != (e1 >= 0)) polygon.vertices.push_back(lerp(a, b, e0 / (e0 - e1)));
  }
  if (polygon.vertices.size() < 3) return std::nullopt;
  return polygon;
}

// Finds the plane after division by w from the first fan triangle that can supply it, as unit
// normal n and offset d with n.p + d = 0.
std::optional<Plane> Polygon::plane(const Polygon& polygon) {
  const auto& v = polygon.vertices;
  if (v.size() < 3) return std::nullopt;
  const auto p0 = divided(v[0]);
  for (std::size_t i = 1; i + 1 < v.size(); ++i) {
    const auto n = cross(sub(divided(v[i]), p0), sub(divided(v[i + 1]), p0));
    const float inverse = 1.0F / std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // A triangle without area has a zero normal, whose inverse length is infinite; NaN positions
    // are rejected here too.
    if (!std::isfinite(inverse) || !(inverse > 0.0F)) continue;
    const std::array<float, 3> unit{n[0] * inverse, n[1] * inverse, n[2] * inverse};
    // A plane seen edge-on has no nearer and farther side in depth, so it can't order anything.
    if (!(std::abs(unit[2]) > 1e-7F)) continue;
    return Plane{unit, -(unit[0] * p0[0] + unit[1] * p0[1] + unit[2] * p0[2])};
  }
  return std::nullopt;
}

// Partitions the polygons by planes, with an explicit stack in place of recursion. Each Split
// keeps the polygons lying in the chosen plane out of both sides, so the lists shrink and the loop
// ends.
std::vector<Fragment> paint_order(std::vector<Polygon> polygons) {
  std::vector<Fragment> out;
  std::vector<Task> stack;
  stack.push_back({Task::Kind::Split, std::move(polygons)});
  while (!stack.empty()) {
    Task task = std::move(stack.back());
    stack.pop_back();
    auto& list = task.polygons;
    if (task.kind == Task::Kind::Emit) {
      emit(list, out);
      continue;
    }
    const std::size_t m = list.size();
    std::optional<Plane> splitter;
    // The search starts at the middle polygon and wraps round: with five it tries 2, 3, 4, 0, 1.
    // If none has a usable plane, the list is emitted in the order it has.
    for (std::size_t k = 0; k < m && !splitter; ++k)
      splitter = Polygon::plane(list[(m / 2 + k) % m]);
    if (!splitter) {
      emit(list, out);
      continue;
    }
    const auto& n = splitter->normal;
    std::vector<Polygon> front, back, coplanar;
    for (Polygon& polygon : list) {
      std::vector<float> s;
      s.reserve(polygon.vertices.size());
      bool above = false, below = false;
      for (const Vertex& v : polygon.vertices) {
        const auto& p = v.position;
        // The plane equation multiplied through by w, which avoids a division; w is positive after
        // clipping, so the sign is unchanged. The tolerance on the next line is scaled by w for
        // the same reason.
        float value = n[0] * p[0] + n[1] * p[1] + n[2] * p[2] + splitter->d * p[3];
        if (std::abs(value) <= 0.001F * p[3]) value = 0;
        above = above || value > 0;
        below = below || value < 0;
        s.push_back(value);
      }
      if (above && below) {
        Polygon ahead{{}, polygon.draw, false};
        Polygon behind{{}, polygon.draw, false};
        for (std::size_t i = 0; i < polygon.vertices.size(); ++i) {
          const std::size_t j = (i + 1) % polygon.vertices.size();
          // A vertex on the plane goes to both pieces. The pieces are no longer whole quads, so
          // emit will fan them into triangles.
          if (s[i] >= 0) ahead.vertices.push_back(polygon.vertices[i]);
          if (s[i] <= 0) behind.vertices.push_back(polygon.vertices[i]);
          if ((s[i] > 0 && s[j] < 0) || (s[i] < 0 && s[j] > 0)) {
            // Distances of 3 and -1 give t = 3 / 4. Both pieces share this one vertex, so no gap
            // opens between them.
            const Vertex cut = lerp(polygon.vertices[i], polygon.vertices[j], s[i] / (s[i] - s[j]));
            ahead.vertices.push_back(cut);
            behind.vertices.push_back(cut);
          }
        }
        front.push_back(std::move(ahead));
        back.push_back(std::move(behind));
      } else if (above) {
        front.push_back(std::move(polygon));
      } else if (below) {
        back.push_back(std::move(polygon));
      } else {
        coplanar.push_back(std::move(polygon));
      }
    }
    // Rounding can put even the splitter's own polygon outside the tolerance. Splitting again
    // might then make no progress, so the pieces are emitted by draw number instead.
    if (coplanar.empty()) {
      std::ranges::move(back, std::back_inserter(front));
      std::ranges::stable_sort(front, {}, &Polygon::draw);
      stack.push_back({Task::Kind::Emit, std::move(front)});
      continue;
    }
    // Across the plane, the side of smaller depth is painted first: the
    // last task pushed is the first one done.
    if (n[2] < 0) std::swap(front, back);
    stack.push_back({Task::Kind::Split, std::move(front)});
    stack.push_back({Task::Kind::Emit, std::move(coplanar)});
    stack.push_back({Task::Kind::Split, std::move(back)});
  }
  return out;
}

}  // namespace deck_comp::flat_depth
